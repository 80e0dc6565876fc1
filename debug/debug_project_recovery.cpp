/*
 * Checks a project, turns it into JSON, writes that to a temporary file and then commits the file
 * under the first name that is free. Validation and the size check come first, so a refused
 * project touches no file. Each failure returns false with its text in error and writtenPath
 * empty.
 */
#include "debug/debug_project_recovery.h"

#include "app/new_file_temporary.h"
#include "app/text_lookup.h"
#include "debug/debug_project_check.h"
#include "debug/debug_project_names.h"
#include "platform/file_commit.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace {

constexpr qsizetype kMaxProjectBytes = 2097152;
constexpr int kMaxNameTries = 100;

QString writeFailure(const QString& reason)
{
    return translateText(QStringLiteral("Не удалось сохранить проект отладчика (%1).")).arg(reason);
}

} // namespace

bool writeDebugProjectRecovery(const QString& proposedPath, const DebugProject& project, QString& writtenPath,
                               QString& error)
{
    error.clear();
    writtenPath.clear();
    if (!validateDebugProject(project, error))
        return false;
    const QByteArray text = debugProjectToJson(project);
    // Counts encoded bytes, not characters; exactly 2097152 still passes.
    if (text.size() > kMaxProjectBytes) {
        error = translateText(QStringLiteral("Файл проекта отладчика превышает 2 МиБ."));
        return false;
    }
    // Made absolute first, because the temporary's directory is taken from it; in the same
    // directory the commit stays on one file system.
    const QString target = QFileInfo(proposedPath).absoluteFilePath();
    // Kept as a saved project is, not with a temporary file's private mode.
    NewFileTemporary temporary(QFileInfo(target).absolutePath(), QStringLiteral(".vimo-project-"));
    QString reason;
    if (!temporary.write(text, &reason)) {
        error = writeFailure(reason);
        return false;
    }
    const std::string from = QFile::encodeName(temporary.path()).toStdString();
    for (int attempt = 1; attempt <= kMaxNameTries; ++attempt) {
        // Attempt 1 tries the plain name, attempt 2 "-2", and so on up to "-100".
        const QString candidate = attempt == 1 ? target : numberedDebugProjectPath(target, attempt);
        std::string reason;
        switch (vc::platform::commitWithoutReplacing(from, QFile::encodeName(candidate).toStdString(), &reason)) {
        case vc::platform::CommitResult::Committed:
            temporary.keep();
            writtenPath = candidate;
            return true;
        case vc::platform::CommitResult::DestinationExists:
            // Only a taken name leads to another try; any other failure ends the loop at once.
            continue;
        case vc::platform::CommitResult::Failed:
            error = writeFailure(QString::fromStdString(reason));
            return false;
        }
    }
    // Reached only when all 100 names were taken.
    error = writeFailure(QString::fromLocal8Bit(std::strerror(EEXIST)));
    return false;
}
