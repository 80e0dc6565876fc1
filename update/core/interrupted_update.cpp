#include "update/core/interrupted_update.h"

#include "update/core/bounded_file.h"
#include "update/core/crash_point.h"
#include "update/core/file_moves.h"
#include "update/core/update_journal.h"
#include "update/core/update_lock.h"
#include "update/core/update_paths.h"
#include "update/core/update_plan.h"
#include "update/core/update_process.h"

#include <set>

#include <unistd.h>

namespace fs = std::filesystem;

namespace vc::update {

namespace {

constexpr char kInterrupted[] = "Update failed: The installation was interrupted.\nThe previous version was retained.";
constexpr char kInterruptedIncomplete[] = "Update failed: The installation was interrupted and could not be undone.";
constexpr char kKeepRecovery[] = "Do not remove the recovery directory.";

bool pathExists(const fs::path& path)
{
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

class JournalRecovery {
public:
    JournalRecovery(const fs::path& workDir, bool linuxLayout)
        : m_application(workDir.parent_path())
        , m_work(workDir)
        , m_linuxLayout(linuxLayout)
    {
    }

    bool undo(const JournalEntry& entry);
    bool filesMoved() const { return m_filesMoved; }

private:
    bool undoInstall(const fs::path& relative);
    bool undoBackup(const fs::path& relative);
    bool undoFolder(const fs::path& relative);
    bool move(const fs::path& source, const fs::path& destination);

    fs::path m_application;
    fs::path m_work;
    bool m_linuxLayout;
    bool m_filesMoved = false;
};

bool JournalRecovery::move(const fs::path& source, const fs::path& destination)
{
    std::string ignored;
    if (!replaceFileWithRetry(source, destination, ignored))
        return false;
    m_filesMoved = true;
    passCrashPoint();
    return true;
}

bool JournalRecovery::undo(const JournalEntry& entry)
{
    if (entry.kind == JournalEntry::Kind::Complete || entry.kind == JournalEntry::Kind::RolledBack)
        return true;
    // Lines the installation would never have written are left alone.
    const bool folder = entry.kind == JournalEntry::Kind::Folder;
    if (folder ? !isSafeRelativePath(entry.path) : !isManagedPath(entry.path, m_linuxLayout))
        return true;
    const fs::path relative(entry.path);
    std::string unsafe;
    if (!ensureSafeTarget(m_application, relative, unsafe) || !ensureSafeTarget(m_work / "package", relative, unsafe)
        || !ensureSafeTarget(m_work / "backup", relative, unsafe))
        return false;
    switch (entry.kind) {
    case JournalEntry::Kind::Install:
        return undoInstall(relative);
    case JournalEntry::Kind::Backup:
        return undoBackup(relative);
    default:
        return undoFolder(relative);
    }
}

// The staged file still in "package" did not move. Otherwise the installed
// new file goes back to "package", replaced at once by the old file when
// there is one in "backup".
bool JournalRecovery::undoInstall(const fs::path& relative)
{
    const fs::path staged = m_work / "package" / relative;
    const fs::path target = m_application / relative;
    const fs::path backup = m_work / "backup" / relative;
    if (pathExists(staged) || !pathExists(target))
        return true;
    std::error_code ignored;
    fs::create_directories(staged.parent_path(), ignored);
    if (pathExists(backup)) {
        linkFile(target, staged);
        return move(backup, target);
    }
    return move(target, staged);
}

// A backup that is a second name of the installed file is dropped; one that
// was moved aside goes back.
bool JournalRecovery::undoBackup(const fs::path& relative)
{
    const fs::path target = m_application / relative;
    const fs::path backup = m_work / "backup" / relative;
    if (!pathExists(backup))
        return true;
    if (isSameFile(backup, target)) {
        std::error_code error;
        fs::remove(backup, error);
        return !error;
    }
    return move(backup, target);
}

bool JournalRecovery::undoFolder(const fs::path& relative)
{
    std::error_code ignored;
    const fs::path folder = m_application / relative;
    if (fs::is_directory(fs::symlink_status(folder, ignored)) && fs::is_empty(folder, ignored))
        fs::remove(folder, ignored);
    return true;
}

enum class JournalState { Missing, Finished, Interrupted, Unreadable };

// A journal.txt that is there but is no regular file, cannot be read whole
// or holds a line that is no journal line tells nothing about which files
// moved: Unreadable.
JournalState readJournal(const fs::path& workDir, std::vector<JournalEntry>& entries)
{
    entries.clear();
    const fs::path path = workDir / "journal.txt";
    if (!pathExists(path))
        return JournalState::Missing;
    std::string text;
    if (!fs::is_regular_file(fs::symlink_status(path))
        || readBoundedFile(path, kPlanFileLimit * 4, text) != BoundedRead::Read)
        return JournalState::Unreadable;
    UpdateJournalText journal = parseUpdateJournal(text);
    switch (journal.state) {
    case UpdateJournalText::State::Finished:
        return JournalState::Finished;
    case UpdateJournalText::State::Unreadable:
        return JournalState::Unreadable;
    case UpdateJournalText::State::Interrupted:
        break;
    }
    entries = std::move(journal.entries);
    return JournalState::Interrupted;
}

// A journal that cannot be read tells nobody which files moved: the work
// directory and its backups stay for the user.
std::string unreadableJournalText(const fs::path& workDir)
{
    return "The update journal " + (workDir / "journal.txt").string()
           + " could not be read, so the update could not be undone. The previous files are kept in "
           + (workDir / "backup").string();
}

// The installer backs up and installs each path once; a journal that names
// one twice was not written by it, and undoing it could use one backup twice.
bool repeatsAMove(const std::vector<JournalEntry>& entries)
{
    std::set<std::pair<int, std::string>> seen;
    for (const JournalEntry& entry : entries) {
        if (entry.kind != JournalEntry::Kind::Backup && entry.kind != JournalEntry::Kind::Install)
            continue;
        if (!seen.emplace(int(entry.kind), entry.path).second)
            return true;
    }
    return false;
}

struct WorkDirectories {
    std::vector<fs::path> unfinished;
    // A finished journal's folder is left only by a helper that ended before
    // its clean-up; nothing in it is needed any more.
    std::vector<fs::path> finished;
    // The helper writes its journal before the first move and removes the
    // folder only once the journal is finished: a folder without one holds
    // nothing that is still needed.
    std::vector<fs::path> withoutJournal;
};

WorkDirectories findWorkDirectories(const fs::path& applicationDir)
{
    WorkDirectories found;
    for (const fs::directory_entry& entry : fs::directory_iterator(applicationDir)) {
        const fs::path path = entry.path();
        if (!isValidUpdateWorkDirName(path.filename().string()) || isReparsePointOrLink(path)
            || !fs::is_directory(fs::symlink_status(path)))
            continue;
        std::vector<JournalEntry> entries;
        switch (readJournal(path, entries)) {
        case JournalState::Missing:
            found.withoutJournal.push_back(path);
            break;
        case JournalState::Finished:
            found.finished.push_back(path);
            break;
        case JournalState::Interrupted:
        case JournalState::Unreadable:
            found.unfinished.push_back(path);
            break;
        }
    }
    return found;
}

void removeWorkDirectories(const std::vector<fs::path>& workDirs)
{
    for (const fs::path& workDir : workDirs) {
        std::error_code ignored;
        fs::remove_all(workDir, ignored);
    }
}

} // namespace

bool recoverUpdateWorkDir(const fs::path& workDir, bool linuxLayout, bool& filesMoved, std::string& error)
{
    std::vector<JournalEntry> entries;
    const JournalState state = readJournal(workDir, entries);
    if (state == JournalState::Unreadable) {
        error = unreadableJournalText(workDir);
        return false;
    }
    if (state != JournalState::Interrupted)
        return true;
    JournalRecovery recovery(workDir, linuxLayout);
    bool complete = !repeatsAMove(entries);
    for (auto entry = entries.rbegin(); complete && entry != entries.rend(); ++entry) {
        if (!recovery.undo(*entry))
            complete = false;
    }
    filesMoved = filesMoved || recovery.filesMoved();
    if (complete) {
        JournalWriter ending;
        complete = ending.open(workDir / "journal.txt", true) && ending.appendLine("rolled-back");
        passCrashPoint();
    }
    if (!complete)
        error = "Rollback could not restore every file. Recovery files: " + workDir.string();
    return complete;
}

void writeReportFile(const fs::path& path, const std::string& text)
{
    std::string unsafe;
    if (!ensureSafeTarget(path.parent_path(), path.filename(), unsafe))
        return;
    replaceWholeFile(path, text + "\n");
}

InterruptedUpdateRecovery recoverInterruptedUpdate(const fs::path& applicationDir, bool linuxLayout)
{
    InterruptedUpdateRecovery result;
    try {
        const WorkDirectories found = findWorkDirectories(applicationDir);
        if (found.unfinished.empty() && found.finished.empty() && found.withoutJournal.empty())
            return result;
        UpdateLock lock;
        std::string busy;
        if (!acquireUpdateLock(lock, applicationDir, busy))
            return result;
        removeWorkDirectories(found.finished);
        // Between the hand-off's release of the lock and the helper taking it
        // the folder of an update in progress has no journal yet; the program
        // that hands it over still runs then.
        if (!found.withoutJournal.empty() && !isOtherInstanceRunning(applicationDir, linuxLayout, std::uint64_t(::getpid())))
            removeWorkDirectories(found.withoutJournal);
        if (found.unfinished.empty())
            return result;
        result.found = true;
        // Reported first, so that a recovery cut short still leaves the report.
        writeReportFile(applicationDir / ".vimo-update-error.txt", kInterrupted);
        for (const fs::path& workDir : found.unfinished) {
            if (recoverUpdateWorkDir(workDir, linuxLayout, result.filesMoved, result.error)) {
                std::error_code ignored;
                fs::remove_all(workDir, ignored);
            } else {
                result.complete = false;
                writeReportFile(workDir / "recovery-error.txt", result.error);
            }
        }
    } catch (const std::exception& failure) {
        result.complete = false;
        result.error = failure.what();
    }
    if (result.found && !result.complete)
        writeReportFile(applicationDir / ".vimo-update-error.txt",
                        std::string(kInterruptedIncomplete) + "\n" + result.error + "\n" + kKeepRecovery);
    return result;
}

} // namespace vc::update
