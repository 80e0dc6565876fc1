/*
 * Writes archive files for tests in two ways. The entry helpers each fill a FixtureEntry, and
 * writeArchive streams a list of them through libarchive. handMadeZip instead lays out the bytes
 * of a one-entry ZIP itself, and writeHandMadeZip puts its two halves on disk. Those two calls
 * need the same gapBytes, because the end record already names the place where the central
 * directory will lie.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <QtEndian>

// Builders of game archives for tests and benchmarks: real ZIP and 7z files
// written by libarchive, and hand-made ZIP files whose headers may lie.

struct FixtureEntry {
    // Passed to libarchive as UTF-8.
    QByteArray name;
    int type = AE_IFREG;
    QByteArray data;
    // Bytes of filler appended after data, produced in chunks.
    qint64 fillerSize = 0;
    char filler = '\0';
    // Used only when type is AE_IFLNK.
    QByteArray symlinkTarget;
};

inline FixtureEntry fileEntry(const QByteArray& name, const QByteArray& data)
{
    return {name, AE_IFREG, data, 0, '\0', {}};
}

inline FixtureEntry filledEntry(const QByteArray& name, qint64 size, char filler = '\0')
{
    return {name, AE_IFREG, {}, size, filler, {}};
}

inline FixtureEntry directoryEntry(const QByteArray& name)
{
    return {name, AE_IFDIR, {}, 0, '\0', {}};
}

inline FixtureEntry symlinkEntry(const QByteArray& name, const QByteArray& target)
{
    return {name, AE_IFLNK, {}, 0, '\0', target};
}

enum class FixtureFormat { Zip, SevenZip };

struct ArchiveWriterOptions {
    // libarchive writer options, such as "zip:compression=store".
    const char* options = nullptr;
    const char* passphrase = nullptr;
};

// Writes the entries into a new archive file; false when libarchive refuses.
inline bool writeArchive(const QString& path, FixtureFormat format, const QList<FixtureEntry>& entries,
                         const ArchiveWriterOptions& writerOptions = {})
{
    // ok carries the first failure through the rest: later steps are skipped, but the writer is
    // still closed and freed.
    archive* writer = archive_write_new();
    bool ok = (format == FixtureFormat::Zip ? archive_write_set_format_zip(writer)
                                            : archive_write_set_format_7zip(writer))
        == ARCHIVE_OK;
    if (ok && writerOptions.options)
        ok = archive_write_set_options(writer, writerOptions.options) == ARCHIVE_OK;
    if (ok && writerOptions.passphrase)
        ok = archive_write_set_passphrase(writer, writerOptions.passphrase) == ARCHIVE_OK;
    ok = ok && archive_write_open_filename(writer, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    const QByteArray chunk(1 << 20, '\0');
    for (const FixtureEntry& fixture : entries) {
        if (!ok)
            break;
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, fixture.name.constData());
        archive_entry_set_filetype(entry, unsigned(fixture.type));
        archive_entry_set_perm(entry, fixture.type == AE_IFDIR ? 0755 : 0644);
        if (fixture.type == AE_IFLNK)
            archive_entry_set_symlink_utf8(entry, fixture.symlinkTarget.constData());
        // The size goes into the header before any data, so it has to count the filler as well.
        if (fixture.type == AE_IFREG)
            archive_entry_set_size(entry, fixture.data.size() + fixture.fillerSize);
        ok = archive_write_header(writer, entry) == ARCHIVE_OK;
        if (ok && !fixture.data.isEmpty())
            ok = archive_write_data(writer, fixture.data.constData(), size_t(fixture.data.size())) == fixture.data.size();
        // Zero filler shares the one chunk made above; another character needs its own 1 MiB
        // block.
        QByteArray filler = fixture.filler == '\0' ? chunk : QByteArray(chunk.size(), fixture.filler);
        // Large entries never lie in memory as a whole: 2.5 MiB of filler goes out as 1, 1 and 0.5
        // MiB.
        for (qint64 left = fixture.fillerSize; ok && left > 0;) {
            const qint64 count = std::min<qint64>(left, filler.size());
            ok = archive_write_data(writer, filler.constData(), size_t(count)) == count;
            left -= count;
        }
        archive_entry_free(entry);
    }
    // The close comes first in the expression so that it runs even when ok is already false; its
    // own failure counts too, since closing writes the archive's end.
    ok = archive_write_close(writer) == ARCHIVE_OK && ok;
    archive_write_free(writer);
    return ok;
}

// A one-entry ZIP assembled byte by byte, so its headers may declare another
// size than the data has, and a gap may lie between the entry and the
// central directory.
struct HandMadeZip {
    QByteArray head; // local header and data
    QByteArray tail; // central directory and end record, placed after the gap
};

inline QByteArray rawDeflate(const QByteArray& data)
{
    z_stream stream {};
    // Window bits of -15 give a bare deflate stream without zlib header and checksum, which is the
    // form ZIP method 8 stores.
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // deflateBound gives room for the worst case, so a single deflate call with Z_FINISH can
    // complete the stream; the buffer is then cut to the bytes really written.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

inline void appendLe(QByteArray* out, quint32 value, int bytes)
{
    // Lowest byte first, as ZIP wants it: 0x04034b50 in 4 bytes becomes 50 4b 03 04.
    for (int k = 0; k < bytes; ++k)
        out->append(char((value >> (8 * k)) & 0xFF));
}

inline HandMadeZip handMadeZip(const QByteArray& name, const QByteArray& data, bool deflated, quint32 declaredSize,
                               qint64 gapBytes = 0)
{
    const QByteArray stored = deflated ? rawDeflate(data) : data;
    // The checksum covers the data before compression and stays true to it even when declaredSize
    // does not match.
    const quint32 crc = quint32(crc32_z(0, reinterpret_cast<const Bytef*>(data.constData()), size_t(data.size())));
    const quint32 method = deflated ? 8 : 0;
    HandMadeZip zip;
    appendLe(&zip.head, 0x04034b50, 4);
    // Version needed, flags, method, time and date.
    for (quint32 v : {20u, 0u, method, 0u, 0u})
        appendLe(&zip.head, v, 2);
    appendLe(&zip.head, crc, 4);
    appendLe(&zip.head, quint32(stored.size()), 4);
    // The uncompressed size as the caller wants it declared; the compressed size before it is the
    // real one, so a reader still finds the end of the data.
    appendLe(&zip.head, declaredSize, 4);
    appendLe(&zip.head, quint32(name.size()), 2);
    appendLe(&zip.head, 0, 2);
    zip.head += name;
    zip.head += stored;

    QByteArray directory;
    appendLe(&directory, 0x02014b50, 4);
    // As in the local header, with the version made by in front.
    for (quint32 v : {20u, 20u, 0u, method, 0u, 0u})
        appendLe(&directory, v, 2);
    appendLe(&directory, crc, 4);
    appendLe(&directory, quint32(stored.size()), 4);
    appendLe(&directory, declaredSize, 4);
    for (quint32 v : {quint32(name.size()), 0u, 0u, 0u, 0u})
        appendLe(&directory, v, 2);
    // The upper 16 bits hold the Unix mode: a regular file with permissions 0644.
    appendLe(&directory, 0100644u << 16, 4);
    // The local header lies at offset 0, the start of the file.
    appendLe(&directory, 0, 4);
    directory += name;

    zip.tail = directory;
    appendLe(&zip.tail, 0x06054b50, 4);
    for (quint32 v : {0u, 0u, 1u, 1u})
        appendLe(&zip.tail, v, 2);
    appendLe(&zip.tail, quint32(directory.size()), 4);
    // Where the directory starts. A 5-byte name and 10 stored bytes make a head of 30 + 5 + 10 =
    // 45, so a gap of 1000 gives 1045. The field has 32 bits, so head and gap together must stay
    // below 4 GiB.
    appendLe(&zip.tail, quint32(zip.head.size() + gapBytes), 4);
    appendLe(&zip.tail, 0, 2);
    return zip;
}

// Writes the ZIP with its gap left as a hole, so a large file costs no disk.
inline bool writeHandMadeZip(const QString& path, const HandMadeZip& zip, qint64 gapBytes = 0)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Seeking past the end and writing there makes the gap, which reads back as zeros. A short
    // write or a failed seek gives false.
    return file.write(zip.head) == zip.head.size() && file.seek(zip.head.size() + gapBytes)
        && file.write(zip.tail) == zip.tail.size();
}
