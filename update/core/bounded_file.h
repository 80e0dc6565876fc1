#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace vc::update {

enum class BoundedRead { Read, Unreadable, TooLarge };

// Reads a regular file whole, counting bytes while reading: more than limit
// bytes gives TooLarge, a missing file, a non-regular file or a read error
// Unreadable.
BoundedRead readBoundedFile(const std::filesystem::path& path, std::size_t limit, std::string& bytes);

} // namespace vc::update

namespace vc::update {

// Creates or truncates the file and writes the bytes; false when the open,
// a write or the close fails.
bool writeWholeFile(const std::filesystem::path& path, const std::string& bytes);

// Writes the bytes to a new file beside path and renames it over path, so
// that a reader sees the old file or the whole new one. False on failure,
// with the new file removed and path untouched.
bool replaceWholeFile(const std::filesystem::path& path, const std::string& bytes);

} // namespace vc::update
