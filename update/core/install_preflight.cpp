#include "update/core/install_preflight.h"

#include "update/core/update_paths.h"

#include <set>
#include <sys/statvfs.h>

namespace fs = std::filesystem;

namespace vc::update {

namespace {

constexpr char kNoSpace[] = "Not enough free disk space to finish the update.";

std::uint64_t statvfsAvailable(const fs::path& path)
{
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0)
        return 0;
    return std::uint64_t(info.f_bavail) * std::uint64_t(info.f_frsize);
}

AvailableSpaceProbe g_spaceProbe = statvfsAvailable;

// The target's folders, from its parent up to the application directory.
bool checkAncestors(const fs::path& applicationDir, const fs::path& relative, std::string& error)
{
    for (fs::path ancestor = relative.parent_path(); !ancestor.empty(); ancestor = ancestor.parent_path()) {
        const fs::path place = applicationDir / ancestor;
        const fs::file_status status = fs::status(place);
        if (fs::exists(status) && !fs::is_directory(status)) {
            error = "A package directory conflicts with a file: " + place.string();
            return false;
        }
    }
    return true;
}

} // namespace

void setAvailableSpaceProbe(AvailableSpaceProbe probe)
{
    g_spaceProbe = probe ? probe : statvfsAvailable;
}

bool preflightInstall(const fs::path& applicationDir, const fs::path& stagedTree,
                      const std::vector<std::string>& paths, bool linuxLayout, std::string& error)
{
    try {
        std::set<std::string> seen;
        std::uint64_t total = 0;
        for (const std::string& path : paths) {
            if (!isManagedPath(path, linuxLayout) || !seen.insert(asciiLower(path)).second) {
                if (error.empty())
                    error = "Unsafe or duplicate install target.";
                return false;
            }
            const fs::path relative(path);
            if (!ensureSafeTarget(applicationDir, relative, error) || !ensureSafeTarget(stagedTree, relative, error))
                return false;
            const fs::path target = applicationDir / relative;
            const fs::file_status status = fs::symlink_status(target);
            if (fs::exists(status) && !fs::is_regular_file(status)) {
                error = "A package file conflicts with a directory: " + target.string();
                return false;
            }
            if (!checkAncestors(applicationDir, relative, error))
                return false;
            const fs::path staged = stagedTree / relative;
            if (!fs::is_regular_file(fs::status(staged))) {
                error = "Staged file is missing.";
                return false;
            }
            total += fs::file_size(staged);
        }
        if (total > kStagedTotalLimit || g_spaceProbe(applicationDir) < kFreeSpaceMinimum) {
            error = kNoSpace;
            return false;
        }
        return true;
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}

} // namespace vc::update
