/*
 * Builds IPS and BPS patches byte by byte, so that tests can make valid patches and, through raw
 * bytes or chosen checksums, broken ones. The building calls append to one buffer and return the
 * builder for chaining. The closing calls work on a copy, so one builder can be closed more than
 * once.
 */
#pragma once

#include "tests/support/file_bytes.h"

#include <QByteArray>
#include <QString>

#include <zlib.h>

// Builders of IPS and BPS patches for tests and benchmarks.

class IpsBuilder {
public:
    IpsBuilder() : m_patch("PATCH") {}

    // The length field has 16 bits, so data must not exceed 65535 bytes. It must not be empty
    // either, since a zero length is the mark of a run.
    IpsBuilder& record(quint32 offset, const QByteArray& data)
    {
        put(offset, 3);
        put(quint32(data.size()), 2);
        m_patch += data;
        return *this;
    }

    IpsBuilder& run(quint32 offset, quint16 count, char value)
    {
        put(offset, 3);
        put(0, 2);
        put(count, 2);
        m_patch += value;
        return *this;
    }

    QByteArray end() const { return m_patch + "EOF"; }

    QByteArray endWithSize(quint32 size) const
    {
        IpsBuilder copy = *this;
        copy.m_patch += "EOF";
        copy.put(size, 3);
        return copy.m_patch;
    }

    // The records so far, without an end record.
    const QByteArray& bytes() const { return m_patch; }

private:
    // Writes the highest byte first and drops bits that do not fit: put(1024, 3) gives 00 04 00.
    void put(quint32 value, int bytes)
    {
        for (int k = bytes - 1; k >= 0; --k)
            m_patch += char((value >> (8 * k)) & 0xFF);
    }

    QByteArray m_patch;
};

inline quint32 crc32Of(const QByteArray& data)
{
    return quint32(crc32_z(0, reinterpret_cast<const Bytef*>(data.constData()), size_t(data.size())));
}

inline void appendLe32(QByteArray* out, quint32 value)
{
    for (int k = 0; k < 4; ++k)
        out->append(char((value >> (8 * k)) & 0xFF));
}

class BpsBuilder {
public:
    BpsBuilder(quint64 sourceSize, quint64 targetSize, const QByteArray& metadata = {})
        : m_patch("BPS1")
    {
        number(sourceSize);
        number(targetSize);
        number(quint64(metadata.size()));
        m_patch += metadata;
    }

    BpsBuilder& sourceRead(quint64 length) { return command(length, 0); }

    BpsBuilder& targetRead(const QByteArray& data)
    {
        command(quint64(data.size()), 1);
        m_patch += data;
        return *this;
    }

    BpsBuilder& sourceCopy(quint64 length, qint64 relative)
    {
        command(length, 2);
        return offset(relative);
    }

    BpsBuilder& targetCopy(quint64 length, qint64 relative)
    {
        command(length, 3);
        return offset(relative);
    }

    // Raw command-area bytes, for broken patches.
    BpsBuilder& raw(const QByteArray& bytes)
    {
        m_patch += bytes;
        return *this;
    }

    // Closes the patch with the given source and target CRC-32 and a correct
    // patch CRC-32.
    QByteArray finish(quint32 sourceCrc, quint32 targetCrc) const
    {
        QByteArray patch = m_patch;
        appendLe32(&patch, sourceCrc);
        appendLe32(&patch, targetCrc);
        // The checksum is computed before the append, so it covers everything in front of it,
        // including the two image checksums.
        appendLe32(&patch, crc32Of(patch));
        return patch;
    }

    QByteArray finish(const QByteArray& source, const QByteArray& target) const
    {
        return finish(crc32Of(source), crc32Of(target));
    }

    // Stores seven bits at a time, lowest first, with 0x80 set on the last byte. The extra
    // subtraction gives each number a single encoding: 127 is FF, 128 is 00 80 and 1024 is 00 87.
    static QByteArray encodeNumber(quint64 value)
    {
        QByteArray bytes;
        for (;;) {
            const char low = char(value & 0x7f);
            value >>= 7;
            if (value == 0) {
                bytes += char(0x80 | low);
                return bytes;
            }
            bytes += low;
            --value;
        }
    }

    // The length must be at least 1, as 0 would wrap to a huge number. A source read of 1024 bytes
    // gives 1023 * 4 + 0 = 4092, stored as 7C 9E.
    static QByteArray encodeCommand(quint64 length, int action) { return encodeNumber(((length - 1) << 2) | quint64(action)); }

private:
    void number(quint64 value) { m_patch += encodeNumber(value); }

    BpsBuilder& command(quint64 length, int action)
    {
        m_patch += encodeCommand(length, action);
        return *this;
    }

    BpsBuilder& offset(qint64 relative)
    {
        // The sign goes into bit 0 and the magnitude above it: 3 becomes 6 and -3 becomes 7.
        number(quint64(relative < 0 ? -relative : relative) << 1 | (relative < 0 ? 1 : 0));
        return *this;
    }

    QByteArray m_patch;
};

