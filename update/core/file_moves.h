#pragma once

#include <filesystem>
#include <string>

// The file operations of an installation: renames with retries, a second
// name for a file, and a byte-wise comparison.
namespace vc::update {

// Renames source over destination, up to 20 attempts 100 ms apart. Fails
// with "Cannot replace <source>: <reason>".
bool replaceFileWithRetry(const std::filesystem::path& source, const std::filesystem::path& destination,
                          std::string& error);

// A hard link of an existing file at a new name (which must not exist).
// False where the file system refuses hard links.
bool linkFile(const std::filesystem::path& existing, const std::filesystem::path& newName);

// Both name the same file (device and inode), neither followed.
bool isSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Both regular files, neither a link, equal sizes and bytes.
bool filesEqual(const std::filesystem::path& a, const std::filesystem::path& b);

// Lets a test fail chosen renames: the hook returns an errno value to fail
// with, or 0 to go ahead. nullptr removes it.
using RenameFault = int (*)(const std::filesystem::path& source, const std::filesystem::path& destination);
void setRenameFault(RenameFault fault);

// Waits between retries; a test may shorten them.
void setRetryPauseMilliseconds(int milliseconds);

} // namespace vc::update
