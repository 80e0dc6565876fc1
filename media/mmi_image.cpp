// Opening an MMI image: the stored ZIP (or ZIP64) directory, the metadata,
// the streaming handles; reading sectors and audio in place.
#include "media/mmi_reader_parts.h"

#include <cstring>
#include <new>

namespace {

// Values as read from little-endian bytes: the end record starts with 50 4B 05 06 in the file.
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
// Sizes of the fixed parts only; names, extra fields and comments follow them.
constexpr size_t kEndRecordSize = 22;
constexpr size_t kLocatorSize = 20;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kLocalHeaderSize = 30;
// The archive comment's length is a 16-bit field, so the end record starts at most 22 + 65535
// bytes before the end of the file.
constexpr size_t kTailWindow = kEndRecordSize + 65535;
// The two limits bound the memory taken for a directory, at most 8 MiB, before its contents are
// known.
constexpr uint64_t kMaxEntries = 512;
constexpr uint64_t kMaxDirectorySize = 8388608;
// readLocalHeader adds a NUL, so the longest name takes 1024 bytes in MmiEntry.
constexpr size_t kMaxNameLength = 1023;
// Bits 0, 6 and 13 of the ZIP flags: encryption, strong encryption and masked local headers. Such
// entries cannot be read in place.
constexpr uint16_t kRefusedFlags = 0x2041;
// A field holding its sentinel means that the real value is in a ZIP64 record.
constexpr uint32_t kSentinel32 = 0xFFFFFFFF;
constexpr uint16_t kSentinel16 = 0xFFFF;

const char kOutOfMemory[] = "Out of memory";
const char kCannotOpen[] = "Cannot open MMI image";
const char kBadArchive[] = "Invalid or unsupported stored ZIP64 MMI archive";
const char kBadMetadata[] = "Invalid or unsupported MMI media metadata, CUE, or QON header";
const char kNoStreams[] = "Cannot open independent MMI streaming readers";

bool validUtf8(const unsigned char* text)
{
    while (*text) {
        const unsigned char lead = *text++;
        int more = 0;
        uint32_t code = 0;
        if (lead < 0x80)
            continue;
        if ((lead & 0xE0) == 0xC0) {
            more = 1;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            more = 2;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            more = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        // A text that ends inside a sequence is refused here: its NUL is no continuation byte, so
        // the loop does not run past the end.
        for (int i = 0; i < more; ++i, ++text) {
            if ((*text & 0xC0) != 0x80)
                return false;
            code = code << 6 | (*text & 0x3F);
        }
        // The least code for each sequence length rules out overlong forms: C0 AF gives 0x2F,
        // below 0x80. Surrogates and codes above 0x10FFFF are refused as well.
        static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (code < kLeast[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
    }
    return true;
}

void setMessage(char* error, size_t errorSize, const char* message)
{
    if (!error || errorSize == 0)
        return;
    // Keeps one byte for the NUL: with errorSize 8 a longer message is cut to 7 characters.
    const size_t length = std::min(std::strlen(message), errorSize - 1);
    std::memcpy(error, message, length);
    error[length] = '\0';
}

// a + b <= limit without overflow.
bool fitsBelow(uint64_t a, uint64_t b, uint64_t limit)
{
    // The first test keeps the subtraction from wrapping. A sum equal to the limit passes: 10 and
    // 5 fit 15 but not 14.
    return a <= limit && b <= limit - a;
}

struct DirectoryPlace {
    uint64_t entries = 0;
    uint64_t size = 0;
    uint64_t offset = 0;
    uint64_t limit = 0; // the directory ends at or before this
};

// The end record, and in the ZIP64 form the locator and the ZIP64 record.
bool readDirectoryPlace(std::FILE* file, uint64_t imageSize, DirectoryPlace* place)
{
    const size_t window = size_t(std::min<uint64_t>(imageSize, kTailWindow));
    std::vector<uint8_t> tail(window);
    const uint64_t windowStart = imageSize - window;
    if (!readAt(file, windowStart, tail.data(), window))
        return false;
    // Needs an image of at least 22 bytes, which zipReadDirectory checks first; otherwise this
    // would wrap. It starts one above the last possible position because the loop decrements
    // before it looks: a window of 22 tests position 0 only.
    size_t at = window - kEndRecordSize + 1;
    bool found = false;
    while (at-- > 0) {
        // The comment must end exactly at the end of the file, which rules out most chance
        // signatures inside other data.
        if (loadU32(&tail[at]) == kEndSignature && at + kEndRecordSize + loadU16(&tail[at + 20]) == window) {
            found = true;
            break;
        }
    }
    if (!found)
        return false;
    const uint8_t* end = &tail[at];
    const uint64_t endOffset = windowStart + at;
    // Only archives on a single disk: both disk numbers are zero and the entries on this disk are
    // all the entries.
    if (loadU16(end + 4) != 0 || loadU16(end + 6) != 0 || loadU16(end + 8) != loadU16(end + 10))
        return false;
    place->entries = loadU16(end + 10);
    place->size = loadU32(end + 12);
    place->offset = loadU32(end + 16);
    place->limit = endOffset;
    // One sentinel among the three is enough to require the ZIP64 records.
    if (place->entries != kSentinel16 && place->size != kSentinel32 && place->offset != kSentinel32)
        return true;

    if (endOffset < kLocatorSize)
        return false;
    // The locator has no pointer to it; it must stand directly before the end record.
    const uint64_t locatorOffset = endOffset - kLocatorSize;
    uint8_t locator[kLocatorSize];
    if (!readAt(file, locatorOffset, locator, sizeof locator) || loadU32(locator) != kZip64LocatorSignature
        || loadU32(locator + 4) != 0 || loadU32(locator + 16) != 1)
        return false;
    const uint64_t recordOffset = loadU64(locator + 8);
    uint8_t record[kZip64EndSize];
    if (!fitsBelow(recordOffset, kZip64EndSize, locatorOffset)
        || !readAt(file, recordOffset, record, sizeof record) || loadU32(record) != kZip64EndSignature)
        return false;
    // The stored size leaves out the signature and the size field itself, 12 bytes, so the
    // smallest value is 56 - 12 = 44. A larger record is accepted if it still ends before the
    // locator.
    const uint64_t recordSize = loadU64(record + 4);
    if (recordSize < 44 || !fitsBelow(recordOffset, 12, locatorOffset)
        || !fitsBelow(recordOffset + 12, recordSize, locatorOffset) || loadU32(record + 16) != 0
        || loadU32(record + 20) != 0 || loadU64(record + 24) != loadU64(record + 32))
        return false;
    // All three values come from the ZIP64 record, even if only one was a sentinel. The directory
    // must now end before this record.
    place->entries = loadU64(record + 32);
    place->size = loadU64(record + 40);
    place->offset = loadU64(record + 48);
    place->limit = recordOffset;
    return true;
}

// The sizes and the offset are 64 bits wide so that ZIP64 values can replace the 32-bit ones in
// place.
struct CentralFields {
    uint16_t flags = 0;
    uint64_t compressed = 0;
    uint64_t uncompressed = 0;
    uint64_t localOffset = 0;
    uint32_t diskStart = 0;
};

// The extra field's records; the ZIP64 record fills in the sentinel fields.
bool readExtraField(const uint8_t* extra, size_t length, CentralFields* fields)
{
    bool zip64Seen = false;
    size_t at = 0;
    while (at < length) {
        // Each record starts with a 2-byte id and a 2-byte size; a remainder of 1 to 3 bytes
        // cannot be one.
        if (length - at < 4)
            return false;
        const uint16_t id = loadU16(extra + at);
        const size_t size = loadU16(extra + at + 2);
        at += 4;
        if (size > length - at)
            return false;
        if (id == 1) {
            if (zip64Seen)
                return false;
            zip64Seen = true;
            const uint8_t* data = extra + at;
            size_t used = 0;
            // The ZIP64 record holds only the values whose fields are sentinels, in this order. If
            // just the local offset is 0xFFFFFFFF, the record is 8 bytes long and those bytes are
            // the offset.
            for (uint64_t* field : {&fields->uncompressed, &fields->compressed, &fields->localOffset}) {
                if (*field != kSentinel32)
                    continue;
                if (size - used < 8)
                    return false;
                *field = loadU64(data + used);
                used += 8;
            }
            if (fields->diskStart == kSentinel16) {
                if (size - used < 4)
                    return false;
                fields->diskStart = loadU32(data + used);
                used += 4;
            }
            // Bytes left over mean that the record does not match the sentinels, so the values
            // could have been misassigned.
            if (used != size)
                return false;
        }
        at += size;
    }
    // Without the record a sentinel would be taken for a real size or offset. A disk number left
    // at its sentinel is refused by readCentralHeader, which wants zero.
    if (!zip64Seen
        && (fields->compressed == kSentinel32 || fields->uncompressed == kSentinel32
            || fields->localOffset == kSentinel32))
        return false;
    return true;
}

bool readLocalHeader(std::FILE* file, const CentralFields& fields, const char* name, size_t nameLength,
                     uint64_t directoryOffset, MmiEntry* entry)
{
    uint8_t local[kLocalHeaderSize];
    // The local header must repeat the central flags and name length and use method 0, stored. Its
    // own sizes are not consulted; the central ones count.
    if (!fitsBelow(fields.localOffset, kLocalHeaderSize + nameLength, directoryOffset)
        || !readAt(file, fields.localOffset, local, sizeof local) || loadU32(local) != kLocalSignature
        || loadU16(local + 6) != fields.flags || loadU16(local + 8) != 0 || loadU16(local + 26) != nameLength)
        return false;
    char localName[kMaxNameLength];
    if (!readAt(file, fields.localOffset + kLocalHeaderSize, localName, nameLength)
        || std::memcmp(localName, name, nameLength) != 0)
        return false;
    // The extra field's length is read from the local header, since it may differ from the central
    // one. With a local offset of 0, a name of 8 bytes and 4 extra bytes, the data starts at 42.
    const uint64_t dataStart = fields.localOffset + kLocalHeaderSize + nameLength + loadU16(local + 28);
    if (!fitsBelow(dataStart, fields.uncompressed, directoryOffset))
        return false;
    std::memcpy(entry->name, name, nameLength);
    entry->name[nameLength] = '\0';
    entry->offset = dataStart;
    entry->size = fields.uncompressed;
    return true;
}

bool readCentralHeader(MmiImageReader& reader, const std::vector<uint8_t>& directory, size_t* at,
                       uint64_t directoryOffset)
{
    // *at never passes the directory's size, because each step forward was checked before it was
    // taken, so the subtraction cannot wrap.
    if (directory.size() - *at < kCentralHeaderSize)
        return false;
    const uint8_t* header = &directory[*at];
    if (loadU32(header) != kCentralSignature)
        return false;
    CentralFields fields;
    fields.flags = loadU16(header + 8);
    fields.compressed = loadU32(header + 20);
    fields.uncompressed = loadU32(header + 24);
    fields.diskStart = loadU16(header + 34);
    fields.localOffset = loadU32(header + 42);
    const size_t nameLength = loadU16(header + 28);
    const size_t extraLength = loadU16(header + 30);
    const size_t commentLength = loadU16(header + 32);
    // The three lengths are 16-bit values added as size_t, so their sum cannot overflow.
    if ((fields.flags & kRefusedFlags) != 0 || loadU16(header + 10) != 0 || nameLength < 1
        || nameLength > kMaxNameLength
        || directory.size() - *at - kCentralHeaderSize < nameLength + extraLength + commentLength)
        return false;
    const char* name = reinterpret_cast<const char*>(header + kCentralHeaderSize);
    // Names are kept as C strings, so a NUL inside one would cut it short. readExtraField must run
    // before the sizes are compared, as it replaces the sentinels.
    if (std::memchr(name, 0, nameLength)
        || !readExtraField(header + kCentralHeaderSize + nameLength, extraLength, &fields)
        || fields.compressed != fields.uncompressed || fields.diskStart != 0)
        return false;
    // Two entries of the same name would make a lookup by name ambiguous. The entry limit keeps
    // this pairwise search short.
    for (const MmiEntry& earlier : reader.entries) {
        if (std::strlen(earlier.name) == nameLength && std::memcmp(earlier.name, name, nameLength) == 0)
            return false;
    }
    MmiEntry entry {};
    if (!readLocalHeader(reader.opening.get(), fields, name, nameLength, directoryOffset, &entry))
        return false;
    reader.entries.push_back(entry);
    *at += kCentralHeaderSize + nameLength + extraLength + commentLength;
    return true;
}

// The message is set before each stage, so a plain return false reports the stage that failed. A
// new step must go under the message that fits it.
bool openReader(MmiImageReader& reader, const char* path, const char** message)
{
    *message = kCannotOpen;
    reader.opening = openUtf8File(path);
    if (!reader.opening || fseeko(reader.opening.get(), 0, SEEK_END) != 0)
        return false;
    const off_t size = ftello(reader.opening.get());
    if (size < 0)
        return false;
    reader.imageSize = uint64_t(size);
    *message = kBadArchive;
    if (!zipReadDirectory(reader))
        return false;
    *message = kBadMetadata;
    if (!mmiParseMediaInfo(reader))
        return false;
    *message = kNoStreams;
    // Each handle has a file position of its own, so a seek for audio does not disturb the sectors
    // or the video.
    reader.video = openUtf8File(path);
    reader.audio = openUtf8File(path);
    reader.sectors = openUtf8File(path);
    if (!reader.video || !reader.audio || !reader.sectors)
        return false;
    reader.opening.reset();
    // Swapping with an empty vector frees the memory, which clear() would keep. Later reads go
    // through reader.streams.
    std::vector<MmiEntry>().swap(reader.entries);
    return true;
}

} // namespace

// Returns an owning handle, or null for a null path, invalid UTF-8 or a failed open. Buffering is
// switched off before the first read, as setvbuf requires.
MmiFile openUtf8File(const char* path)
{
    if (!path || !validUtf8(reinterpret_cast<const unsigned char*>(path)))
        return nullptr;
    MmiFile file(std::fopen(path, "rb"));
    // Every read is placed and sized by the caller: no read-ahead around it.
    if (file)
        std::setvbuf(file.get(), nullptr, _IONBF, 0);
    return file;
}

bool readAt(std::FILE* file, uint64_t offset, void* buffer, size_t length)
{
    // Each call seeks first, so it does not depend on where the last read ended. An offset above
    // INT64_MAX would turn negative as a 64-bit off_t.
    if (!file || offset > uint64_t(INT64_MAX) || fseeko(file, off_t(offset), SEEK_SET) != 0)
        return false;
    // A short read counts as failure, and the buffer may then be partly filled.
    return length == 0 || std::fread(buffer, 1, length, file) == length;
}

uint16_t loadU16(const uint8_t* at)
{
    // Little-endian whatever the host's byte order: bytes 34 12 give 0x1234.
    return uint16_t(at[0] | at[1] << 8);
}

uint64_t loadU64(const uint8_t* at)
{
    // The high half is widened before the shift; shifting a 32-bit value by 32 is undefined.
    return uint64_t(loadU32(at)) | uint64_t(loadU32(at + 4)) << 32;
}

bool zipReadDirectory(MmiImageReader& reader)
{
    DirectoryPlace place;
    // The end record alone takes 22 bytes, and readDirectoryPlace relies on that minimum.
    if (reader.imageSize <= 21 || !readDirectoryPlace(reader.opening.get(), reader.imageSize, &place))
        return false;
    // The limits are tested before the buffer is allocated, so a false size in the file cannot ask
    // for a huge one.
    if (place.entries < 1 || place.entries > kMaxEntries || place.size < kCentralHeaderSize
        || place.size > kMaxDirectorySize || !fitsBelow(place.offset, place.size, place.limit))
        return false;
    std::vector<uint8_t> directory(size_t(place.size));
    if (!readAt(reader.opening.get(), place.offset, directory.data(), directory.size()))
        return false;
    reader.entries.reserve(size_t(place.entries));
    size_t at = 0;
    for (uint64_t i = 0; i < place.entries; ++i) {
        // The directory's offset serves as the upper bound for the entries' data.
        if (!readCentralHeader(reader, directory, &at, place.offset))
            return false;
    }
    // The entries must use up the directory exactly; otherwise its count and size disagree.
    return at == directory.size();
}

MmiImageReader* mmiOpen(const char* utf8Path, char* error, size_t errorSize)
{
    MmiImageReader* reader = new (std::nothrow) MmiImageReader;
    if (!reader) {
        setMessage(error, errorSize, kOutOfMemory);
        return nullptr;
    }
    const char* message = kOutOfMemory;
    bool opened = false;
    // The vectors can throw bad_alloc; it is caught here so that the caller sees a null result
    // instead of an exception.
    try {
        opened = openReader(*reader, utf8Path, &message);
    } catch (const std::bad_alloc&) {
        opened = false;
    }
    if (!opened) {
        delete reader;
        setMessage(error, errorSize, message);
        return nullptr;
    }
    setMessage(error, errorSize, "");
    return reader;
}

void mmiClose(MmiImageReader* reader)
{
    delete reader;
}

const MmiMetadata* mmiMetadata(const MmiImageReader* reader)
{
    // The pointer leads into the reader and is valid until mmiClose.
    return reader ? &reader->metadata : nullptr;
}

const MmiMedium* mmiMedium(const MmiImageReader* reader, int index)
{
    // The readers below go through this check, so they may index streams with the same number
    // afterwards.
    if (!reader || index < 0 || index >= reader->mediumCount)
        return nullptr;
    return &reader->media[index];
}

bool mmiReadSector(MmiImageReader* reader, int medium, int64_t sector, uint8_t* buffer)
{
    const MmiMedium* record = mmiMedium(reader, medium);
    if (!record || !record->hasRedbook || !buffer || sector < 0 || sector >= record->redbookSectors)
        return false;
    const MmiEntry& bin = reader->streams[medium].bin;
    const uint64_t start = uint64_t(sector) * kMmiSectorSize;
    // The sector count comes from the metadata and the size from the archive, so the range is
    // tested against both.
    if (!fitsBelow(start, kMmiSectorSize, bin.size))
        return false;
    return readAt(reader->sectors.get(), bin.offset + start, buffer, kMmiSectorSize);
}

uint64_t mmiReadAudio(MmiImageReader* reader, int medium, uint64_t firstFrame, void* buffer, uint64_t frames)
{
    const MmiMedium* record = mmiMedium(reader, medium);
    if (!record || !record->hasAudio || !buffer || firstFrame >= record->audioSampleFrames)
        return 0;
    // firstFrame is below the total here, so the difference is at least 1. With 1000 frames, a
    // request for 50 from frame 990 gives 10.
    const uint64_t count = std::min(frames, record->audioSampleFrames - firstFrame);
    // A frame takes 4 bytes. The bound of 2^62 keeps count * 4 within 64 bits, and the SIZE_MAX
    // test matters where size_t is narrower.
    if (count == 0 || count >= (uint64_t(1) << 62) || count * 4 > SIZE_MAX)
        return 0;
    const MmiEntry& audio = reader->streams[medium].audio;
    // Gives the whole count or 0; a read that stops early is not reported as a partial one.
    return readAt(reader->audio.get(), audio.offset + firstFrame * 4, buffer, size_t(count * 4)) ? count : 0;
}

uint64_t mmiDecodedFrameCount(const MmiImageReader* reader)
{
    return reader ? reader->videoState.framesDecoded : 0;
}
