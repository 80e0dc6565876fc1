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

// The entries of a journal's bytes, in order. A last line without its line
// feed (torn by a crash) is ignored, and so is everything from the first line
// that is not a journal line.
std::vector<JournalEntry> parseUpdateJournal(std::string_view text);

// The journal ends with "complete" or "rolled-back".
bool isFinishedJournal(const std::vector<JournalEntry>& entries);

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
