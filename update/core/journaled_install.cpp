#include "update/core/journaled_install.h"

#include "update/core/crash_point.h"
#include "update/core/file_moves.h"
#include "update/core/install_preflight.h"
#include "update/core/update_journal.h"
#include "update/core/update_paths.h"

#include <algorithm>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vc::update {

namespace {

constexpr char kManifestName[] = "vimo-package.json";

struct InstallFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct InstallStep {
    fs::path relativePath;
    bool backedUp = false;
    bool backupIsLink = false; // the installed file also stayed in place
    bool installed = false;
};

class JournaledInstallation {
public:
    JournaledInstallation(const UpdatePlan& plan, std::string& error)
        : m_plan(plan)
        , m_error(error)
        , m_package(plan.workDir / "package")
        , m_backup(plan.workDir / "backup")
    {
    }

    bool run(bool& rollbackComplete);

private:
    void installFiles();
    void retireFiles();
    bool keepsEditedFile(const std::string& path);
    void journalInstallStep(const std::string& path, bool install);
    void createMissingFolders(const fs::path& relative);
    void keepInstalledFile(InstallStep& step, const fs::path& target, bool install);
    void journal(JournalEntry::Kind kind, const std::string& path);
    void check(bool safe, const std::string& text);
    bool rollBack();
    bool undoStep(const InstallStep& step);

    const UpdatePlan& m_plan;
    std::string& m_error;
    fs::path m_package;
    fs::path m_backup;
    JournalWriter m_journal;
    std::vector<InstallStep> m_steps;
    std::vector<fs::path> m_createdDirectories;
};

bool JournaledInstallation::run(bool& rollbackComplete)
{
    rollbackComplete = true;
    if (!preflightInstall(m_plan.applicationDir, m_package, m_plan.installFiles, m_plan.linuxLayout, m_error))
        return false;
    try {
        fs::create_directories(m_backup);
        if (!m_journal.open(m_plan.workDir / "journal.txt", false)) {
            m_error = "Cannot create rollback journal.";
            return false;
        }
        installFiles();
        retireFiles();
        if (std::find(m_plan.installFiles.begin(), m_plan.installFiles.end(), kManifestName) != m_plan.installFiles.end())
            journalInstallStep(kManifestName, true);
        if (!m_journal.appendLine("complete"))
            throw InstallFailure("Cannot commit update journal.");
        passCrashPoint();
        m_journal.close();
        return true;
    } catch (const std::exception& failure) {
        if (m_error.empty())
            m_error = failure.what();
    }
    rollbackComplete = rollBack();
    return false;
}

void JournaledInstallation::check(bool safe, const std::string& text)
{
    if (!safe)
        throw InstallFailure(text);
}

// The program goes in after the libraries it loads, and its launcher after
// the program: an installation cut short between them leaves the old
// program, which starts with newer libraries and undoes the update, never a
// new program that cannot load the old ones.
const std::vector<std::string>& programsInstalledLast()
{
    static const std::vector<std::string> kPrograms {"VimoCorvisio.exe", "VimoCorvisio", "run.sh"};
    return kPrograms;
}

void JournaledInstallation::installFiles()
{
    const std::vector<std::string>& last = programsInstalledLast();
    std::vector<std::string> programs;
    for (const std::string& path : m_plan.installFiles) {
        if (path == kManifestName)
            continue;
        if (std::find(last.begin(), last.end(), path) != last.end())
            programs.push_back(path);
        else if (!keepsEditedFile(path))
            journalInstallStep(path, true);
    }
    for (const std::string& program : last) {
        if (std::find(programs.begin(), programs.end(), program) != programs.end() && !keepsEditedFile(program))
            journalInstallStep(program, true);
    }
}

// An editable file is replaced only while it still equals its reference copy.
bool JournaledInstallation::keepsEditedFile(const std::string& path)
{
    if (!isEditablePath(path) || !fs::exists(fs::symlink_status(m_plan.applicationDir / path)))
        return false;
    const fs::path references = m_plan.workDir / "editable-reference";
    std::string text;
    check(ensureSafeTarget(references, path, text), text);
    return !filesEqual(m_plan.applicationDir / path, references / path);
}

void JournaledInstallation::retireFiles()
{
    const fs::path references = m_plan.workDir / "retired-reference";
    for (const std::string& path : m_plan.retireFiles) {
        check(isManagedPath(path, m_plan.linuxLayout), "Unsafe retirement path.");
        if (std::find(m_plan.installFiles.begin(), m_plan.installFiles.end(), path) != m_plan.installFiles.end())
            continue;
        std::string text;
        check(ensureSafeTarget(references, path, text), text);
        if (filesEqual(m_plan.applicationDir / path, references / path))
            journalInstallStep(path, false);
    }
}

void JournaledInstallation::journal(JournalEntry::Kind kind, const std::string& path)
{
    check(m_journal.appendEntry(kind, path), "Cannot write update journal.");
    passCrashPoint();
}

void JournaledInstallation::journalInstallStep(const std::string& path, bool install)
{
    const fs::path relative(path);
    const fs::path target = m_plan.applicationDir / relative;
    std::string text;
    check(ensureSafeTarget(m_plan.applicationDir, relative, text), text);
    createMissingFolders(relative);
    m_steps.push_back({relative});
    InstallStep& step = m_steps.back();

    const fs::file_status status = fs::symlink_status(target);
    if (fs::exists(status)) {
        check(fs::is_regular_file(status), "Install target is no longer a regular file.");
        check(ensureSafeTarget(m_backup, relative, text), text);
        fs::create_directories((m_backup / relative).parent_path());
        journal(JournalEntry::Kind::Backup, path);
        keepInstalledFile(step, target, install);
    }
    if (install) {
        check(ensureSafeTarget(m_package, relative, text), text);
        journal(JournalEntry::Kind::Install, path);
        check(replaceFileWithRetry(m_package / relative, target, text), text);
        step.installed = true;
        passCrashPoint();
    }
}

// A file to be replaced keeps its place until the rename over it; one to be
// retired moves aside. Without hard links the installed file moves aside.
void JournaledInstallation::keepInstalledFile(InstallStep& step, const fs::path& target, bool install)
{
    const fs::path backup = m_backup / step.relativePath;
    if (install && linkFile(target, backup)) {
        step.backupIsLink = true;
    } else {
        std::string text;
        check(replaceFileWithRetry(target, backup, text), text);
    }
    step.backedUp = true;
    passCrashPoint();
}

void JournaledInstallation::createMissingFolders(const fs::path& relative)
{
    std::vector<fs::path> missing;
    for (fs::path folder = relative.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if (fs::exists(fs::symlink_status(m_plan.applicationDir / folder)))
            break;
        missing.push_back(folder);
    }
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        journal(JournalEntry::Kind::Folder, folder->string());
        fs::create_directory(m_plan.applicationDir / *folder);
        m_createdDirectories.push_back(m_plan.applicationDir / *folder);
        passCrashPoint();
    }
}

bool JournaledInstallation::undoStep(const InstallStep& step)
{
    const fs::path target = m_plan.applicationDir / step.relativePath;
    const fs::path staged = m_package / step.relativePath;
    const fs::path backup = m_backup / step.relativePath;
    std::string scratch;
    std::error_code ignored;
    if (step.installed) {
        fs::create_directories(staged.parent_path(), ignored);
        if (step.backedUp) {
            // The new file goes back to "package" as a second name; the old one
            // then replaces it at the target in one rename.
            linkFile(target, staged);
            return replaceFileWithRetry(backup, target, scratch);
        }
        return replaceFileWithRetry(target, staged, scratch);
    }
    if (step.backedUp) {
        if (step.backupIsLink)
            return fs::remove(backup, ignored) || !ignored;
        return replaceFileWithRetry(backup, target, scratch);
    }
    return true;
}

bool JournaledInstallation::rollBack()
{
    m_journal.close();
    bool complete = true;
    for (auto step = m_steps.rbegin(); step != m_steps.rend(); ++step) {
        if (!undoStep(*step))
            complete = false;
    }
    for (auto folder = m_createdDirectories.rbegin(); folder != m_createdDirectories.rend(); ++folder) {
        std::error_code ignored;
        fs::remove(*folder, ignored);
    }
    if (complete) {
        JournalWriter ending;
        complete = ending.open(m_plan.workDir / "journal.txt", true) && ending.appendLine("rolled-back");
    }
    if (!complete)
        m_error += "\nRollback could not restore every file. Recovery files: " + m_plan.workDir.string();
    return complete;
}

} // namespace

bool applyUpdateWithJournal(const UpdatePlan& plan, std::string& error, bool& rollbackComplete)
{
    JournaledInstallation installation(plan, error);
    return installation.run(rollbackComplete);
}

} // namespace vc::update
