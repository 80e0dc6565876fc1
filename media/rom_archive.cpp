/*
 * Walks a ZIP or 7z archive from start to end with libarchive, either to list its ROM files or to
 * extract one picked from such a list. Listing and reading both go through scanArchive() and
 * differ only in the pointers they pass: a list to fill, or a selection with a buffer for its
 * bytes. Entry data is unpacked in either case, wanted or not, so damage or an exceeded limit
 * fails the whole call. A selection is found again by its position and must still have the same
 * name and size.
 */
#include "media/rom_archive.h"

#include "app/failure.h"
#include "app/text_lookup.h"
#include "media/archive_read_client.h"

#include <archive_entry.h>

#include <QFileInfo>

#include <memory>

namespace {

constexpr qint64 kMaxArchiveFileSize = 536870912;
constexpr int kMaxArchiveEntries = 4096;
constexpr qsizetype kMaxEntryNameLength = 4096;
// Limits a single entry as well as the sum of all entries in one pass (128 MiB).
constexpr qint64 kMaxUnpackedBytes = 134217728;
constexpr qint64 kMinRomSize = 512;

struct ArchiveReaderDeleter {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveReaderDeleter>;

QString entryChangedText()
{
    return translateText(QStringLiteral("Выбранный файл в архиве изменился. Откройте архив заново."));
}

QString archiveErrorText(archive* reader)
{
    const char* detail = archive_error_string(reader);
    const QString reason = detail && *detail ? QString::fromUtf8(detail)
                                             : translateText(QStringLiteral("неверный формат архива"));
    return translateText(QStringLiteral(
                             "Не удалось прочитать архив (шифрование, повреждение или неподдерживаемое сжатие): %1"))
        .arg(reason);
}

QString entryName(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const char* plain = archive_entry_pathname(entry))
        return QString::fromLocal8Bit(plain);
    return {};
}

bool isCandidate(archive_entry* entry, const QString& name)
{
    return archive_entry_filetype(entry) == AE_IFREG && !archive_entry_symlink(entry)
        && !archive_entry_hardlink(entry) && archiveRomSuffixes().contains(QFileInfo(name).suffix().toLower());
}

// The walk over one archive: the limits, the running counts and the outputs.
class ArchiveScan {
public:
    ArchiveScan(QList<ArchiveRomEntry>* list, const ArchiveRomEntry* selection, QByteArray* bytes, QString* error)
        : m_list(list)
        , m_selection(selection)
        , m_bytes(bytes)
        , m_error(error)
    {
    }

    // Meant for one call per object: the counters are not reset.
    bool run(const QString& path)
    {
        return open(path) && walkEntries();
    }

private:
    bool open(const QString& path);
    bool walkEntries();
    bool visitEntry(archive_entry* entry);
    bool checkHeader(archive_entry* entry, QString* name);
    bool readSelected(archive_entry* entry, const QString& name);
    bool consumeData(archive_entry* entry, QByteArray* output);
    bool finish() const;

    // Without the ::, name lookup would stop at this method, which takes no error pointer.
    bool fail(const QString& message) const { return ::fail(m_error, message); }

    QList<ArchiveRomEntry>* const m_list;
    const ArchiveRomEntry* const m_selection;
    QByteArray* const m_bytes;
    QString* const m_error;

    // The reader keeps a pointer to m_client, so m_client is declared first and destroyed after
    // it.
    ArchiveReadClient m_client;
    ArchiveReader m_reader;
    QByteArray m_chunk;
    qint64 m_unpackedTotal = 0;
    qint32 m_index = 0;
    bool m_selectionFound = false;
};

bool ArchiveScan::open(const QString& path)
{
    if (!isArchivePath(path))
        return fail(translateText(QStringLiteral("Поддерживаются только архивы ZIP и 7z.")));
    m_client.file.setFileName(path);
    if (!m_client.file.open(QIODevice::ReadOnly))
        return fail(translateText(QStringLiteral("Не удалось открыть архив: %1")).arg(m_client.file.errorString()));
    if (m_client.file.size() > kMaxArchiveFileSize)
        return fail(translateText(QStringLiteral("Архив превышает допустимый размер 512 МиБ.")));
    m_reader.reset(archive_read_new());
    if (!m_reader)
        return fail(translateText(QStringLiteral("Недостаточно памяти для чтения архива.")));
    archive* reader = m_reader.get();
    archive_read_support_filter_none(reader);
    archive_read_support_format_zip_seekable(reader);
    archive_read_support_format_7zip(reader);
    // A null value switches the option off; libarchive takes any text, "0"
    // included, as on.
    archive_read_set_format_option(reader, "zip", "mac-ext", nullptr);
    // The directory of a ZIP or 7z file lies at its end, so the reader must be able to seek; the
    // callback has to be set before the archive is opened.
    archive_read_set_seek_callback(reader, archiveSeekCallback);
    if (archive_read_open(reader, &m_client, nullptr, archiveReadCallback, nullptr) != ARCHIVE_OK)
        return fail(archiveErrorText(reader));
    m_chunk.resize(ArchiveReadClient::kReadUnit);
    return true;
}

bool ArchiveScan::walkEntries()
{
    for (;;) {
        archive_entry* entry = nullptr;
        const int result = archive_read_next_header(m_reader.get(), &entry);
        if (result == ARCHIVE_EOF)
            return finish();
        // Warnings from libarchive count as failures here, not just its errors.
        if (result != ARCHIVE_OK)
            return fail(archiveErrorText(m_reader.get()));
        if (!visitEntry(entry))
            return false;
        // Counts every entry, folders and other files included, so an index from the listing pass
        // names the same entry in the reading pass.
        ++m_index;
    }
}

bool ArchiveScan::visitEntry(archive_entry* entry)
{
    QString name;
    if (!checkHeader(entry, &name))
        return false;
    const qint64 size = archive_entry_size(entry);
    const bool selected = m_selection && m_selection->index == m_index;
    if (!isCandidate(entry, name)) {
        if (selected)
            return fail(entryChangedText());
        // Unwanted data is still unpacked, so it counts against the limits and is checked for
        // damage.
        return consumeData(entry, nullptr);
    }
    if (selected) {
        if (!readSelected(entry, name))
            return false;
    } else {
        // A file with a ROM suffix but under 512 bytes fails the whole archive; it is not skipped.
        if (size < kMinRomSize)
            return fail(translateText(QStringLiteral("Размер ROM в архиве меньше 512 байт.")));
        if (!consumeData(entry, nullptr))
            return false;
    }
    if (m_list)
        m_list->append(ArchiveRomEntry {name, m_index, size});
    return true;
}

bool ArchiveScan::checkHeader(archive_entry* entry, QString* name)
{
    // The index starts at 0, so 4096 means this is the 4097th entry.
    if (m_index == kMaxArchiveEntries)
        return fail(translateText(QStringLiteral("Архив содержит более 4096 файлов.")));
    // A negative answer means libarchive cannot tell, and passes.
    if (archive_entry_is_encrypted(entry) || archive_read_has_encrypted_entries(m_reader.get()) > 0)
        return fail(translateText(QStringLiteral("Зашифрованные архивы не поддерживаются.")));
    *name = entryName(entry);
    if (name->isEmpty() || name->size() > kMaxEntryNameLength)
        return fail(translateText(QStringLiteral("Архив содержит неверное или слишком длинное имя файла.")));
    if (QFileInfo(*name).suffix().compare(QLatin1String("mmi"), Qt::CaseInsensitive) == 0)
        return fail(translateText(
            QStringLiteral("Откройте исходный файл MMI напрямую. MegaLD из архивов ZIP и 7z не поддерживается.")));
    // As an unsigned value a negative size becomes huge and fails the limit below.
    const quint64 size = static_cast<quint64>(archive_entry_size(entry));
    if (!archive_entry_size_is_set(entry) || size > quint64(kMaxUnpackedBytes))
        return fail(translateText(QStringLiteral("Файл в архиве превышает 128 МиБ или имеет неверный размер.")));
    // The total never exceeds the limit, so the subtraction stays non-negative: with 100 MiB
    // unpacked, an entry of 30 MiB is refused because 28 MiB are left.
    if (qint64(size) > kMaxUnpackedBytes - m_unpackedTotal)
        return fail(translateText(QStringLiteral("Общий размер распакованных данных превышает 128 МиБ.")));
    return true;
}

bool ArchiveScan::readSelected(archive_entry* entry, const QString& name)
{
    const qint64 size = archive_entry_size(entry);
    // Index, name and size together tell whether the archive still matches the listing the
    // selection came from.
    if (name != m_selection->name || size != m_selection->size)
        return fail(entryChangedText());
    if (size < kMinRomSize)
        return fail(translateText(QStringLiteral("Размер ROM в архиве меньше 512 байт.")));
    QByteArray output;
    output.reserve(size);
    if (!consumeData(entry, &output))
        return false;
    // Handed over only when complete, so a failure while unpacking this entry leaves the caller's
    // buffer as it was.
    if (m_bytes)
        *m_bytes = std::move(output);
    m_selectionFound = true;
    return true;
}

// Reads the entry's data to its end, appending it to output when given, and
// holds every chunk against the per-entry and per-pass budgets.
bool ArchiveScan::consumeData(archive_entry* entry, QByteArray* output)
{
    // Counts what really comes out, because the declared size checked earlier may not match the
    // data.
    qint64 entryBytes = 0;
    for (;;) {
        const la_ssize_t count = archive_read_data(m_reader.get(), m_chunk.data(), size_t(m_chunk.size()));
        if (count < 0)
            return fail(archiveErrorText(m_reader.get()));
        if (count == 0)
            break;
        if (count > kMaxUnpackedBytes - entryBytes || count > kMaxUnpackedBytes - m_unpackedTotal)
            return fail(translateText(QStringLiteral("Архив превышает допустимый размер распакованных данных.")));
        entryBytes += count;
        m_unpackedTotal += count;
        if (output)
            output->append(m_chunk.constData(), count);
    }
    // Fewer or more bytes than declared is an error for regular files; other types are not
    // compared.
    if (archive_entry_filetype(entry) == AE_IFREG && entryBytes != archive_entry_size(entry))
        return fail(
            translateText(QStringLiteral("Файл в архиве обрезан или имеет неверный распакованный размер.")));
    return true;
}

bool ArchiveScan::finish() const
{
    // Reached when the archive has too few entries for the selection's index; a different entry at
    // that index has failed earlier.
    if (m_selection && !m_selectionFound)
        return fail(translateText(QStringLiteral("Выбранный ROM не найден в архиве.")));
    // An archive without ROM files is an error in the listing pass, so a successful list is never
    // empty.
    if (m_list && m_list->isEmpty())
        return fail(translateText(QStringLiteral("В архиве нет поддерживаемых файлов ROM.")));
    return true;
}

} // namespace

const QStringList& archiveRomSuffixes()
{
    // Built once on first use; the suffixes are lowercase because isCandidate() lowers a name's
    // suffix before looking it up.
    static const QStringList suffixes {
        QStringLiteral("md"),  QStringLiteral("gen"), QStringLiteral("bin"), QStringLiteral("atf"),
        QStringLiteral("pco"), QStringLiteral("smd"), QStringLiteral("sms"), QStringLiteral("gg"),
        QStringLiteral("sg"),  QStringLiteral("68k"), QStringLiteral("32x"),
    };
    return suffixes;
}

bool isArchivePath(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix();
    return suffix.compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0
        || suffix.compare(QLatin1String("7z"), Qt::CaseInsensitive) == 0;
}

bool scanArchive(const QString& path, QList<ArchiveRomEntry>* list, const ArchiveRomEntry* selection,
                 QByteArray* bytes, QString* error)
{
    if (error)
        error->clear();
    ArchiveScan scan(list, selection, bytes, error);
    return scan.run(path);
}

QList<ArchiveRomEntry> listArchiveRoms(const QString& archivePath, QString* error)
{
    QList<ArchiveRomEntry> entries;
    // Entries appended before the failure are dropped, so a partial list never reaches the caller.
    if (!scanArchive(archivePath, &entries, nullptr, nullptr, error))
        entries.clear();
    return entries;
}

QByteArray readArchiveRom(const QString& archivePath, const ArchiveRomEntry& entry, QString* error)
{
    QByteArray bytes;
    // Damage after the chosen entry still fails the pass, when bytes is already filled. An empty
    // result means failure, since a ROM that was read has at least 512 bytes.
    if (!scanArchive(archivePath, nullptr, &entry, &bytes, error))
        bytes.clear();
    return bytes;
}
