#include "core/bios_file_write.h"

#include "platform/file_commit.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>

namespace BiosManager {

namespace {

constexpr int kNameAttempts = 100;

// A hidden file of a free name in folder, created as any new file is (0666
// less the umask) rather than with a temporary file's private mode; it is
// removed again unless kept.
class ImportTemporary {
public:
    explicit ImportTemporary(const QString& folder)
    {
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            const QString name = QStringLiteral(".import-%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
            const QString candidate = QDir(folder).filePath(name);
            const int descriptor = ::open(QFile::encodeName(candidate).constData(),
                                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (descriptor >= 0) {
                m_path = candidate;
                m_file.open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
                return;
            }
            if (errno != EEXIST) {
                m_error = QString::fromLocal8Bit(std::strerror(errno));
                return;
            }
        }
        m_error = QString::fromLocal8Bit(std::strerror(EEXIST));
    }

    ~ImportTemporary()
    {
        m_file.close();
        if (!m_kept && !m_path.isEmpty())
            QFile::remove(m_path);
    }

    ImportTemporary(const ImportTemporary&) = delete;
    ImportTemporary& operator=(const ImportTemporary&) = delete;

    // The bytes written and flushed, the file closed; false with reason.
    bool write(const QByteArray& bytes, QString* reason)
    {
        if (m_path.isEmpty()) {
            *reason = m_error;
            return false;
        }
        if (m_file.write(bytes) != bytes.size() || !m_file.flush()) {
            *reason = m_file.errorString();
            return false;
        }
        m_file.close();
        return true;
    }

    const QString& path() const { return m_path; }
    void keep() { m_kept = true; }

private:
    QFile m_file;
    QString m_path;
    QString m_error;
    bool m_kept = false;
};

} // namespace

NewFileResult writeNewBiosFile(const QString& folder, const QString& destination, const QByteArray& bytes,
                               QString* reason)
{
    ImportTemporary temporary(folder);
    if (!temporary.write(bytes, reason))
        return NewFileResult::Failed;
    std::string systemText;
    switch (vc::platform::commitWithoutReplacing(QFile::encodeName(temporary.path()).toStdString(),
                                                 QFile::encodeName(destination).toStdString(), &systemText)) {
    case vc::platform::CommitResult::Committed:
        temporary.keep();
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
