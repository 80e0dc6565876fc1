// "MediaInfo.json" of an MMI image: a bounded JSON tokenizer, the image and
// medium records, the streams of each medium and their CUE sheets.
#include "media/mmi_reader_parts.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Checked before the text is loaded, so it bounds the allocation. It also keeps each byte offset
// into the text within the int32_t fields of JsonToken.
constexpr uint64_t kMaxMediaInfoSize = 1048576;
constexpr uint64_t kMaxCueSize = 262144;
constexpr int kMaxTokens = 16384;
// The root object sits at depth 0. parseValue and parseContainer call each other, so this also
// bounds the use of the call stack.
constexpr int kMaxDepth = 32;
// At three bytes a pixel this caps one decoded frame at 12582912 bytes.
constexpr uint64_t kMaxPixels = 4194304;
constexpr uint32_t kMaxFrames = 2000000;
constexpr uint32_t kMaxSigned = 2147483647;

// ---- JSON ----------------------------------------------------------------------

struct JsonToken {
    // Byte offsets into the text, end exclusive. A string token keeps both of its quotes.
    int32_t start;
    int32_t end;
    // Index of the token after this one and everything nested in it. In {"a":[1,2]} the tokens are
    // the object, "a", the array, 1 and 2; the object and the array both have next 5, "a" has next
    // 2.
    int32_t next;
    char type; // '{', '[', '"', 't', 'f', 'n' or '0'
};

// Checks the whole text once and leaves a flat list of tokens, each parent before its children. A
// walk starts at parent + 1 and follows next until it reaches the parent's next. Only a view of
// the text is kept, so the string behind it must outlive this object.
class JsonTokens {
public:
    explicit JsonTokens(std::string_view text)
        : m_text(text)
    {
        m_tokens.reserve(64);
    }

    // The root object followed only by white space.
    bool parse()
    {
        skipSpace();
        if (m_at >= m_text.size() || m_text[m_at] != '{' || !parseValue(0))
            return false;
        skipSpace();
        return m_at == m_text.size();
    }

    const JsonToken& operator[](int index) const { return m_tokens[size_t(index)]; }
    std::string_view text(int index) const
    {
        const JsonToken& token = m_tokens[size_t(index)];
        return m_text.substr(size_t(token.start), size_t(token.end - token.start));
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    void skipSpace()
    {
        while (m_at < m_text.size() && isSpace(m_text[m_at]))
            ++m_at;
    }

    bool consume(char c)
    {
        skipSpace();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    // Appends the value's token first and fills in its end and next once the nested values are
    // parsed. A failure leaves half-built tokens behind, so the list may be used only after
    // parse() has returned true.
    bool parseValue(int depth)
    {
        if (depth > kMaxDepth || int(m_tokens.size()) >= kMaxTokens)
            return false;
        skipSpace();
        if (m_at >= m_text.size())
            return false;
        // An index, not a reference: nested values push more tokens, and the vector may move its
        // storage.
        const size_t index = m_tokens.size();
        const char first = m_text[m_at];
        m_tokens.push_back(JsonToken {int32_t(m_at), 0, 0, first});
        bool ok = false;
        if (first == '{')
            ok = parseContainer('}', depth, true);
        else if (first == '[')
            ok = parseContainer(']', depth, false);
        else if (first == '"')
            ok = parseString();
        else if (first == 't')
            ok = literal("true");
        else if (first == 'f')
            ok = literal("false");
        else if (first == 'n')
            ok = literal("null");
        else if (first == '-' || isDigit(first)) {
            // Numbers start with a minus or one of ten digits, so they share one type mark. The
            // other types are marked by their first character.
            m_tokens[index].type = '0';
            ok = parseNumber();
        }
        if (!ok)
            return false;
        m_tokens[index].end = int32_t(m_at);
        // The nested values have been pushed by now, so the list's size is the index of whatever
        // follows this value.
        m_tokens[index].next = int32_t(m_tokens.size());
        return true;
    }

    bool parseContainer(char close, int depth, bool object)
    {
        ++m_at;
        // An empty container is accepted only here. After a comma the loop demands another value,
        // so [1,] fails.
        if (consume(close))
            return true;
        for (;;) {
            if (object) {
                skipSpace();
                // A key is parsed as a plain string token without children, so its value is always
                // the very next token. jsonFindKey depends on that.
                if (m_at >= m_text.size() || m_text[m_at] != '"' || !parseValue(depth + 1) || !consume(':'))
                    return false;
            }
            if (!parseValue(depth + 1))
                return false;
            if (consume(close))
                return true;
            if (!consume(','))
                return false;
        }
    }

    // Only checks the string and moves past it. Because each escape is proven complete here,
    // unescape() and hex4() can read ahead without bounds tests of their own.
    bool parseString()
    {
        ++m_at;
        while (m_at < m_text.size()) {
            const unsigned char c = static_cast<unsigned char>(m_text[m_at++]);
            if (c == '"')
                return true;
            if (c < 0x20)
                return false;
            if (c != '\\')
                continue;
            if (m_at >= m_text.size())
                return false;
            const char escape = m_text[m_at++];
            if (escape == 'u') {
                for (int i = 0; i < 4; ++i, ++m_at) {
                    if (m_at >= m_text.size() || !std::isxdigit(static_cast<unsigned char>(m_text[m_at])))
                        return false;
                }
            } else if (!std::strchr("\"\\/bfnrt", escape) || escape == '\0') {
                // strchr also finds the terminating zero of its list, so a zero character needs
                // its own test.
                return false;
            }
        }
        return false;
    }

    bool literal(std::string_view word)
    {
        if (m_text.substr(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    bool digits()
    {
        const size_t start = m_at;
        while (m_at < m_text.size() && isDigit(m_text[m_at]))
            ++m_at;
        return m_at > start;
    }

    bool parseNumber()
    {
        if (m_text[m_at] == '-')
            ++m_at;
        // A leading zero stands alone. For 01 the number ends after the 0, and the caller then
        // finds a 1 where a comma, a closing bracket or brace is due and fails.
        if (m_at < m_text.size() && m_text[m_at] == '0')
            ++m_at;
        else if (!digits())
            return false;
        if (m_at < m_text.size() && m_text[m_at] == '.') {
            ++m_at;
            if (!digits())
                return false;
        }
        if (m_at < m_text.size() && (m_text[m_at] == 'e' || m_text[m_at] == 'E')) {
            ++m_at;
            if (m_at < m_text.size() && (m_text[m_at] == '+' || m_text[m_at] == '-'))
                ++m_at;
            if (!digits())
                return false;
        }
        return true;
    }

    std::string_view m_text;
    size_t m_at = 0;
    std::vector<JsonToken> m_tokens;
};

// Expects a hex digit, as parseString has checked. Setting bit 0x20 turns upper case into lower
// case: B becomes b, which gives 11.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

uint32_t hex4(std::string_view text, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value = value << 4 | uint32_t(hexValue(text[at + i]));
    return value;
}

// Uses the shortest UTF-8 form for the code. For 0xE9 the two-byte branch writes 0xC0 | 3 and 0x80
// | 0x29, that is C3 A9.
void appendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | code >> 6);
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | code >> 12);
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | code >> 18);
        out += char(0x80 | (code >> 12 & 0x3F));
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// The unescaped string; false for a lone or reversed surrogate or \u0000.
bool unescape(std::string_view quoted, std::string& out)
{
    // Takes the token text with its quotes, which must come from a parsed string token; the quotes
    // are cut off next.
    out.clear();
    const std::string_view text = quoted.substr(1, quoted.size() - 2);
    for (size_t at = 0; at < text.size();) {
        const char c = text[at++];
        if (c != '\\') {
            out += c;
            continue;
        }
        const char escape = text[at++];
        // The two lists match by position: n is at index 5 in kFrom, and index 5 in kTo is the
        // line feed.
        static const char kFrom[] = "\"\\/bfnrt";
        static const char kTo[] = "\"\\/\b\f\n\r\t";
        if (escape != 'u') {
            out += kTo[std::strchr(kFrom, escape) - kFrom];
            continue;
        }
        uint32_t code = hex4(text, at);
        at += 4;
        if (code == 0 || (code >= 0xDC00 && code <= 0xDFFF))
            return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (text.substr(at, 2) != "\\u")
                return false;
            const uint32_t low = hex4(text, at + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            at += 6;
            // Each surrogate carries ten bits. D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, code);
    }
    return true;
}

// Accepts -1 as the token, so the result of jsonFindKey can be passed straight in. The capacity
// includes the final zero: 255 bytes fit a 256-byte buffer, and a longer text fails instead of
// being cut. The buffer is left alone on failure.
bool jsonCopyString(const JsonTokens& tokens, int token, char* buffer, size_t capacity)
{
    if (token < 0 || tokens[token].type != '"')
        return false;
    std::string text;
    if (!unescape(tokens.text(token), text) || text.size() + 1 > capacity)
        return false;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return true;
}

// The value of the object's one member named key, or -1.
int jsonFindKey(const JsonTokens& tokens, int object, const char* key)
{
    if (object < 0 || tokens[object].type != '{')
        return -1;
    int found = -1;
    char name[128];
    // member is always a key and member + 1 its value, so the value's next leads to the following
    // key, over any nested content. Keys are compared after unescaping.
    for (int member = object + 1; member < tokens[object].next; member = tokens[member + 1].next) {
        if (!jsonCopyString(tokens, member, name, sizeof name) || std::strcmp(name, key) != 0)
            continue;
        // A key that occurs twice is treated like a missing one, so neither value is picked
        // silently.
        if (found >= 0)
            return -1;
        found = member + 1;
    }
    return found;
}

// Reads whole decimal numbers from 0 to limit. A minus sign, a fraction or an exponent is valid
// JSON and has passed the tokenizer, but fails here.
bool jsonNumber(const JsonTokens& tokens, int token, uint32_t limit, uint32_t* value)
{
    if (token < 0 || tokens[token].type != '0')
        return false;
    uint64_t number = 0;
    for (const char c : tokens.text(token)) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + uint64_t(c - '0');
        // Testing after each digit keeps number at or below a 32-bit limit before the next
        // multiplication, so the 64-bit sum cannot overflow however many digits follow.
        if (number > limit)
            return false;
    }
    *value = uint32_t(number);
    return true;
}

bool copyKey(const JsonTokens& tokens, int object, const char* key, char* buffer, size_t capacity)
{
    return jsonCopyString(tokens, jsonFindKey(tokens, object, key), buffer, capacity);
}

// False when the key is missing, is not a string, or has a value of more than 31 bytes, as well as
// when no allowed text matches exactly.
bool keyIs(const JsonTokens& tokens, int object, const char* key, std::initializer_list<const char*> allowed)
{
    char value[32];
    if (!copyKey(tokens, object, key, value, sizeof value))
        return false;
    return std::any_of(allowed.begin(), allowed.end(), [&](const char* text) { return std::strcmp(value, text) == 0; });
}

bool numberKey(const JsonTokens& tokens, int object, const char* key, uint32_t limit, uint32_t* value)
{
    return jsonNumber(tokens, jsonFindKey(tokens, object, key), limit, value);
}

// ---- Entries -------------------------------------------------------------------

const MmiEntry* findEntry(const MmiImageReader& reader, const char* name)
{
    for (const MmiEntry& entry : reader.entries) {
        if (std::strcmp(entry.name, name) == 0)
            return &entry;
    }
    return nullptr;
}

// The whole entry, 1 to limit bytes without a zero byte.
bool readTextEntry(const MmiImageReader& reader, const MmiEntry& entry, uint64_t limit, std::string& text)
{
    // The size is tested before the resize, so an entry that claims to be huge is refused without
    // allocating memory for it.
    if (entry.size < 1 || entry.size > limit)
        return false;
    text.resize(size_t(entry.size));
    return readAt(reader.opening.get(), entry.offset, text.data(), text.size())
        && text.find('\0') == std::string::npos;
}

// ---- CUE sheet -----------------------------------------------------------------

bool isBlank(char c)
{
    // The carriage return counts as blank because lines are split at the line feed; this drops the
    // rest of a CR LF ending.
    return c == ' ' || c == '\t' || c == '\r';
}

// The words are views into line, which must outlive them. Quotes have no special meaning here, so
// fileLine takes a quoted name apart by itself.
std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> out;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && isBlank(line[at]))
            ++at;
        const size_t start = at;
        while (at < line.size() && !isBlank(line[at]))
            ++at;
        if (at > start)
            out.push_back(line.substr(start, at - start));
    }
    return out;
}

bool cueNumber(std::string_view text, uint64_t limit, uint64_t* value)
{
    if (text.empty())
        return false;
    uint64_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + uint64_t(c - '0');
        if (number > limit)
            return false;
    }
    *value = number;
    return true;
}

// Turns mm:ss:ff into a count of sectors, 75 to the second: 02:10:37 is (2 * 60 + 10) * 75 + 37 =
// 9787. Seconds end at 59 and frames at 74. A third colon lands in the last part and fails there
// as a non-digit.
bool cueTime(std::string_view text, int64_t* sectors)
{
    const size_t first = text.find(':');
    const size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos)
        return false;
    uint64_t mm = 0, ss = 0, ff = 0;
    if (!cueNumber(text.substr(0, first), 100000, &mm) || !cueNumber(text.substr(first + 1, second - first - 1), 59, &ss)
        || !cueNumber(text.substr(second + 1), 74, &ff))
        return false;
    *sectors = int64_t((mm * 60 + ss) * 75 + ff);
    return true;
}

// Reads one CUE sheet line by line into the medium's track list. FILE must come before the first
// TRACK, and a TRACK before its INDEX lines. Tracks get their end only when the whole sheet has
// been read, since it depends on the next track.
class CueReader {
public:
    CueReader(const MmiImageReader& reader, const char* cueName, MmiMedium& medium)
        : m_reader(reader)
        , m_cueName(cueName)
        , m_medium(medium)
    {
    }

    bool read(const std::string& text, MmiEntry* bin)
    {
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            // The last line may lack a line feed.
            if (end == std::string::npos)
                end = text.size();
            if (!line(std::string_view(text).substr(at, end - at)))
                return false;
            at = end + 1;
        }
        if (!m_bin || m_medium.trackCount == 0)
            return false;
        *bin = *m_bin;
        // Rounds down, so bytes after the last whole sector are not counted: 5000 bytes make 2
        // sectors.
        m_medium.redbookSectors = int64_t(m_bin->size / kMmiSectorSize);
        return finishTracks();
    }

private:
    bool line(std::string_view text)
    {
        size_t start = 0;
        while (start < text.size() && (isBlank(text[start])))
            ++start;
        text.remove_prefix(start);
        const std::vector<std::string_view> fields = words(text);
        if (fields.empty())
            return true;
        const std::string_view command = fields[0];
        if (command.size() > 31)
            return false;
        if (command == "FILE")
            return fileLine(text.substr(4));
        if (command == "TRACK")
            return trackLine(fields);
        if (command == "INDEX")
            return indexLine(fields);
        // These commands are accepted without reading their fields. Any other command, PREGAP for
        // example, fails the sheet.
        for (const char* ignored : {"REM", "TITLE", "PERFORMER", "CATALOG", "ISRC", "FLAGS"}) {
            if (command == ignored)
                return true;
        }
        return false;
    }

    bool fileLine(std::string_view rest)
    {
        // One sheet describes one BIN. All times are compared with that entry's sector count, so a
        // second FILE line is refused.
        if (m_bin)
            return false;
        size_t at = 0;
        while (at < rest.size() && isBlank(rest[at]))
            ++at;
        std::string_view name;
        if (at < rest.size() && rest[at] == '"') {
            const size_t close = rest.find('"', at + 1);
            if (close == std::string_view::npos)
                return false;
            name = rest.substr(at + 1, close - at - 1);
            rest.remove_prefix(close + 1);
        } else {
            const size_t start = at;
            while (at < rest.size() && !isBlank(rest[at]))
                ++at;
            name = rest.substr(start, at - start);
            rest.remove_prefix(at);
        }
        const std::vector<std::string_view> type = words(rest);
        // After the name exactly one word may follow, and it must be BINARY.
        if (name.empty() || name.size() > 1023 || type.size() != 1 || type[0] != "BINARY" || name[0] == '/'
            || name[0] == '\\' || name.find_first_of(":\\") != std::string_view::npos
            || name.find("../") != std::string_view::npos)
            return false;
        const char* slash = std::strrchr(m_cueName, '/');
        // The name is relative to the folder of the CUE entry: disc/a.cue with the name a.bin
        // gives disc/a.bin. The slash itself is kept, and a CUE at the top level adds nothing.
        std::string resolved(m_cueName, slash ? size_t(slash - m_cueName + 1) : 0);
        resolved += name;
        if (resolved.size() > 1023)
            return false;
        m_bin = findEntry(m_reader, resolved.c_str());
        // An entry smaller than one sector is refused, so redbookSectors is at least 1.
        return m_bin && m_bin->size >= kMmiSectorSize;
    }

    bool trackLine(const std::vector<std::string_view>& fields)
    {
        uint64_t number = 0;
        // Numbers must run 1, 2, 3 without gaps. As the number is also at most 99, trackCount is
        // at most 98 here and the write below stays inside the array.
        if (!m_bin || fields.size() != 3 || !cueNumber(fields[1], kMmiMaxTracks, &number)
            || int(number) != m_medium.trackCount + 1 || (fields[2] != "AUDIO" && fields[2] != "MODE1/2352"))
            return false;
        MmiTrack& track = m_medium.tracks[m_medium.trackCount++];
        // Both indexes start at -1 for absent; indexLine uses that to notice a repeated line, and
        // finishTracks to notice a missing INDEX 01.
        track = MmiTrack {int32_t(number), fields[2] == "AUDIO" ? 0 : 1, -1, -1, 0};
        return true;
    }

    bool indexLine(const std::vector<std::string_view>& fields)
    {
        uint64_t number = 0;
        int64_t position = 0;
        // Only INDEX 00 and INDEX 01 are accepted, and they belong to the latest TRACK line.
        if (m_medium.trackCount == 0 || fields.size() != 3 || !cueNumber(fields[1], 1, &number)
            || !cueTime(fields[2], &position))
            return false;
        MmiTrack& track = m_medium.tracks[m_medium.trackCount - 1];
        int64_t& index = number == 0 ? track.index0 : track.index1;
        if (index >= 0)
            return false;
        index = position;
        return true;
    }

    // Sets each track's end and then checks it. Every track must have an INDEX 01, hold at least
    // one sector from there, and end within the BIN.
    bool finishTracks()
    {
        for (int i = 0; i < m_medium.trackCount; ++i) {
            MmiTrack& track = m_medium.tracks[i];
            if (i + 1 < m_medium.trackCount) {
                const MmiTrack& next = m_medium.tracks[i + 1];
                // The stretch from INDEX 00 to INDEX 01 belongs to the later track. If track 2 has
                // them at 8850 and 9000, track 1 ends at 8850. With neither index the end becomes
                // -1 and the check below fails.
                track.end = next.index0 >= 0 ? next.index0 : next.index1;
            } else {
                track.end = m_medium.redbookSectors;
            }
            if (track.index1 < 0 || track.end < 0 || track.end > m_medium.redbookSectors || track.index1 >= track.end
                || (track.index0 >= 0 && track.index1 < track.index0)
                || (i > 0 && track.index1 <= m_medium.tracks[i - 1].index1))
                return false;
        }
        return true;
    }

    const MmiImageReader& m_reader;
    const char* m_cueName;
    MmiMedium& m_medium;
    const MmiEntry* m_bin = nullptr;
};

// ---- Streams -------------------------------------------------------------------

bool readVideoStream(const MmiImageReader& reader, const JsonTokens& tokens, int stream, const MmiEntry& entry,
                     MmiMedium& medium, MmiMediumStreams& streams)
{
    uint8_t header[kQonHeaderSize];
    QonHeader qon;
    if (!keyIs(tokens, stream, "format", {"NTSC-J", "NTSC"})
        || !numberKey(tokens, stream, "framesInLeadInRegion", UINT32_MAX, &medium.framesInLeadInRegion)
        || !numberKey(tokens, stream, "framesInActiveRegion", UINT32_MAX, &medium.framesInActiveRegion)
        || !numberKey(tokens, stream, "framesInLeadOutRegion", UINT32_MAX, &medium.framesInLeadOutRegion)
        || entry.size < kQonHeaderSize || !readAt(reader.opening.get(), entry.offset, header, sizeof header)
        || !qonDecodeHeader(header, sizeof header, &qon))
        return false;
    // Widened to 64 bits so that 8 * frames and frames + 1 cannot wrap.
    const uint64_t frames = qon.frameCount;
    if (uint64_t(qon.frame.width) * qon.frame.height > kMaxPixels || frames > kMaxFrames || qon.value16 > 3
        || entry.size - kQonHeaderSize < 8 * frames || medium.framesInActiveRegion < 1
        || medium.framesInLeadInRegion > frames
        || frames + 1 - medium.framesInLeadInRegion < medium.framesInActiveRegion)
        return false;
    medium.videoWidth = qon.frame.width;
    medium.videoHeight = qon.frame.height;
    medium.videoFrameCount = qon.frameCount;
    medium.videoHeaderValue = qon.value32;
    medium.hasVideo = 1;
    streams.video = entry;
    streams.qon = qon;
    return true;
}

// One sample frame is two channels of two bytes, so the size must divide by 4: 176400 bytes are
// 44100 frames.
bool readAudioStream(const JsonTokens& tokens, int stream, const MmiEntry& entry, MmiMedium& medium,
                     MmiMediumStreams& streams)
{
    uint32_t channels = 0;
    if (!keyIs(tokens, stream, "format", {"s16le"}) || !numberKey(tokens, stream, "channels", UINT32_MAX, &channels)
        || channels != 2 || entry.size % 4 != 0)
        return false;
    medium.audioSampleFrames = entry.size / 4;
    medium.hasAudio = 1;
    streams.audio = entry;
    return true;
}

// Fills the part of the medium that the stream's type selects. The has flags double as a guard, so
// a second stream of the same type fails, as does an unknown type or a file without an entry.
bool readStream(const MmiImageReader& reader, const JsonTokens& tokens, int stream, MmiMedium& medium,
                MmiMediumStreams& streams)
{
    char type[32];
    char file[1024];
    if (!copyKey(tokens, stream, "type", type, sizeof type) || !copyKey(tokens, stream, "file", file, sizeof file))
        return false;
    const MmiEntry* entry = findEntry(reader, file);
    if (!entry)
        return false;
    if (std::strcmp(type, "RawVideo") == 0)
        return !medium.hasVideo && readVideoStream(reader, tokens, stream, *entry, medium, streams);
    if (std::strcmp(type, "RawAudio") == 0)
        return !medium.hasAudio && readAudioStream(tokens, stream, *entry, medium, streams);
    if (std::strcmp(type, "Redbook") == 0) {
        std::string text;
        if (medium.hasRedbook || !readTextEntry(reader, *entry, kMaxCueSize, text))
            return false;
        if (!CueReader(reader, entry->name, medium).read(text, &streams.bin))
            return false;
        // Set only after the sheet has been read in full, so the flag implies a checked track list
        // and a BIN entry.
        medium.hasRedbook = 1;
        return true;
    }
    return false;
}

bool readMedium(const MmiImageReader& reader, const JsonTokens& tokens, int object, MmiMedium& medium,
                MmiMediumStreams& streams)
{
    if (!copyKey(tokens, object, "name", medium.name, sizeof medium.name) || !keyIs(tokens, object, "type", {"LD"})
        || !keyIs(tokens, object, "format", {"NTSC-CAV", "NTSC-CLV"})
        || !copyKey(tokens, object, "format", medium.format, sizeof medium.format)
        || !numberKey(tokens, object, "sequenceNo", kMaxSigned, &medium.sequenceNo)
        || !numberKey(tokens, object, "volumeNo", kMaxSigned, &medium.volumeNo)
        || !numberKey(tokens, object, "sideNo", kMaxSigned, &medium.sideNo))
        return false;
    const int list = jsonFindKey(tokens, object, "streams");
    // jsonFindKey's -1 must be caught before it is used as an index.
    if (list < 0 || tokens[list].type != '[')
        return false;
    for (int stream = list + 1; stream < tokens[list].next; stream = tokens[stream].next) {
        if (tokens[stream].type != '{' || !readStream(reader, tokens, stream, medium, streams))
            return false;
    }
    // Video and Redbook are both required; separate raw audio is optional.
    return medium.hasVideo && medium.hasRedbook;
}

// Token 0 is the root object. All four texts must be present and fit their buffers.
bool readMetadata(const JsonTokens& tokens, MmiMetadata& metadata)
{
    return copyKey(tokens, 0, "name", metadata.name, sizeof metadata.name)
        && copyKey(tokens, 0, "system", metadata.system, sizeof metadata.system)
        && keyIs(tokens, 0, "system", {"MegaLD", "LDROM2"})
        && copyKey(tokens, 0, "regionCode", metadata.regionCode, sizeof metadata.regionCode)
        && copyKey(tokens, 0, "catalogId", metadata.catalogId, sizeof metadata.catalogId);
}

// Sorts positions first, then moves media and streams by the same order, because index i must mean
// the same disc side in both arrays. The copies go through heap buffers, so no record is
// overwritten before it has been read.
void sortMedia(MmiImageReader& reader)
{
    int order[kMmiMaxMedia];
    for (int i = 0; i < reader.mediumCount; ++i)
        order[i] = i;
    std::stable_sort(order, order + reader.mediumCount,
                     [&](int a, int b) { return reader.media[a].sequenceNo < reader.media[b].sequenceNo; });
    auto media = std::make_unique<MmiMedium[]>(size_t(reader.mediumCount));
    auto streams = std::make_unique<MmiMediumStreams[]>(size_t(reader.mediumCount));
    for (int i = 0; i < reader.mediumCount; ++i) {
        media[size_t(i)] = reader.media[order[i]];
        streams[size_t(i)] = reader.streams[order[i]];
    }
    for (int i = 0; i < reader.mediumCount; ++i) {
        reader.media[i] = media[size_t(i)];
        reader.streams[i] = streams[size_t(i)];
    }
}

} // namespace

bool mmiParseMediaInfo(MmiImageReader& reader)
{
    const MmiEntry* info = findEntry(reader, "MediaInfo.json");
    // The tokens only view this string, so it has to live until the last token has been read.
    std::string text;
    if (!info || !readTextEntry(reader, *info, kMaxMediaInfoSize, text))
        return false;
    JsonTokens tokens(text);
    if (!tokens.parse() || !readMetadata(tokens, reader.metadata))
        return false;
    const int media = jsonFindKey(tokens, 0, "media");
    if (media < 0 || tokens[media].type != '[')
        return false;
    for (int object = media + 1; object < tokens[media].next; object = tokens[object].next) {
        // The count is tested before it grows, so a seventeenth medium fails instead of writing
        // past the arrays.
        if (reader.mediumCount == kMmiMaxMedia || tokens[object].type != '{')
            return false;
        const int index = reader.mediumCount++;
        if (!readMedium(reader, tokens, object, reader.media[index], reader.streams[index]))
            return false;
    }
    if (reader.mediumCount == 0)
        return false;
    sortMedia(reader);
    for (int i = 1; i < reader.mediumCount; ++i) {
        // After the sort, equal numbers are neighbours, so one pass finds any duplicate.
        if (reader.media[i].sequenceNo == reader.media[i - 1].sequenceNo)
            return false;
    }
    return true;
}
