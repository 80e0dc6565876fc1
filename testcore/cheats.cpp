/*
 * Turns RAM cheat codes into a byte or word write with an offset into RAM, and keeps the codes in
 * a list keyed by the host's index. A code that matches neither layout, or lies outside RAM, is
 * still stored, with a write of kind None. The list can be printed as text, one entry after
 * another in stored order.
 */
#include "testcore/cheats.h"

#include <cctype>
#include <cstdio>

namespace vcstandin {

namespace {

bool hexField(const std::string& text, size_t from, size_t length, uint32_t& out)
{
    // Checking the range first lets callers pass fixed positions without testing the length
    // themselves. On failure the output may already hold some digits, so it counts only when true
    // is returned.
    if (from + length > text.size())
        return false;
    out = 0;
    for (size_t i = from; i < from + length; ++i) {
        const char c = text[i];
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        out = out << 4 | uint32_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10);
    }
    return true;
}

// "AAAAAA:DDDD" with AAAAAA in FF0000–FFFFFF.
CheatWrite decode68000(const std::string& code)
{
    uint32_t address = 0, data = 0;
    if (code.size() != 11 || code[6] != ':' || !hexField(code, 0, 6, address) || !hexField(code, 7, 4, data))
        return {};
    if (address < 0xFF0000)
        return {};
    // The value picks the width: "FFFE13:0005" becomes a byte write at 0xFE13, while "FFFE13:1234"
    // becomes a word write at 0xFE12, because the mask clears the low address bit.
    if (data <= 0xFF)
        return {CheatWrite::Kind::Byte, address & 0xFFFF, uint16_t(data)};
    return {CheatWrite::Kind::Word, address & 0xFFFE, uint16_t(data)};
}

// "AAAA:DD" or "RRAAAA:DD" with AAAA in C000–FFFF (E000–FFFF mirrors).
CheatWrite decode8bit(const std::string& code)
{
    uint32_t address = 0, data = 0;
    size_t addressStart = 0;
    if (code.size() == 7 && code[4] == ':')
        addressStart = 0;
    else if (code.size() == 9 && code[6] == ':' && hexField(code, 0, 2, data))
        addressStart = 2;
    else
        return {};
    if (!hexField(code, addressStart, 4, address) || !hexField(code, addressStart + 5, 2, data))
        return {};
    if (address < 0xC000)
        return {};
    // The mask folds the mirror onto the same 8 KB: C005 and E005 both give offset 0x0005.
    return {CheatWrite::Kind::Byte, address & 0x1FFF, uint16_t(data)};
}

} // namespace

CheatWrite CheatList::decode(const std::string& code, bool megaDriveRam)
{
    return megaDriveRam ? decode68000(code) : decode8bit(code);
}

void CheatList::set(unsigned index, bool enabled, const char* code, bool megaDriveRam)
{
    Entry entry {index, enabled, code ? code : "", {}};
    entry.write = decode(entry.code, megaDriveRam);
    // A known index is replaced in place, so it keeps its position in the list and an index never
    // appears twice.
    for (Entry& existing : m_codes) {
        if (existing.index == index) {
            existing = entry;
            return;
        }
    }
    m_codes.push_back(entry);
}

std::string CheatList::describe() const
{
    std::string text;
    for (const Entry& entry : m_codes) {
        char line[160];
        const char* state = entry.enabled ? "" : " (disabled)";
        switch (entry.write.kind) {
        case CheatWrite::Kind::Byte:
            std::snprintf(line, sizeof line, "%u %s -> byte 0x%04X = 0x%02X%s\n", entry.index, entry.code.c_str(),
                          entry.write.offset, entry.write.value, state);
            break;
        case CheatWrite::Kind::Word:
            std::snprintf(line, sizeof line, "%u %s -> word 0x%04X = 0x%04X%s\n", entry.index, entry.code.c_str(),
                          entry.write.offset, entry.write.value, state);
            break;
        case CheatWrite::Kind::None:
            std::snprintf(line, sizeof line, "%u %s -> none%s\n", entry.index, entry.code.c_str(), state);
            break;
        }
        text += line;
    }
    return text;
}

} // namespace vcstandin
