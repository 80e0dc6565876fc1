#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The rule book of the update library: which relative paths may reach the
// file system, which installed paths an update owns, and the check that a
// target below a root is reached without passing a symbolic link. Package
// paths are UTF-8 bytes with '/' as the only separator. None of these change
// the file system.
namespace vc::update {

// Maps only the bytes A-Z to a-z.
std::string asciiLower(std::string_view text);

// 1..1024 bytes, relative, no backslash, colon, CR, LF, tab or NUL; every
// component 1..240 bytes, not "." or "..", not ending in '.' or ' ', no
// control byte or "*<>?|, and no device name stem (con, prn, aux, nul,
// com0-9, lpt0-9) on either layout.
bool isSafeRelativePath(std::string_view path);

// Whether an update may create, replace or retire the path.
bool isManagedPath(std::string_view path, bool linuxLayout);

// Managed folders whose files the user may have edited.
bool isEditablePath(std::string_view path);

// The path itself (not followed) is a symbolic link. Unreadable or missing
// paths give false.
bool isReparsePointOrLink(const std::filesystem::path& path);

// Fails with "Unsafe update path." for a relative path that is not safe,
// "Update path contains a symbolic link: <path>" for a root at or below a
// link, and "Update target contains a symbolic link: <path>" for a link on
// the way from the root to the target. Missing components pass. The error
// text is written only on failure.
bool ensureSafeTarget(const std::filesystem::path& root, const std::filesystem::path& relative,
                      std::string& error);

// The files that identify an unpacked package's root are regular files.
// Raises std::filesystem::filesystem_error for errors other than absence.
bool hasApplicationFiles(const std::filesystem::path& root, bool linuxLayout);

// The installed program's file names for a layout.
std::string applicationFileName(bool linuxLayout);
std::string helperFileName(bool linuxLayout);

} // namespace vc::update
