/*
 * Runs as one chain: handOffUpdate() resolves the application directory, fills an UpdatePlan,
 * takes the lock and calls prepareAndStart(), which makes its checks before it creates the work
 * directory. The plan is the shared state: prepareAndStart() adds the work directory and the file
 * lists and writes it out for the helper, and UpdateWorkDirCleanup reads it by reference. The two
 * processes then talk through files in the work directory: "ready" and "prepare-error.txt" are
 * awaited here, "cancel" is written here. Error texts and exceptions from the filesystem calls
 * both end up in detail.
 */
#include "update/update_hand_off.h"

#include "platform/executable_path.h"
#include "update/core/install_preflight.h"
#include "update/core/update_lock.h"
#include "update/core/update_paths.h"
#include "update/core/update_process.h"
#include "update/core/update_staging.h"
#include "update/package_verification.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QUuid>

#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vc::update;

namespace {

constexpr bool kLinuxLayout = true;
constexpr std::size_t kArgumentByteLimit = 8192;
constexpr std::uintmax_t kJournalLimit = 4194304;
constexpr std::size_t kPrepareErrorLimit = 65536;

bool endsWith(const std::string& text, const std::string& tail)
{
    // The size test comes first because the subtraction would wrap for a shorter text: 3 - 9 is a
    // huge position, and compare() throws on it.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The journal's content, empty when it cannot be read or is too large.
std::string readJournal(const fs::path& path)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size > kJournalLimit)
        return {};
    std::ifstream in(path, std::ios::binary);
    // One byte more than the limit, so a file that grew after the size check overruns the limit
    // here and is refused too.
    std::string text(kJournalLimit + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(std::size_t(in.gcount()));
    return text.size() > kJournalLimit ? std::string() : text;
}

// An earlier work directory whose journal is neither complete nor rolled back.
std::string interruptedUpdate(const fs::path& applicationDir)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(applicationDir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".vimo-update-", 0) != 0 || !entry.is_directory())
            continue;
        const fs::path journal = entry.path() / "journal.txt";
        // A link does not count as a journal, and a work directory without one does not block a
        // new update.
        if (!fs::is_regular_file(fs::symlink_status(journal)))
            continue;
        const std::string text = readJournal(journal);
        // An unreadable or oversized journal arrives as empty text and so counts as interrupted,
        // as does one whose last line lacks its newline.
        if (!endsWith(text, "complete\n") && !endsWith(text, "rolled-back\n"))
            return entry.path().string();
    }
    return {};
}

std::string absolutePath(const QString& path)
{
    // Resolved against the current directory of this process, since the restarted program may
    // begin in another: in /home/u, "../data" becomes "/home/data". The path need not exist.
    return QDir::cleanPath(QDir::current().absoluteFilePath(path)).toStdString();
}

// The window that asked for the update was closed: the service that runs
// the hand-off wants no outcome any more.
bool handOffCancelled(std::string& error)
{
    if (!QThread::currentThread()->isInterruptionRequested())
        return false;
    error = "The update was cancelled: the window was closed.";
    return true;
}

void cancelHelper(const fs::path& workDir)
{
    std::ofstream(workDir / "cancel", std::ios::binary) << "cancel\n";
}

// Polls for the helper's answer. The order of the tests decides ties: cancellation, then the
// timeout, then "ready", then the error file. A helper that exits without writing either file is
// noticed only through the timeout.
bool waitForReady(const fs::path& workDir, const HandOffLimits& limits, std::string& error)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const auto waited = std::chrono::steady_clock::now() - start;
        if (handOffCancelled(error)) {
            cancelHelper(workDir);
            return false;
        }
        // With the default of 10000 this gives up in the first round later than 9999 ms, even if
        // "ready" has just appeared.
        if (waited > std::chrono::milliseconds(limits.readyTimeoutMs - 1)) {
            cancelHelper(workDir);
            error = "The update helper did not become ready in time. The application remains open.";
            return false;
        }
        if (fs::is_regular_file(fs::symlink_status(workDir / "ready")))
            return true;
        // The helper writes the file by rename: one that is there is whole.
        if (!fs::is_regular_file(fs::symlink_status(workDir / "prepare-error.txt"))) {
            QThread::msleep(unsigned(limits.pollMs));
            continue;
        }
        std::ifstream prepareError(workDir / "prepare-error.txt", std::ios::binary);
        // A report that cannot be opened yet is tried again until the timeout; one longer than 64
        // KiB is cut.
        if (prepareError) {
            std::string text(kPrepareErrorLimit, '\0');
            prepareError.read(text.data(), std::streamsize(text.size()));
            text.resize(std::size_t(prepareError.gcount()));
            error = text;
            return false;
        }
        QThread::msleep(unsigned(limits.pollMs));
    }
}

// Steps 4 to 16 under the lock; the plan's work directory is set once it exists.
bool prepareAndStart(const fs::path& archive, UpdatePlan& plan, UpdateLock& lock, UpdateWorkDirCleanup& cleanup,
                     const HandOffLimits& limits, std::string& error)
{
    const fs::path& appDir = plan.applicationDir;
    if (isOtherInstanceRunning(appDir, kLinuxLayout, plan.applicationPid)) {
        error = "Close the other Vimo Corvisio instance before installing an update.";
        return false;
    }
    const std::string helperName = helperFileName(kLinuxLayout);
    std::string unsafe;
    if (!ensureSafeTarget(appDir, helperName, unsafe) || !fs::is_regular_file(fs::symlink_status(appDir / helperName))) {
        error = "The portable update helper is missing or unsafe. Install this release manually.";
        return false;
    }
    const std::string interrupted = interruptedUpdate(appDir);
    if (!interrupted.empty()) {
        error = "A previous update was interrupted. Recovery files are preserved in " + interrupted + ".";
        return false;
    }

    if (handOffCancelled(error))
        return false;
    const std::string id = QUuid::createUuid().toString(QUuid::Id128).toLower().toStdString();
    const fs::path workDir = appDir / (".vimo-update-" + id);
    // False means the name already exists: such a directory is not taken over. Other errors throw
    // and reach the handler in handOffUpdate().
    if (!fs::create_directory(workDir)) {
        error = "Cannot create private update staging directory.";
        return false;
    }
    // Set only now, because cleanUp() deletes whatever this names: a directory this run did not
    // create must not get there.
    plan.workDir = workDir;
    fs::permissions(workDir, fs::perms::owner_all, fs::perm_options::replace);

    const fs::path package = workDir / "package";
    fs::create_directory(package);
    if (!stageUpdateArchive(archive, package, kLinuxLayout, plan.installFiles, error) || handOffCancelled(error)
        || !preflightInstall(appDir, package, plan.installFiles, kLinuxLayout, error))
        return false;
    PackageManifest newManifest;
    PackageManifest installedManifest;
    // The order matters: the first call fills the new manifest, the second uses it and fills the
    // installed one, and the third needs both.
    if (!package_verification::verifyStagedPackage(workDir, plan.installFiles, kLinuxLayout, newManifest, error)
        || !package_verification::chooseRetiredFiles(appDir, workDir, newManifest, kLinuxLayout, installedManifest,
                                                     plan.retireFiles, error)
        || !package_verification::makeEditableReferences(appDir, workDir, plan.installFiles, installedManifest,
                                                         newManifest, error)
        || handOffCancelled(error))
        return false;

    fs::create_directory(workDir / "helper");
    // The copy is what runs, so the installed helper is not the running file and remains usable
    // for cleanUp().
    const fs::path helperCopy = workDir / "helper" / helperName;
    fs::copy_file(appDir / helperName, helperCopy, fs::copy_options::none);
    // The helper gets just the work directory as its argument, so the plan must be complete and on
    // disk before the launch.
    if (!writeUpdatePlan(plan, error))
        return false;
    lock.reset();

    pid_t pid = 0;
    std::string launchError;
    if (!launchDetachedProcess(helperCopy, {"--apply", workDir.string()}, appDir, launchError, &pid)) {
        error = "Cannot launch the portable update helper: " + launchError;
        return false;
    }
    // Recorded before the wait: from here on a failure must not delete the directory under a
    // running helper.
    cleanup.setHelperPid(pid);
    if (!waitForReady(workDir, limits, error))
        return false;
    cleanup.setHandedOver();
    return true;
}

} // namespace

std::vector<std::string> collectRestartArguments(const QStringList& arguments)
{
    std::vector<std::string> restart;
    const auto add = [&restart](std::initializer_list<std::string> option) {
        // Checked for the whole option before anything is inserted, so a name never goes in
        // without its value. With 31 arguments held, a "--data" pair is dropped (33 > 32) while a
        // later "--fullscreen" still fits.
        for (const std::string& part : option) {
            if (part.size() > kArgumentByteLimit)
                return;
        }
        if (restart.size() + option.size() <= kPlanArgumentLimit)
            restart.insert(restart.end(), option);
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--fullscreen")) {
            add({"--fullscreen"});
            continue;
        }
        for (const QLatin1String name : {QLatin1String("--data"), QLatin1String("--core")}) {
            // ++i consumes the value, while argument still refers to the option itself, so the
            // pass for the other name does not test the value. An option at the end without a
            // value is left out.
            if (argument == name && i + 1 < arguments.size())
                add({name.data(), absolutePath(arguments[++i])});
            else if (argument.startsWith(name + QLatin1Char('=')))
                add({name.data(), absolutePath(argument.mid(name.size() + 1))});
        }
    }
    return restart;
}

void UpdateWorkDirCleanup::cleanUp()
{
    // After a failure this runs twice, from handOffUpdate() and from the destructor; m_done makes
    // the second call do nothing. An empty workDir means that no directory was created.
    if (m_done || m_handedOver || m_plan.workDir.empty())
        return;
    m_done = true;
    if (m_helperPid <= 0) {
        std::error_code ignored;
        fs::remove_all(m_plan.workDir, ignored);
        return;
    }
    std::string ignored;
    // Uses the installed helper, as the copy lies inside the directory to be removed.
    launchDetachedProcess(m_plan.applicationDir / helperFileName(m_plan.linuxLayout),
                          {"--cleanup", m_plan.workDir.string(), std::to_string(m_helperPid)}, m_plan.applicationDir,
                          ignored);
}

bool handOffUpdate(const QString& archivePath, QString& detail, QString& workDirectory,
                   const fs::path& applicationDir, const HandOffLimits& limits)
{
    detail.clear();
    UpdatePlan plan;
    std::error_code error;
    plan.applicationDir = fs::canonical(
        applicationDir.empty() ? fs::path(vc::platform::executableDirectory()) : applicationDir, error);
    if (error || plan.applicationDir.empty()) {
        detail = QStringLiteral("Cannot resolve the application directory.");
        return false;
    }
    plan.linuxLayout = kLinuxLayout;
    plan.applicationPid = std::uint64_t(::getpid());
    plan.restartArguments = collectRestartArguments(QCoreApplication::arguments().mid(1));

    UpdateWorkDirCleanup cleanup(plan);
    std::string text;
    bool handedOver = false;
    try {
        UpdateLock lock;
        if (acquireUpdateLock(lock, plan.applicationDir, text))
            handedOver = prepareAndStart(archivePath.toStdString(), plan, lock, cleanup, limits, text);
    } catch (const std::exception& exception) {
        text = exception.what();
    }
    if (!handedOver) {
        cleanup.cleanUp();
        detail = QString::fromStdString(text);
        return false;
    }
    workDirectory = QString::fromStdString(plan.workDir.string());
    return true;
}
