#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The installation plan "job.txt" that the program writes into its private
// work directory and the update helper reads.
namespace vc::update {

struct UpdatePlan {
    std::filesystem::path applicationDir; // not stored: the work directory's parent
    std::filesystem::path workDir;        // not stored: the folder holding job.txt
    bool linuxLayout = true;
    std::uint64_t applicationPid = 0;
    std::vector<std::string> installFiles;
    std::vector<std::string> retireFiles;
    std::vector<std::string> restartArguments;
};

inline constexpr std::size_t kPlanFileLimit = 4 * 1024 * 1024;
inline constexpr std::size_t kPlanFileCountLimit = 4096;
inline constexpr std::size_t kPlanArgumentLimit = 32;

// An absolute path named ".vimo-update-" and 32 lower-case hex digits, not a
// link, holding job.txt as a regular file.
bool isValidUpdateWorkDirName(const std::string& name);
bool isValidUpdateWorkDir(const std::filesystem::path& path);

// Fails with "Cannot save update installation plan.".
bool writeUpdatePlan(const UpdatePlan& plan, std::string& error);

// Reads and checks job.txt of a work directory: its limits, its retire paths
// and the install preflight.
bool readUpdatePlan(const std::filesystem::path& workDir, UpdatePlan& plan, std::string& error);

// The plan's text without its file, for a reader of bytes alone.
std::string updatePlanText(const UpdatePlan& plan);
bool parseUpdatePlanText(const std::string& text, UpdatePlan& plan);

} // namespace vc::update
