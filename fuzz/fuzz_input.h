#pragma once

// What every fuzz target shares: a reader over the input that yields zeros
// once it runs dry, a check that aborts (libFuzzer then keeps the input), and
// a scratch file for the readers that take a path.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size)
        : m_data(reinterpret_cast<const char*>(data))
        , m_size(qsizetype(size))
    {
    }

    quint8 byte() { return m_at < m_size ? quint8(m_data[m_at++]) : 0; }

    quint32 u32()
    {
        quint32 value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | byte();
        return value;
    }

    QByteArray take(qsizetype count)
    {
        count = qMin(count, m_size - m_at);
        const QByteArray bytes(m_data + m_at, count);
        m_at += count;
        return bytes;
    }

    QByteArray rest() { return take(m_size - m_at); }
    bool atEnd() const { return m_at >= m_size; }

private:
    const char* m_data;
    qsizetype m_size;
    qsizetype m_at = 0;
};

inline void require(bool condition)
{
    if (!condition)
        std::abort();
}

// One file in a folder made once per run; each input replaces its contents.
class ScratchFile {
public:
    explicit ScratchFile(const QString& name)
        : m_path(m_folder.filePath(name))
    {
        require(m_folder.isValid());
    }

    const QString& write(const QByteArray& bytes)
    {
        QFile file(m_path);
        require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
        return m_path;
    }

private:
    QTemporaryDir m_folder;
    QString m_path;
};
