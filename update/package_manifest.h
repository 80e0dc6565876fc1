#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The package manifest "vimo-package.json": each shipped file's package path
// with its SHA-256, and the checks the hand-off makes with it before anything
// is installed.
struct PackageManifest {
    std::vector<std::pair<std::string, std::string>> members; // in the object's key order
    // The digest of a member (exact name), or nullptr.
    const std::string* digestOf(const std::string& path) const;
};

inline constexpr std::size_t kManifestFileLimit = 4 * 1024 * 1024;
inline constexpr std::size_t kManifestMemberLimit = 4096;

// Fails with "Cannot read bounded package manifest: <file>", "Invalid update
// package manifest." or "Manifest contains an unsafe path or checksum.".
bool readPackageManifest(const std::filesystem::path& path, bool linuxLayout, PackageManifest& manifest,
                         std::string& error);
// The same checks on bytes already read.
bool parsePackageManifest(const std::string& bytes, bool linuxLayout, PackageManifest& manifest, std::string& error);

// 64 lower-case hex digits; empty when the file cannot be read whole, is not
// a regular file or holds more than 512 MiB.
std::string fileSha256Hex(const std::filesystem::path& path);
