/*
 * Reads the helper's report from the program folder and deletes it after a complete read, so that
 * it is returned once.
 */
#include "update/update_failure.h"

#include "platform/executable_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
constexpr qint64 kReportLimit = 65536;
} // namespace

QString takeUpdateFailureText()
{
    const QString folder = QFile::decodeName(QByteArray::fromStdString(vc::platform::executableDirectory()));
    const QString path = QDir(folder).filePath(QStringLiteral(".vimo-update-error.txt"));
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || info.size() > kReportLimit)
        return {};

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // One byte more than the limit is requested, so a file that grew after the size check is still
    // noticed.
    const QByteArray bytes = file.read(kReportLimit + 1);
    if (bytes.size() > kReportLimit)
        return {};
    // Closed first, since Windows does not delete a file that is open this way.
    file.close();
    QFile::remove(path);
    return QString::fromUtf8(bytes);
}
