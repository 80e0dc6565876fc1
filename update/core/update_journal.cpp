/*
 * Writes the installation journal line by line and turns its bytes back into entries after a
 * crash. Both directions share the prefixes below and the quoted form, so a change to one side
 * must be made to the other. JournalWriter returns true for a line once fdatasync has succeeded,
 * and the caller makes the announced change after that. Parsing cuts off a torn last line, looks
 * for an ending line, and reads the single entries if there is none.
 */
#include "update/core/update_journal.h"

#include "update/core/quoted_text.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace vc::update {

namespace {

// The trailing space belongs to the prefix: the quoted path must follow it directly.
constexpr std::string_view kBackup = "backup ";
constexpr std::string_view kInstall = "install ";
constexpr std::string_view kFolder = "folder ";

// Atomic, as writers on different threads may add to it; failed syncs are counted too.
std::atomic<std::uint64_t> g_syncNanoseconds{0};

bool syncData(int descriptor)
{
    const auto start = std::chrono::steady_clock::now();
    const bool synced = ::fdatasync(descriptor) == 0;
    g_syncNanoseconds += std::uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    return synced;
}

// The opening quote is demanded here because readItem would also accept a bare word. atEnd refuses
// further words after the path; trailing whitespace passes.
bool parsePathLine(std::string_view line, std::string_view prefix, std::string& path)
{
    if (!line.starts_with(prefix))
        return false;
    const std::string_view rest = line.substr(prefix.size());
    QuotedTextReader reader(rest);
    return !rest.empty() && rest.front() == '"' && reader.readItem(path) && reader.atEnd();
}

bool parseLine(std::string_view line, JournalEntry& entry)
{
    entry.path.clear();
    if (line == "complete") {
        entry.kind = JournalEntry::Kind::Complete;
        return true;
    }
    if (line == "rolled-back") {
        entry.kind = JournalEntry::Kind::RolledBack;
        return true;
    }
    const std::pair<std::string_view, JournalEntry::Kind> kinds[] = {
        {kBackup, JournalEntry::Kind::Backup},
        {kInstall, JournalEntry::Kind::Install},
        {kFolder, JournalEntry::Kind::Folder},
    };
    for (const auto& [prefix, kind] : kinds) {
        if (parsePathLine(line, prefix, entry.path)) {
            entry.kind = kind;
            return true;
        }
    }
    return false;
}

// The ending kinds come back as whole lines without a trailing space, which is why appendEntry
// adds a path to the other three alone.
std::string_view prefixOf(JournalEntry::Kind kind)
{
    switch (kind) {
    case JournalEntry::Kind::Backup:
        return kBackup;
    case JournalEntry::Kind::Install:
        return kInstall;
    case JournalEntry::Kind::Folder:
        return kFolder;
    case JournalEntry::Kind::Complete:
        return "complete";
    case JournalEntry::Kind::RolledBack:
        break;
    }
    return "rolled-back";
}

// The last line of text that ends in text's final line feed, without it.
std::string_view lastWholeLine(std::string_view text)
{
    if (text.empty())
        return {};
    // The search for the previous line feed starts before the final one. For "a\nb\n" end is 3,
    // the previous line feed is at 1, and the result is "b". For a lone line feed end is 0, where
    // end - 1 would wrap, so that case is handled apart.
    const std::size_t end = text.size() - 1;
    const std::size_t previousEnd = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
    const std::size_t start = previousEnd == std::string_view::npos ? 0 : previousEnd + 1;
    return text.substr(start, end - start);
}

} // namespace

std::uint64_t journalSyncNanoseconds()
{
    return g_syncNanoseconds;
}

UpdateJournalText parseUpdateJournal(std::string_view text)
{
    UpdateJournalText journal;
    // Without a line feed rfind gives npos, and npos + 1 is 0, so the text becomes empty. Such a
    // journal counts as Interrupted with no entries.
    text = text.substr(0, text.rfind('\n') + 1);
    const std::string_view lastLine = lastWholeLine(text);
    // Tested before the lines are parsed, so an unreadable earlier line does not matter once the
    // installation has ended.
    if (lastLine == "complete" || lastLine == "rolled-back") {
        journal.state = UpdateJournalText::State::Finished;
        return journal;
    }
    // The text now ends in a line feed, so find succeeds for each line. An empty line is no
    // journal line and makes the journal Unreadable. An ending line that is followed by others
    // becomes an ordinary entry.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        JournalEntry entry{JournalEntry::Kind::Complete, {}};
        if (!parseLine(text.substr(start, end - start), entry)) {
            // Entries already read are dropped, so that nobody acts on part of a journal.
            journal.state = UpdateJournalText::State::Unreadable;
            journal.entries.clear();
            return journal;
        }
        journal.entries.push_back(std::move(entry));
        start = end + 1;
    }
    return journal;
}

JournalWriter::~JournalWriter()
{
    close();
}

bool JournalWriter::open(const std::filesystem::path& path, bool append)
{
    // Closing first keeps a second open from leaking the earlier descriptor. O_NOFOLLOW makes the
    // open fail when the journal's own name is a symbolic link.
    close();
    const int mode = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC);
    m_descriptor = ::open(path.c_str(), mode, 0644);
    return m_descriptor >= 0;
}

bool JournalWriter::appendLine(std::string_view line)
{
    if (m_descriptor < 0)
        return false;
    std::string bytes(line);
    bytes.push_back('\n');
    std::size_t written = 0;
    // write may take fewer bytes than asked or be interrupted by a signal, so the loop goes on
    // from what was written. After false, part of the line, or the whole of it if the sync failed,
    // may still be in the file.
    while (written < bytes.size()) {
        const ssize_t count = ::write(m_descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += std::size_t(count);
    }
    return syncData(m_descriptor);
}

bool JournalWriter::appendEntry(JournalEntry::Kind kind, std::string_view path)
{
    std::string line(prefixOf(kind));
    if (kind == JournalEntry::Kind::Backup || kind == JournalEntry::Kind::Install || kind == JournalEntry::Kind::Folder)
        line += quotedText(path);
    return appendLine(line);
}

void JournalWriter::close()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    // The reset makes a repeated close harmless, such as an explicit one followed by the
    // destructor's.
    m_descriptor = -1;
}

} // namespace vc::update
