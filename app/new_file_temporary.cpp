/*
 * Creates a file under a random name, takes its bytes, and deletes it again at destruction unless
 * keep() was called. The order is construct, write once, move path() into place, then keep(). A
 * failure in the constructor is held in m_error and surfaces at write(); an empty m_path marks
 * that no file was created.
 */
#include "app/new_file_temporary.h"

#include <QDir>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>

namespace {

constexpr int kNameAttempts = 100;

} // namespace

NewFileTemporary::NewFileTemporary(const QString& folder, const QString& prefix)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString name = prefix + QString::number(QRandomGenerator::global()->generate64(), 36);
        const QString candidate = QDir(folder).filePath(name);
        // O_EXCL makes the name check and the creation one step, so an existing file is never
        // opened; only EEXIST leads to another name.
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

NewFileTemporary::~NewFileTemporary()
{
    m_file.close();
    if (!m_kept && !m_path.isEmpty())
        QFile::remove(m_path);
}

bool NewFileTemporary::write(const QByteArray& bytes, QString* reason)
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
