// Feeds arbitrary bytes to the update staging as an archive. Whatever the
// bytes, nothing is written outside the staging folder, and a staged package
// lists only managed paths, sorted, each a regular file below the folder.
#include "update/core/update_paths.h"
#include "update/core/update_staging.h"

#include "fuzz_input.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    const fs::path root(folder.path().toStdString());
    const fs::path archive = root / "update.bin";
    const fs::path staging = root / "package";
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    fs::create_directories(staging);
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    std::vector<std::string> paths;
    std::string error;
    const bool staged = vc::update::stageUpdateArchive(archive, staging, true, paths, error);
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        require(name == "update.bin" || name == "package");
        ++entries;
    }
    require(entries == 2);
    for (const auto& entry : fs::recursive_directory_iterator(staging))
        require(!entry.is_symlink() && (entry.is_directory() || entry.is_regular_file()));
    if (staged) {
        require(!paths.empty() && std::is_sorted(paths.begin(), paths.end()));
        for (const std::string& path : paths)
            require(vc::update::isManagedPath(path, true) && fs::is_regular_file(fs::symlink_status(staging / path)));
    } else {
        require(!error.empty());
    }
    return 0;
}
