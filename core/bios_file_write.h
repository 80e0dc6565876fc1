#pragma once

#include <QByteArray>
#include <QString>

namespace BiosManager {

enum class NewFileResult { Written, Exists, Failed };

// Writes bytes to a hidden temporary file in folder and moves it to
// destination only while that name is free; the temporary file never stays.
// On Failed, reason holds the system's text.
NewFileResult writeNewBiosFile(const QString& folder, const QString& destination, const QByteArray& bytes,
                               QString* reason);

} // namespace BiosManager
