/*
 * Writes and reads back the quoted text that the plan and the journal are made of. Reading moves
 * one cursor forward and never back, so fields must be read in the order they were written. A
 * failed read may leave the cursor inside the bad input, so a reader is of no further use after
 * false.
 */
#include "update/core/quoted_text.h"

namespace vc::update {

namespace {

bool isWhitespace(char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}

} // namespace

// A line feed in the text is copied unescaped; readItem finds the end of an item by its closing
// quote, not by the line end.
std::string quotedText(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (const char byte : text) {
        if (byte == '"' || byte == '\\')
            out.push_back('\\');
        out.push_back(byte);
    }
    out.push_back('"');
    return out;
}

void writeQuotedList(std::string& out, const std::vector<std::string>& items)
{
    out += std::to_string(items.size());
    out.push_back('\n');
    for (const std::string& item : items) {
        out += quotedText(item);
        out.push_back('\n');
    }
}

void QuotedTextReader::skipWhitespace()
{
    while (m_at < m_text.size() && isWhitespace(m_text[m_at]))
        ++m_at;
}

bool QuotedTextReader::atEnd()
{
    skipWhitespace();
    return m_at == m_text.size();
}

bool QuotedTextReader::readWord(std::string& word)
{
    skipWhitespace();
    const std::size_t start = m_at;
    while (m_at < m_text.size() && !isWhitespace(m_text[m_at]))
        ++m_at;
    word.assign(m_text.substr(start, m_at - start));
    return m_at > start;
}

bool QuotedTextReader::readUnsigned(std::uint64_t& value)
{
    skipWhitespace();
    std::uint64_t result = 0;
    const std::size_t start = m_at;
    while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
        const std::uint64_t digit = std::uint64_t(m_text[m_at] - '0');
        // Tested before multiplying, since unsigned overflow would wrap silently:
        // 1844674407370955161 still takes a final 5, which gives UINT64_MAX, but not a 6.
        if (result > (UINT64_MAX - digit) / 10)
            return false;
        result = result * 10 + digit;
        ++m_at;
    }
    // A number must end at whitespace or at the end of the text, so "12x" fails instead of giving
    // 12. The caller's value is written on success alone.
    if (m_at == start || (m_at < m_text.size() && !isWhitespace(m_text[m_at])))
        return false;
    value = result;
    return true;
}

bool QuotedTextReader::readItem(std::string& item)
{
    skipWhitespace();
    if (m_at >= m_text.size())
        return false;
    if (m_text[m_at] != '"')
        return readWord(item) && item.size() <= kItemLimit;
    item.clear();
    ++m_at;
    while (m_at < m_text.size()) {
        char byte = m_text[m_at++];
        if (byte == '"')
            return true;
        // The byte after a backslash is taken literally, so an escaped quote does not end the
        // item.
        if (byte == '\\') {
            if (m_at >= m_text.size())
                return false;
            byte = m_text[m_at++];
        }
        if (item.size() == kItemLimit)
            return false;
        item.push_back(byte);
    }
    return false;
}

// Items read before a failure stay in the list, and earlier contents are kept, so a caller that
// wants a fresh list clears it first.
bool QuotedTextReader::readQuotedList(std::vector<std::string>& items, std::size_t maximum)
{
    std::uint64_t count = 0;
    if (!readUnsigned(count) || count > maximum)
        return false;
    std::string item;
    for (std::uint64_t k = 0; k < count; ++k) {
        if (!readItem(item))
            return false;
        items.push_back(item);
    }
    return true;
}

} // namespace vc::update
