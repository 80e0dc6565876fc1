#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vc::update {

inline constexpr std::uint64_t kArchiveSizeLimit = 512ull * 1024 * 1024;
inline constexpr std::size_t kArchiveEntryLimit = 4096;

// Extracts an update archive (ZIP, or tar, either plain or gzip-compressed)
// into an empty staging folder, refusing any entry that is unsafe,
// duplicate (ignoring ASCII case), linked, special, encrypted or setuid, and
// every size beyond its limit while reading. A single top folder is unwrapped
// when the application files are not at the top. packagePaths receives the
// staged files' package paths, sorted by byte value. On failure the staging
// folder holds what was written so far; nothing is written outside it.
bool stageUpdateArchive(const std::filesystem::path& archive, const std::filesystem::path& stagingDir,
                        bool linuxLayout, std::vector<std::string>& packagePaths, std::string& error);

} // namespace vc::update
