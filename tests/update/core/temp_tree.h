/*
 * Gives the tests a uniquely named folder that lives as long as one object, with text helpers that
 * write and read bytes unchanged.
 */
#pragma once

// A temporary folder removed with everything in it, and plain file helpers,
// for the update library's tests (no Qt).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

class TempTree {
public:
    TempTree()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vc-update-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs the writable buffer; if it fails, m_root
        // stays empty. The result is made canonical because the path tests refuse a symbolic link
        // anywhere on the way.
        if (char* made = ::mkdtemp(pattern.data()))
            m_root = std::filesystem::canonical(made);
    }
    ~TempTree()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::filesystem::path& root() const { return m_root; }
    std::filesystem::path operator/(const std::string& relative) const { return m_root / relative; }

private:
    std::filesystem::path m_root;
};

inline bool writeText(const std::filesystem::path& path, const std::string& text)
{
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // The flush brings out errors still held in the buffer; a failed open ends up false here too.
    return bool(out.flush());
}

inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
