/*
 * Puts a new BIOS file in place in two steps, a full write to a temporary file and then a commit
 * that refuses an existing name, so destination never shows partly written contents.
 */
#include "core/bios_file_write.h"

#include "app/new_file_temporary.h"
#include "platform/file_commit.h"

#include <QFile>

namespace BiosManager {

NewFileResult writeNewBiosFile(const QString& folder, const QString& destination, const QByteArray& bytes,
                               QString* reason)
{
    NewFileTemporary temporary(folder, QStringLiteral(".import-"));
    if (!temporary.write(bytes, reason))
        return NewFileResult::Failed;
    std::string systemText;
    switch (vc::platform::commitWithoutReplacing(QFile::encodeName(temporary.path()).toStdString(),
                                                 QFile::encodeName(destination).toStdString(), &systemText)) {
    case vc::platform::CommitResult::Committed:
        // Called only after the commit, when the file already has its final name; the other paths
        // leave the temporary in charge of its file.
        temporary.keep();
        return NewFileResult::Written;
    case vc::platform::CommitResult::DestinationExists:
        // Exists is returned without touching reason, so callers should read that text only after
        // Failed.
        return NewFileResult::Exists;
    case vc::platform::CommitResult::Failed:
        break;
    }
    *reason = QString::fromLocal8Bit(systemText);
    return NewFileResult::Failed;
}

} // namespace BiosManager
