#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The quoted form of the plan and the journal: a double quote, the bytes with
// every '"' and '\' preceded by '\', a double quote.
namespace vc::update {

std::string quotedText(std::string_view text);

// Appends the count line and one quoted line per item.
void writeQuotedList(std::string& out, const std::vector<std::string>& items);

// A cursor over whitespace-separated words, decimal numbers and quoted
// items; every read skips leading whitespace first.
class QuotedTextReader {
public:
    static constexpr std::size_t kItemLimit = 8192;

    explicit QuotedTextReader(std::string_view text)
        : m_text(text)
    {
    }

    bool readWord(std::string& word);
    bool readUnsigned(std::uint64_t& value);
    // A quoted item, or one word when it does not start with '"'; at most
    // kItemLimit bytes after unquoting.
    bool readItem(std::string& item);
    // A count of at most maximum, then that many items appended to items.
    bool readQuotedList(std::vector<std::string>& items, std::size_t maximum);
    bool atEnd();

private:
    void skipWhitespace();

    std::string_view m_text;
    std::size_t m_at = 0;
};

} // namespace vc::update
