#pragma once

// Releases written file by file for the installation tests: an application
// folder with an installed release and a work directory with a staged one.
#include "temp_tree.h"
#include "update/core/update_plan.h"

#include <algorithm>
#include <map>
#include <string>

using FileMap = std::map<std::string, std::string>;

inline FileMap operator+(FileMap left, const FileMap& right)
{
    left.insert(right.begin(), right.end());
    return left;
}

inline void writeFiles(const std::filesystem::path& root, const FileMap& files)
{
    for (const auto& [path, text] : files)
        writeText(root / path, text);
}

// Whether a relative path is one of the names or lies below one.
inline bool isSkipped(const std::string& relative, const std::vector<std::string>& skip)
{
    for (const std::string& name : skip) {
        if (relative == name || relative.starts_with(name + "/"))
            return true;
    }
    return false;
}

// Every regular file below root by its relative path, skipping the names
// given (top-level entries such as the lock or the work directory).
inline FileMap readFiles(const std::filesystem::path& root, const std::vector<std::string>& skip = {})
{
    FileMap files;
    if (!std::filesystem::exists(root))
        return files;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::string relative = std::filesystem::relative(it->path(), root).string();
        const bool skipped = isSkipped(relative, skip);
        if (skipped) {
            if (it->is_directory())
                it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file())
            files[relative] = readText(it->path());
    }
    return files;
}

inline std::vector<std::string> folderList(const std::filesystem::path& root, const std::vector<std::string>& skip = {})
{
    std::vector<std::string> folders;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::string relative = std::filesystem::relative(it->path(), root).string();
        const bool skipped = isSkipped(relative, skip);
        if (skipped) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_directory())
            folders.push_back(relative);
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

inline const std::string kTestWorkName = ".vimo-update-00112233445566778899aabbccddeeff";
