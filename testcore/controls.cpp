/*
 * Parses a settings string such as "tall=1;lag_every=4@3" into one slot per control key, and
 * answers queries about which controls are in force. A table gives each key its syntax; the value
 * parsers fill the text, number and real fields of a ControlValue. Nothing is stored until the
 * whole string has parsed. Afterwards a control counts as active depending on its remaining uses
 * and on the frame last given to setFrame, so that frame has to be kept current for controls armed
 * at a frame.
 */
#include "testcore/controls.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vcstandin {

namespace {

// The syntax decides which fields of ControlValue are filled: Real writes real[0], Text leaves the
// numbers at zero, and the integer forms and Flag write number[0].
enum class Syntax {
    Flag,      // 0 | 1
    Unsigned,  // decimal or 0x-hex
    Signed,    // decimal
    Hex,       // hex digits, optional 0x
    Real,      // finite number
    Text,      // anything
    Choice,    // one of the listed words
    Custom,    // parsed by parseCustom
};

// The choices string is read only for Choice rules, which must therefore have one; the other rules
// leave it null. A repeatable key collects its values in items instead of replacing the earlier
// one.
struct KeyRule {
    const char* name;
    Syntax syntax;
    const char* choices; // "a|b|c" for Choice
    bool repeatable;
};

// A row's position is its ControlKey value, so a new key must go at the same place here and in the
// enum. The assert after the table catches a missing row but not two rows in the wrong order.
const KeyRule kKeys[] = {
    {"api_version", Syntax::Unsigned, nullptr, false},
    {"state_abi", Syntax::Text, nullptr, false},
    {"recording_abi", Syntax::Text, nullptr, false},
    {"network_state_abi", Syntax::Text, nullptr, false},
    {"features_clear", Syntax::Unsigned, nullptr, false},
    {"omit_option", Syntax::Text, nullptr, true},
    {"option_values", Syntax::Custom, nullptr, true},
    {"refuse_load", Syntax::Flag, nullptr, false},
    {"av_invalid", Syntax::Choice, "width0|width4097|height0|aspectnan|aspect10.5|fps0|fps241|rate7999", false},
    {"av_aspect", Syntax::Real, nullptr, false},
    {"peer_fps_delta", Syntax::Real, nullptr, false},
    {"peer_system_hw", Syntax::Signed, nullptr, false},
    {"set_geometry_at", Syntax::Custom, nullptr, false},
    {"set_av_at", Syntax::Custom, nullptr, false},
    {"message_at", Syntax::Custom, nullptr, false},
    {"message_on_load", Syntax::Flag, nullptr, false},
    {"vfs_version", Syntax::Unsigned, nullptr, false},
    {"vanish_file", Syntax::Text, nullptr, false},
    {"pixel_format", Syntax::Choice, "none|0|1|2|3", false},
    {"memory_maps", Syntax::Custom, nullptr, false},
    {"game_info_ext", Syntax::Choice, "skip", false},
    {"content_digest", Syntax::Flag, nullptr, false},
    {"dupe_every", Syntax::Unsigned, nullptr, false},
    {"hw_frame_every", Syntax::Unsigned, nullptr, false},
    {"skip_video", Syntax::Flag, nullptr, false},
    {"bad_width", Syntax::Unsigned, nullptr, false},
    {"bad_height", Syntax::Unsigned, nullptr, false},
    {"short_pitch", Syntax::Flag, nullptr, false},
    {"pitch_pad", Syntax::Unsigned, nullptr, false},
    {"native_size", Syntax::Custom, nullptr, false},
    {"ntsc_diff", Syntax::Unsigned, nullptr, false},
    {"sprite_hint", Syntax::Choice, "null|badsize|badpitch", false},
    {"tall", Syntax::Flag, nullptr, false},
    {"recording_video_refuse", Syntax::Flag, nullptr, false},
    {"recording_frame", Syntax::Choice, "fail|width4097|shortpitch|format3|null", false},
    {"video_kind", Syntax::Choice, "1|2|3|4", false},
    {"firecore_6bpp", Syntax::Flag, nullptr, false},
    {"sprite_list_cycle", Syntax::Flag, nullptr, false},
    {"test_pattern", Syntax::Flag, nullptr, false},
    {"audio_single", Syntax::Flag, nullptr, false},
    {"audio_oversize", Syntax::Flag, nullptr, false},
    {"audio_overflow", Syntax::Flag, nullptr, false},
    {"audio_silent", Syntax::Flag, nullptr, false},
    {"controllers_refuse", Syntax::Flag, nullptr, false},
    {"multitap_refuse", Syntax::Flag, nullptr, false},
    {"input_map", Syntax::Hex, nullptr, false},
    {"lag_every", Syntax::Unsigned, nullptr, false},
    {"pico_page_force", Syntax::Unsigned, nullptr, false},
    {"serialize_refuse", Syntax::Flag, nullptr, false},
    {"serialize_leaves_tail", Syntax::Unsigned, nullptr, false},
    {"unserialize_refuse", Syntax::Flag, nullptr, false},
    {"state_padding", Syntax::Unsigned, nullptr, false},
    {"state_size_toggle_every", Syntax::Unsigned, nullptr, false},
    {"move_memory", Syntax::Choice, "sram|rtc|ram|sram-lost", false},
    {"memory_null", Syntax::Choice, "sram|rtc", false},
    {"sram_size", Syntax::Unsigned, nullptr, false},
    {"rtc_size", Syntax::Unsigned, nullptr, false},
    {"irata", Syntax::Flag, nullptr, false},
    {"bram_path", Syntax::Choice, "outside|upper|none", false},
    {"bram_raw", Syntax::Choice, "absent|empty|null|max|over", false},
    {"paprium_cd", Syntax::Flag, nullptr, false},
    {"link_latch_value", Syntax::Unsigned, nullptr, false},
    {"link_audio_size", Syntax::Unsigned, nullptr, false},
    {"link_audio_fail", Syntax::Choice, "save|load", false},
    {"gg_link_fail", Syntax::Choice, "save|load", false},
    {"gg_link_state_size", Syntax::Unsigned, nullptr, false},
    {"link_log", Syntax::Flag, nullptr, false},
    {"disk_refuse", Syntax::Choice, "0|1|open|close|set_index|replace|add", false},
    {"disk_images_zero", Syntax::Flag, nullptr, false},
    {"no_disk_control", Syntax::Flag, nullptr, false},
    {"megald_sides", Syntax::Unsigned, nullptr, false},
    {"megald_side_wrong", Syntax::Flag, nullptr, false},
    {"megald_select_fail", Syntax::Flag, nullptr, false},
    {"throw_in_run", Syntax::Custom, nullptr, false},
    {"checksum_answer", Syntax::Signed, nullptr, false},
    {"debug_caps", Syntax::Custom, nullptr, false},
    {"debug_connect_refuse", Syntax::Flag, nullptr, false},
    {"targets_empty", Syntax::Flag, nullptr, false},
    {"debug_state_odd", Syntax::Choice, "count:40|echo", false},
    {"inspect_domains", Syntax::Unsigned, nullptr, false},
    {"inspect_write_refuse", Syntax::Flag, nullptr, false},
    {"inspect_read_over", Syntax::Unsigned, nullptr, false},
    {"inspect_write_short", Syntax::Flag, nullptr, false},
    {"inspect_version", Syntax::Unsigned, nullptr, false},
    {"inspect_fields", Syntax::Unsigned, nullptr, false},
    {"inspect_read_short", Syntax::Flag, nullptr, false},
    {"inspect_writable", Syntax::Choice, "none", false},
    {"inspect_digits", Syntax::Unsigned, nullptr, false},
    {"recent_bad", Syntax::Choice, "count:200|head:300", false},
    {"trace_caps", Syntax::Unsigned, nullptr, false},
    {"trace_bind_refuse", Syntax::Flag, nullptr, false},
    {"coverage_bind_refuse", Syntax::Flag, nullptr, false},
    {"coverage_sources", Syntax::Choice, "0|65", false},
    {"coverage_bad_source", Syntax::Choice, "id0|id64|size0|duplicate", false},
    {"coverage_huge", Syntax::Flag, nullptr, false},
    {"coverage_resize_after_load", Syntax::Flag, nullptr, false},
    {"frame_digest", Syntax::Flag, nullptr, false},
};
static_assert(sizeof(kKeys) / sizeof(kKeys[0]) == static_cast<size_t>(ControlKey::Count));

// The match is exact and case-sensitive. The result doubles as the ControlKey value and as the
// index into the stored values; -1 means an unknown name.
int keyIndex(const std::string& name)
{
    for (size_t i = 0; i < sizeof(kKeys) / sizeof(kKeys[0]); ++i) {
        if (name == kKeys[i].name)
            return int(i);
    }
    return -1;
}

// Empty pieces are kept, so "a||b" gives three parts and an empty text gives one empty part. The
// result therefore has at least one element, which lets parseCustom read parts[0] without a check.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// Digits are checked by hand because strtoull alone would accept leading blanks, a sign and
// trailing text. The base is never guessed from a leading zero: "010" is ten, and "0x1F" is 31. A
// bare "0x" is too short to count as a prefix and fails on the 'x'.
bool parseUnsigned(const std::string& text, int64_t& out)
{
    if (text.empty())
        return false;
    const char* begin = text.c_str();
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        begin += 2;
        base = 16;
    }
    for (const char* p = begin; *p; ++p) {
        if (base == 10 ? !std::isdigit(static_cast<unsigned char>(*p)) : !std::isxdigit(static_cast<unsigned char>(*p)))
            return false;
    }
    if (!*begin)
        return false;
    out = static_cast<int64_t>(std::strtoull(begin, nullptr, base));
    return true;
}

// One minus is removed and the rest goes through parseUnsigned, so "-0x10" gives -16, while "--1"
// and "+1" are refused.
bool parseSigned(const std::string& text, int64_t& out)
{
    if (text.empty())
        return false;
    const bool negative = text[0] == '-';
    int64_t magnitude = 0;
    if (!parseUnsigned(negative ? text.substr(1) : text, magnitude))
        return false;
    out = negative ? -magnitude : magnitude;
    return true;
}

// Unlike parseUnsigned, the text is hex even without a prefix, so "10" gives 16. Sixteen digits
// are the most that fit in 64 bits; a value with the top bit set is stored as a negative number
// with the same bits.
bool parseHex(const std::string& text, int64_t& out)
{
    std::string digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits = digits.substr(2);
    if (digits.empty() || digits.size() > 16)
        return false;
    for (char c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    out = static_cast<int64_t>(std::strtoull(digits.c_str(), nullptr, 16));
    return true;
}

bool parseReal(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // The end check refuses trailing text such as "1.5x". The finite check refuses "inf" and
    // "nan", which strtod accepts, and also "1e999", which overflows to infinity.
    return end && *end == '\0' && std::isfinite(out);
}

// Reals that may be out of range or not finite, as out-of-range tests need.
bool parseAnyReal(const std::string& text, double& out)
{
    if (text == "nan") {
        out = std::nan("");
        return true;
    }
    if (text.empty())
        return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // Only full consumption is required, so "inf" passes here though parseReal refuses it.
    return end && *end == '\0';
}

// Whole words are compared rather than searching the list as one string, so "fps2" does not match
// "fps241".
bool isChoice(const char* choices, const std::string& text)
{
    for (const std::string& choice : split(choices, '|')) {
        if (choice == text)
            return true;
    }
    return false;
}

bool parseCustom(ControlKey key, const std::string& text, ControlValue& out)
{
    const std::vector<std::string> parts = split(text, ':');
    switch (key) {
    // Something must follow the first colon: "speed:" is refused because its size of 6 is not
    // above 5 + 1. No numbers are extracted; the pair stays in the text.
    case ControlKey::OptionValues:
        // key:v1|v2
        return parts.size() >= 2 && !parts[0].empty() && text.size() > parts[0].size() + 1;
    // "60:320:224:1.5" gives the numbers 60, 320 and 224 and the real 1.5.
    case ControlKey::SetGeometryAt:
        return parts.size() == 4 && parseUnsigned(parts[0], out.number[0]) && parseUnsigned(parts[1], out.number[1])
            && parseUnsigned(parts[2], out.number[2]) && parseAnyReal(parts[3], out.real[0]);
    case ControlKey::SetAvAt:
        return parts.size() == 3 && parseUnsigned(parts[0], out.number[0]) && parseAnyReal(parts[1], out.real[0])
            && parseAnyReal(parts[2], out.real[1]);
    // Only the part before the first colon is parsed, and more than two parts are allowed, so the
    // message may itself contain colons.
    case ControlKey::MessageAt:
        return parts.size() >= 2 && parseUnsigned(parts[0], out.number[0]);
    // "none" leaves number[0] at zero, just as "count:0" does, so only the text tells the two
    // apart.
    case ControlKey::MemoryMaps:
        if (text == "none")
            return true;
        return parts.size() == 2 && parts[0] == "count" && parseUnsigned(parts[1], out.number[0]);
    case ControlKey::NativeSize:
        if (text == "fail")
            return true;
        return parts.size() == 2 && parseUnsigned(parts[0], out.number[0]) && parseUnsigned(parts[1], out.number[1]);
    // The second number is optional and -1 marks it as absent: "120" gives 120 and -1, "120:3"
    // gives 120 and 3.
    case ControlKey::ThrowInRun:
        if (parts.size() == 1)
            return parseUnsigned(parts[0], out.number[0]) && ((out.number[1] = -1), true);
        return parts.size() == 2 && parseUnsigned(parts[0], out.number[0]) && parseUnsigned(parts[1], out.number[1]);
    case ControlKey::DebugCaps:
        return parts.size() == 2 && parseUnsigned(parts[0], out.number[0]) && parseUnsigned(parts[1], out.number[1]);
    default:
        return false;
    }
}

// The text is stored whatever the syntax, since textIs and the repeatable keys work from it. A
// refused value may leave the output partly filled; apply then discards it.
bool parseValue(ControlKey key, const std::string& text, ControlValue& out)
{
    const KeyRule& rule = kKeys[static_cast<int>(key)];
    out.text = text;
    switch (rule.syntax) {
    case Syntax::Flag:
        out.number[0] = text == "1" ? 1 : 0;
        return text == "0" || text == "1";
    case Syntax::Unsigned:
        return parseUnsigned(text, out.number[0]);
    case Syntax::Signed:
        return parseSigned(text, out.number[0]);
    case Syntax::Hex:
        return parseHex(text, out.number[0]);
    case Syntax::Real:
        return parseReal(text, out.real[0]);
    case Syntax::Text:
        return true;
    case Syntax::Choice:
        if (!isChoice(rule.choices, text))
            return false;
        // The result is ignored on purpose. Numeric choices such as "65" also become available
        // through number(), while words such as "skip" leave number[0] at zero, which makes take()
        // answer false for them.
        parseUnsigned(text, out.number[0]);
        return true;
    case Syntax::Custom:
        return parseCustom(key, text, out);
    }
    return false;
}

// Splits a trailing "@N" or "@frame=F" off the value.
bool splitSuffix(std::string& text, ControlValue& out)
{
    // Only the last suffix is removed. "1@2@frame=60" becomes "1@2" armed at frame 60, and a Flag
    // key then refuses that text, so a use count and a frame cannot be combined.
    const size_t at = text.rfind('@');
    if (at == std::string::npos)
        return true;
    const std::string suffix = text.substr(at + 1);
    int64_t number = 0;
    if (suffix.rfind("frame=", 0) == 0) {
        // Once "frame=" is present, a bad number refuses the setting, whereas other unparsable
        // text after '@' is taken as part of the value.
        if (!parseUnsigned(suffix.substr(6), number))
            return false;
        out.armFrame = static_cast<uint64_t>(number);
    } else if (parseUnsigned(suffix, number)) {
        // "1@3" leaves the text "1" with three uses. With "@0" the control is stored but never
        // becomes active.
        out.remaining = number;
    } else {
        return true; // an '@' inside the value itself
    }
    text.erase(at);
    return true;
}

} // namespace

int Controls::apply(const char* settings)
{
    if (!settings)
        return -1;
    struct Parsed {
        int index;
        ControlValue value;
    };
    // Results are gathered here first, so an early return of -1 leaves the stored controls
    // untouched.
    std::vector<Parsed> parsed;
    bool resetFirst = false;
    for (const std::string& part : split(settings, ';')) {
        // Skipping empty parts allows a trailing or doubled semicolon.
        if (part.empty())
            continue;
        // The reset is only noted here and runs before the new values are stored, wherever it
        // stands: "tall=1;reset" still ends with tall set.
        if (part == "reset") {
            resetFirst = true;
            continue;
        }
        // The first '=' ends the key, so a value may contain further ones. It cannot contain ';',
        // which has already split the string.
        const size_t equals = part.find('=');
        if (equals == std::string::npos)
            return -1;
        const int index = keyIndex(part.substr(0, equals));
        if (index < 0)
            return -1;
        Parsed entry {index, {}};
        std::string text = part.substr(equals + 1);
        // The suffix must come off before the value is parsed, otherwise "1@3" would fail as a
        // Flag.
        if (!splitSuffix(text, entry.value) || !parseValue(static_cast<ControlKey>(index), text, entry.value))
            return -1;
        entry.value.set = true;
        parsed.push_back(std::move(entry));
    }
    if (resetFirst)
        reset();
    for (Parsed& entry : parsed) {
        ControlValue& slot = m_values[entry.index];
        if (kKeys[entry.index].repeatable) {
            // The old items are saved before the slot is overwritten. After
            // "omit_option=a;omit_option=b" the items are a and b, while the text, use count and
            // arming frame are those of the last setting.
            std::vector<std::string> items = slot.set ? slot.items : std::vector<std::string>();
            items.push_back(entry.value.text);
            slot = std::move(entry.value);
            slot.items = std::move(items);
        } else {
            slot = std::move(entry.value);
        }
    }
    // A reset adds one however often it is listed, and each setting of a repeated key counts
    // separately.
    return int(parsed.size()) + (resetFirst ? 1 : 0);
}

// The frame number is kept, so controls set afterwards are still judged against the current frame.
void Controls::reset()
{
    for (ControlValue& value : m_values)
        value = ControlValue {};
}

bool Controls::active(ControlKey key) const
{
    const ControlValue& v = value(key);
    // The default of -1 uses passes the test as unlimited, and the default arming frame of 0
    // passes at once. A control armed at frame 60 is active from 60 onwards, not in that frame
    // alone.
    return v.set && v.remaining != 0 && m_frame >= v.armFrame;
}

bool Controls::take(ControlKey key)
{
    // The value is tested before consuming, so a control whose number is zero keeps its uses.
    if (!active(key) || value(key).number[0] == 0)
        return false;
    consume(key);
    return true;
}

// Calls made before the arming frame do not use anything up, and unlimited controls are left
// alone.
void Controls::consume(ControlKey key)
{
    ControlValue& v = m_values[static_cast<int>(key)];
    if (!active(key) || v.remaining < 0)
        return;
    // With "1@2" the first call leaves one use and the second erases the whole slot, including
    // text and items. A caller that needs the value must read it before consuming the last use.
    if (--v.remaining == 0)
        v = ControlValue {};
}

// The fallback applies only while the control is inactive. An active control without a parsed
// integer gives 0, not the fallback.
int64_t Controls::number(ControlKey key, int64_t fallback) const
{
    return active(key) ? value(key).number[0] : fallback;
}

// The comparison is against the text without its suffix, and it uses nothing up.
bool Controls::textIs(ControlKey key, const char* text) const
{
    return active(key) && value(key).text == text;
}

const char* Controls::keyName(ControlKey key)
{
    return kKeys[static_cast<int>(key)].name;
}

} // namespace vcstandin
