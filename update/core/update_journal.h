#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The installation journal "journal.txt": one line before every change an
// installation makes, each forced to the disk (fdatasync) before the change.
namespace vc::update {

struct JournalEntry {
    // Folder: a folder of the application directory is about to be created.
    enum class Kind { Backup, Install, Folder, Complete, RolledBack };
    Kind kind;
    std::string path; // a package path; empty for Complete and RolledBack
};

// What a journal's bytes say about its installation. A last line without
// its line feed (torn by a crash) is ignored; every whole line counts.
struct UpdateJournalText {
    enum class State {
        Finished,    // the last whole line is "complete" or "rolled-back", whatever lies before
        Interrupted, // every whole line is a journal line, in entries, and none ends it
        Unreadable,  // a whole line is not a journal line: nobody can tell which files moved
    };
    State state = State::Interrupted;
    std::vector<JournalEntry> entries; // only for Interrupted
};

UpdateJournalText parseUpdateJournal(std::string_view text);

// Time spent waiting for journal lines to reach the disk, summed over the
// process (for the benchmarks).
std::uint64_t journalSyncNanoseconds();

class JournalWriter {
public:
    JournalWriter() = default;
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // Truncating, or appending to what is there.
    bool open(const std::filesystem::path& path, bool append);
    // Writes the line and its line feed and waits until they are on disk.
    bool appendLine(std::string_view line);
    bool appendEntry(JournalEntry::Kind kind, std::string_view path);
    void close();
    bool isOpen() const { return m_descriptor >= 0; }

private:
    int m_descriptor = -1;
};

} // namespace vc::update
