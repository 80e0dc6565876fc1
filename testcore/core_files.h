#pragma once

#include "core/abi/vcore_abi.h"
#include "testcore/call_log.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vcstandin {

// A file the stand-in reads: through the host's file-system table when the
// host handed one over, else with plain stdio. Every open is logged as
// "vfs_open <path> -> 1|0 (<vfs|stdio>)" and counted.
class CoreFile {
public:
    ~CoreFile();
    CoreFile(const CoreFile&) = delete;
    CoreFile& operator=(const CoreFile&) = delete;

    static std::unique_ptr<CoreFile> open(retro_vfs_interface* vfs, const std::string& path, CallLog& log);
    int64_t size();
    bool seek(int64_t position);
    // Bytes read, 0 at the end, -1 on error.
    int64_t read(void* buffer, int64_t length);

private:
    CoreFile() = default;
    retro_vfs_interface* m_vfs = nullptr;
    retro_vfs_file_handle* m_handle = nullptr;
    std::FILE* m_file = nullptr;
};

// A whole file of at most `limit` bytes; false when it cannot be opened or
// read or is larger.
bool readCoreFile(retro_vfs_interface* vfs, const std::string& path, CallLog& log, size_t limit,
                  std::vector<uint8_t>& out);

} // namespace vcstandin
