/*
 * Reads files through the frontend's VFS interface when one is given and through stdio otherwise,
 * behind one set of size, seek and read calls. Opening logs and counts the attempt; the whole-file
 * reader builds on it and enforces a size limit.
 */
#include "testcore/core_files.h"

namespace vcstandin {

// Closing goes through the stored interface, so that interface must outlive the file.
CoreFile::~CoreFile()
{
    if (m_handle)
        m_vfs->close(m_handle);
    if (m_file)
        std::fclose(m_file);
}

std::unique_ptr<CoreFile> CoreFile::open(retro_vfs_interface* vfs, const std::string& path, CallLog& log)
{
    std::unique_ptr<CoreFile> file(new CoreFile);
    file->m_vfs = vfs;
    if (vfs)
        file->m_handle = vfs->open(path.c_str(), VCORE_VFS_FILE_ACCESS_READ, 0);
    else
        file->m_file = std::fopen(path.c_str(), "rb");
    const bool opened = file->m_handle || file->m_file;
    log.count(Counter::VfsOpens);
    if (!opened)
        log.count(Counter::VfsFailures);
    log.write("vfs_open %s -> %d (%s)", path.c_str(), opened ? 1 : 0, vfs ? "vfs" : "stdio");
    // On failure the object is dropped and null returned, so callers never hold a file without a
    // handle.
    return opened ? std::move(file) : nullptr;
}

int64_t CoreFile::size()
{
    if (m_handle)
        return m_vfs->size(m_handle);
    const long at = std::ftell(m_file);
    if (std::fseek(m_file, 0, SEEK_END) != 0)
        return -1;
    const long end = std::ftell(m_file);
    // Restores the position, so asking for the size does not disturb later reads.
    std::fseek(m_file, at, SEEK_SET);
    return end;
}

bool CoreFile::seek(int64_t position)
{
    if (m_handle)
        return m_vfs->seek(m_handle, position, VCORE_VFS_SEEK_POSITION_START) == position;
    return std::fseek(m_file, long(position), SEEK_SET) == 0;
}

int64_t CoreFile::read(void* buffer, int64_t length)
{
    if (m_handle)
        return m_vfs->read(m_handle, buffer, uint64_t(length));
    const size_t got = std::fread(buffer, 1, size_t(length), m_file);
    // Zero means end of file; -1 is kept for an error with nothing read.
    return got == 0 && std::ferror(m_file) ? -1 : int64_t(got);
}

bool readCoreFile(retro_vfs_interface* vfs, const std::string& path, CallLog& log, size_t limit,
                  std::vector<uint8_t>& out)
{
    out.clear();
    std::unique_ptr<CoreFile> file = CoreFile::open(vfs, path, log);
    if (!file)
        return false;
    const int64_t size = file->size();
    // The limit is checked before the buffer grows.
    if (size < 0 || uint64_t(size) > limit)
        return false;
    out.resize(size_t(size));
    int64_t done = 0;
    // A read may return fewer bytes than asked, so it repeats; ending before the reported size
    // counts as failure.
    while (done < size) {
        const int64_t got = file->read(out.data() + done, size - done);
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

} // namespace vcstandin
