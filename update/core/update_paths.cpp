/*
 * Decides which package paths an update may touch and whether a target can be reached without
 * passing a link. isManagedPath first demands the syntax of isSafeRelativePath, then compares the
 * lower-cased path with fixed names: the whole name for a path without a slash, otherwise its
 * first folder. ensureSafeTarget repeats the syntax check and then looks at the disk. No state is
 * kept between calls.
 */
#include "update/core/update_paths.h"

#include <array>
#include <system_error>

namespace fs = std::filesystem;

namespace vc::update {

namespace {

constexpr std::size_t kPathLimit = 1024;
constexpr std::size_t kComponentLimit = 240;

// Checked over the whole path. The component check refuses some of these bytes again, but not the
// backslash and the colon.
bool isForbiddenPathByte(char byte)
{
    return byte == '\\' || byte == ':' || byte == '\r' || byte == '\n' || byte == '\t' || byte == '\0';
}

// The unsigned type matters: UTF-8 bytes from 0x80 up would be negative as signed char and fall
// below 0x20.
bool isForbiddenComponentByte(unsigned char byte)
{
    if (byte < 0x20 || byte == 0x7f)
        return true;
    switch (byte) {
    case '"': case '*': case '<': case '>': case '?': case '|':
        return true;
    default:
        return false;
    }
}

bool isDeviceStem(std::string_view component)
{
    // The part before the first dot decides, in either case of letters: "CON.txt" and
    // "com1.tar.gz" are refused, while "console" and "com10" pass.
    const std::string stem = asciiLower(component.substr(0, component.find('.')));
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul")
        return true;
    return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '0'
        && stem[3] <= '9';
}

bool isSafeComponent(std::string_view component)
{
    if (component.empty() || component.size() > kComponentLimit || component == "." || component == "..")
        return false;
    // Windows drops a trailing dot or space from a name, so "a." and "a" could end up as the same
    // file.
    if (component.back() == '.' || component.back() == ' ')
        return false;
    for (const char byte : component) {
        if (isForbiddenComponentByte(static_cast<unsigned char>(byte)))
            return false;
    }
    return !isDeviceStem(component);
}

// Expects a name already passed through asciiLower; the names in the lists must therefore have
// their ASCII letters in lower case.
bool isManagedRootFile(const std::string& lower, bool linuxLayout)
{
    static constexpr std::array<std::string_view, 6> kBoth{
        "vimo-package.json", "readme.md", "license", "license-exception", "licensing.md", "third_party.md"};
    for (const std::string_view name : kBoth) {
        if (lower == name)
            return true;
    }
    if (!linuxLayout) {
        // The size test keeps a file named just ".dll" out.
        return lower == "vimocorvisio.exe" || lower == "vimocorvisioupdater.exe" || lower == "qt.conf"
            || (lower.size() > 4 && lower.ends_with(".dll"));
    }
    // The Cyrillic name is listed in both cases because asciiLower leaves non-ASCII letters as
    // they are.
    return lower == "vimocorvisio" || lower == "vimocorvisioupdater" || lower == "run.sh"
        || lower == "запуск-linux.txt" || lower == "ЗАПУСК-linux.txt";
}

bool isManagedFolder(std::string_view first, bool linuxLayout)
{
    static constexpr std::array<std::string_view, 8> kFolders{
        "cores", "plugins", "languages", "shaders", "licenses", "scripts", "docs", "pico-zones"};
    for (const std::string_view folder : kFolders) {
        if (first == folder)
            return true;
    }
    // "lib" belongs to the Linux layout alone; on the other layout files below it are not managed.
    return linuxLayout && first == "lib";
}

// status follows links, so a link to a regular file counts. A missing file gives false, and other
// errors throw.
bool isRegularFileOrThrow(const fs::path& path)
{
    return fs::is_regular_file(fs::status(path));
}

} // namespace

// Independent of the locale. Bytes of multi-byte UTF-8 characters lie outside A-Z, so they and the
// length stay unchanged.
std::string asciiLower(std::string_view text)
{
    std::string lower(text);
    for (char& byte : lower) {
        if (byte >= 'A' && byte <= 'Z')
            byte = char(byte - 'A' + 'a');
    }
    return lower;
}

bool isSafeRelativePath(std::string_view path)
{
    if (path.empty() || path.size() > kPathLimit || path.front() == '/' || path.back() == '/')
        return false;
    for (const char byte : path) {
        if (isForbiddenPathByte(byte))
            return false;
    }
    std::size_t start = 0;
    // Walks from slash to slash and leaves at the last component. For "a//b" the second component
    // is empty, which isSafeComponent refuses.
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string_view component = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        if (!isSafeComponent(component))
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

bool isManagedPath(std::string_view path, bool linuxLayout)
{
    if (!isSafeRelativePath(path))
        return false;
    const std::string lower = asciiLower(path);
    const std::size_t slash = lower.find('/');
    // A folder name alone, such as "docs", has no slash, is looked up among the root files and is
    // therefore not managed.
    if (slash == std::string::npos)
        return isManagedRootFile(lower, linuxLayout);
    return isManagedFolder(std::string_view(lower).substr(0, slash), linuxLayout);
}

// Compares prefixes only and does not check the path's syntax. The slash in each prefix keeps
// "docs-old/a" from matching "docs/".
bool isEditablePath(std::string_view path)
{
    const std::string lower = asciiLower(path);
    return lower.starts_with("scripts/") || lower.starts_with("docs/") || lower.starts_with("pico-zones/");
}

bool isReparsePointOrLink(const fs::path& path)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    return !error && fs::is_symlink(status);
}

bool ensureSafeTarget(const fs::path& root, const fs::path& relative, std::string& error)
{
    // Must come first: with ".." or an absolute path the walk below could leave the root.
    if (!isSafeRelativePath(relative.native())) {
        error = "Unsafe update path.";
        return false;
    }
    std::error_code failure;
    fs::path absoluteRoot = fs::absolute(root, failure);
    if (failure)
        absoluteRoot = root;
    fs::path walked;
    // Each ancestor is tested from the top down, since symlink_status follows links in all but the
    // last component. Testing the full path alone would miss a link in the middle.
    for (const fs::path& component : absoluteRoot) {
        if (component.empty())
            continue;
        walked /= component;
        if (isReparsePointOrLink(walked)) {
            error = "Update path contains a symbolic link: " + walked.string();
            return false;
        }
    }
    // The walk continues from the root's full path, so the last step tests the target itself.
    for (const fs::path& component : relative) {
        walked /= component;
        if (isReparsePointOrLink(walked)) {
            error = "Update target contains a symbolic link: " + walked.string();
            return false;
        }
    }
    return true;
}

// The && chain stops at the first file that is absent, so an error on a later one is then not
// raised.
bool hasApplicationFiles(const fs::path& root, bool linuxLayout)
{
    if (!linuxLayout)
        return isRegularFileOrThrow(root / "VimoCorvisio.exe")
            && isRegularFileOrThrow(root / "cores" / "genesis_plus_gx_libretro.dll");
    return isRegularFileOrThrow(root / "VimoCorvisio") && isRegularFileOrThrow(root / "run.sh")
        && isRegularFileOrThrow(root / "cores" / "genesis_plus_gx_libretro.so");
}

std::string applicationFileName(bool linuxLayout)
{
    return linuxLayout ? "VimoCorvisio" : "VimoCorvisio.exe";
}

std::string helperFileName(bool linuxLayout)
{
    return linuxLayout ? "VimoCorvisioUpdater" : "VimoCorvisioUpdater.exe";
}

} // namespace vc::update
