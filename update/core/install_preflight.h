#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vc::update {

inline constexpr std::uint64_t kStagedTotalLimit = 2ull * 1024 * 1024 * 1024;
inline constexpr std::uint64_t kFreeSpaceMinimum = 16ull * 1024 * 1024;

// Checks every install target (managed, unique ignoring ASCII case, reached
// without links, no folder where a file goes, no file where a folder goes),
// that each staged file exists, and the free space. Reads only.
bool preflightInstall(const std::filesystem::path& applicationDir, const std::filesystem::path& stagedTree,
                      const std::vector<std::string>& paths, bool linuxLayout, std::string& error);

// Space available to the user on the volume of a path; a test may replace it.
using AvailableSpaceProbe = std::uint64_t (*)(const std::filesystem::path&);
void setAvailableSpaceProbe(AvailableSpaceProbe probe);

} // namespace vc::update
