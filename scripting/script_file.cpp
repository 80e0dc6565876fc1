#include "scripting/script_file.h"

#include "app/text_lookup.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor with the scope.
class ScopedDescriptor {
public:
    explicit ScopedDescriptor(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    ~ScopedDescriptor()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    ScopedDescriptor(const ScopedDescriptor&) = delete;
    ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;
    int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

bool isRegular(int descriptor)
{
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

// Reads until end of file or one byte past limit.
bool readAtMost(int descriptor, qint64 limit, QByteArray& bytes)
{
    bytes.resize(limit + 1);
    qint64 filled = 0;
    while (filled < limit + 1) {
        const ssize_t got = ::read(descriptor, bytes.data() + filled, static_cast<size_t>(limit + 1 - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        filled += got;
    }
    bytes.truncate(filled);
    return true;
}

bool isUtf8Text(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder(bytes);
    return !decoder.hasError() && !text.contains(QChar(u'\0'));
}

QString unreadableText()
{
    return translateText(QStringLiteral("Не удалось прочитать скрипт."));
}

} // namespace

RegularFileRead readRegularFile(const QString& path, qint64 limit, QByteArray& bytes, LastLink links)
{
    bytes.clear();
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty())
        return RegularFileRead::Unreadable;
    // Non-blocking open, so that a FIFO without a writer cannot hold the job.
    const int linkFlag = links == LastLink::Refuse ? O_NOFOLLOW : 0;
    ScopedDescriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | linkFlag));
    if (file.get() < 0 || !isRegular(file.get()))
        return RegularFileRead::Unreadable;
    QByteArray read;
    if (!readAtMost(file.get(), limit, read))
        return RegularFileRead::Unreadable;
    if (read.size() > limit)
        return RegularFileRead::TooLarge;
    bytes = read;
    return RegularFileRead::Done;
}

ScriptSourceResult readScriptSource(const QString& path)
{
    ScriptSourceResult result;
    QByteArray bytes;
    switch (readRegularFile(path, kScriptSourceMaxBytes, bytes)) {
    case RegularFileRead::Unreadable:
        result.error = unreadableText();
        return result;
    case RegularFileRead::TooLarge:
        result.error = translateText(QStringLiteral("Размер скрипта превышает 256 КиБ."));
        return result;
    case RegularFileRead::Done:
        break;
    }
    if (!isUtf8Text(bytes)) {
        result.error = translateText(QStringLiteral("Исходник скрипта должен быть текстом в UTF-8."));
        return result;
    }
    result.bytes = bytes;
    return result;
}

QString saveScriptSource(const QString& path, const QByteArray& bytes, const QByteArray& expected)
{
    const ScriptSourceResult onDisk = readScriptSource(path);
    if (!onDisk.error.isEmpty() || onDisk.bytes != expected)
        return translateText(
            QStringLiteral("Исходник изменился на диске. Перенесите правки перед повторным открытием."));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return translateText(QStringLiteral("Не удалось сохранить исходник скрипта."));
    return {};
}
