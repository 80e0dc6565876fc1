/*
 * Saves an update plan as job.txt in the work directory and loads it again with its checks. The
 * text holds the magic word, the platform, the process id and three counted lists, and reader and
 * writer must keep that order. The work directory lies directly in the application directory, so
 * both paths come from the location of the file and not from its text. readUpdatePlan gives true
 * once the directory, the text, the files to retire and the files to install have each passed.
 */
#include "update/core/update_plan.h"

#include "update/core/bounded_file.h"
#include "update/core/install_preflight.h"
#include "update/core/quoted_text.h"
#include "update/core/update_paths.h"

namespace fs = std::filesystem;

namespace vc::update {

namespace {

constexpr char kMagic[] = "VIMO-UPDATE-1";
constexpr char kInvalidPlan[] = "Invalid update installation plan.";
constexpr char kUnsafePlan[] = "Unsafe update work directory or plan.";
constexpr std::string_view kWorkDirPrefix = ".vimo-update-";

// Needs applicationDir, workDir and linuxLayout to be set already. Each path is checked below both
// directories, since a link in either could lead a file elsewhere. An empty list passes.
bool checkRetireFiles(const UpdatePlan& plan, std::string& error)
{
    for (const std::string& path : plan.retireFiles) {
        if (!isManagedPath(path, plan.linuxLayout)) {
            error = kInvalidPlan;
            return false;
        }
        if (!ensureSafeTarget(plan.applicationDir, path, error)
            || !ensureSafeTarget(plan.workDir / "retired-reference", path, error))
            return false;
    }
    return true;
}

} // namespace

bool isValidUpdateWorkDirName(const std::string& name)
{
    // The prefix has 13 characters, so a valid name has exactly 45. The exact size also makes the
    // loop below cover 32 digits.
    if (name.size() != kWorkDirPrefix.size() + 32 || !name.starts_with(kWorkDirPrefix))
        return false;
    for (std::size_t k = kWorkDirPrefix.size(); k < name.size(); ++k) {
        const char digit = name[k];
        // Upper-case digits are refused, so one directory name has a single accepted spelling.
        if (!((digit >= '0' && digit <= '9') || (digit >= 'a' && digit <= 'f')))
            return false;
    }
    return true;
}

bool isValidUpdateWorkDir(const fs::path& path)
{
    // A path with a trailing slash has an empty filename and fails here. That matters to
    // readUpdatePlan, whose parent_path would otherwise give the work directory itself.
    if (!path.is_absolute() || !isValidUpdateWorkDirName(path.filename().string()) || isReparsePointOrLink(path))
        return false;
    std::error_code error;
    return fs::is_regular_file(path / "job.txt", error);
}

// Arguments are quoted too, so an empty one or one with spaces survives the round trip as a single
// item.
std::string updatePlanText(const UpdatePlan& plan)
{
    std::string text = kMagic;
    text += '\n';
    text += plan.linuxLayout ? "linux\n" : "windows\n";
    text += std::to_string(plan.applicationPid);
    text += '\n';
    writeQuotedList(text, plan.installFiles);
    writeQuotedList(text, plan.retireFiles);
    writeQuotedList(text, plan.restartArguments);
    return text;
}

bool writeUpdatePlan(const UpdatePlan& plan, std::string& error)
{
    if (!writeWholeFile(plan.workDir / "job.txt", updatePlanText(plan))) {
        error = "Cannot save update installation plan.";
        return false;
    }
    return true;
}

bool parseUpdatePlanText(const std::string& text, UpdatePlan& plan)
{
    QuotedTextReader reader(text);
    std::string magic;
    std::string platform;
    std::uint64_t pid = 0;
    if (!reader.readWord(magic) || magic != kMagic || !reader.readWord(platform) || !reader.readUnsigned(pid))
        return false;
    // Zero is refused as a process id, so a plan saved without one cannot be loaded.
    if ((platform != "windows" && platform != "linux") || pid == 0)
        return false;
    // readQuotedList appends, so old contents must go first. If a later list fails, the earlier
    // ones stay filled and the plan must not be used.
    plan.installFiles.clear();
    plan.retireFiles.clear();
    plan.restartArguments.clear();
    if (!reader.readQuotedList(plan.installFiles, kPlanFileCountLimit)
        || !reader.readQuotedList(plan.retireFiles, kPlanFileCountLimit)
        || !reader.readQuotedList(plan.restartArguments, kPlanArgumentLimit))
        return false;
    // The platform is one of two words by now, so anything but "windows" means Linux.
    plan.linuxLayout = platform != "windows";
    plan.applicationPid = pid;
    return true;
}

bool readUpdatePlan(const fs::path& workDir, UpdatePlan& plan, std::string& error)
{
    // File system calls below may throw; the exception's text becomes the error, and the caller
    // sees an ordinary false.
    try {
        if (!isValidUpdateWorkDir(workDir)) {
            error = kUnsafePlan;
            return false;
        }
        std::string text;
        const BoundedRead read = readBoundedFile(workDir / "job.txt", kPlanFileLimit, text);
        if (read == BoundedRead::TooLarge) {
            error = kUnsafePlan;
            return false;
        }
        // Set before the checks below, which build their paths from these two fields. On failure
        // the plan stays partly filled.
        plan.workDir = workDir;
        plan.applicationDir = workDir.parent_path();
        if (read != BoundedRead::Read || !parseUpdatePlanText(text, plan)) {
            error = kInvalidPlan;
            return false;
        }
        if (!checkRetireFiles(plan, error))
            return false;
        return preflightInstall(plan.applicationDir, plan.workDir / "package", plan.installFiles, plan.linuxLayout,
                                error);
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}

} // namespace vc::update
