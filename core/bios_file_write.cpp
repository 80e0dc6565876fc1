#include "core/bios_file_write.h"

#include "platform/file_commit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

namespace BiosManager {

NewFileResult writeNewBiosFile(const QString& folder, const QString& destination, const QByteArray& bytes,
                               QString* reason)
{
    QTemporaryFile temporary(QDir(folder).filePath(QStringLiteral(".import-XXXXXX")));
    if (!temporary.open() || temporary.write(bytes) != bytes.size() || !temporary.flush()) {
        *reason = temporary.errorString();
        return NewFileResult::Failed;
    }
    temporary.close();
    std::string systemText;
    switch (vc::platform::commitWithoutReplacing(QFile::encodeName(temporary.fileName()).toStdString(),
                                                 QFile::encodeName(destination).toStdString(), &systemText)) {
    case vc::platform::CommitResult::Committed:
        temporary.setAutoRemove(false);
        return NewFileResult::Written;
    case vc::platform::CommitResult::DestinationExists:
        return NewFileResult::Exists;
    case vc::platform::CommitResult::Failed:
        break;
    }
    *reason = QString::fromLocal8Bit(systemText);
    return NewFileResult::Failed;
}

} // namespace BiosManager
