/*
 * Reads a regular file into memory up to a size limit, and writes whole files either in place or
 * by way of a temporary neighbour. Both writers share writeOpened and differ in the open flags
 * they pass. Failures come back as return values, and a failed read leaves the output string
 * empty.
 */
#include "update/core/bounded_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vc::update {

BoundedRead readBoundedFile(const std::filesystem::path& path, std::size_t limit, std::string& bytes)
{
    bytes.clear();
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait here, before fstat can
    // reject it.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return BoundedRead::Unreadable;
    struct stat info {};
    BoundedRead result = BoundedRead::Read;
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
        result = BoundedRead::Unreadable;
    char block[65536];
    // Reads until end of file instead of relying on the reported size. The limit is tested before
    // appending: with a limit of 100000, blocks of 65536 and 40000 would make 105536, so the
    // result is TooLarge, while exactly 100000 bytes pass.
    while (result == BoundedRead::Read) {
        const ssize_t count = ::read(descriptor, block, sizeof block);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            result = BoundedRead::Unreadable;
        else if (count == 0)
            break;
        else if (bytes.size() + std::size_t(count) > limit)
            result = BoundedRead::TooLarge;
        else
            bytes.append(block, std::size_t(count));
    }
    ::close(descriptor);
    if (result != BoundedRead::Read)
        bytes.clear();
    return result;
}

} // namespace vc::update

namespace vc::update {

namespace {

bool writeOpened(const std::filesystem::path& path, int flags, const std::string& bytes)
{
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
    if (descriptor < 0)
        return false;
    std::size_t written = 0;
    bool ok = true;
    while (ok && written < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        // A short write continues from the new offset; a count of zero is a failure, which keeps
        // the loop from spinning.
        ok = count > 0;
        if (ok)
            written += std::size_t(count);
    }
    // close() stands first so that it runs even after a failed write; its own error counts, as
    // some file systems report write errors only then.
    return ::close(descriptor) == 0 && ok;
}

} // namespace

bool writeWholeFile(const std::filesystem::path& path, const std::string& bytes)
{
    return writeOpened(path, O_TRUNC, bytes);
}

bool replaceWholeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::path partial = path;
    // The temporary file shares the target's directory, so the rename stays on one file system and
    // readers see either the old or the new contents. For "state" in process 42 it is
    // ".state.partial-42".
    partial.replace_filename("." + path.filename().string() + ".partial-" + std::to_string(::getpid()));
    std::error_code error;
    // A file left by a crash goes first; a link planted there is never followed.
    std::filesystem::remove(partial, error);
    if (writeOpened(partial, O_EXCL | O_NOFOLLOW, bytes)) {
        std::filesystem::rename(partial, path, error);
        if (!error)
            return true;
    }
    std::filesystem::remove(partial, error);
    return false;
}

} // namespace vc::update
