#include "update/core/file_moves.h"

#include "update/core/update_paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace vc::update {

namespace {

constexpr int kRenameAttempts = 20;
constexpr std::size_t kCompareBlock = 65536;

RenameFault g_renameFault = nullptr;
int g_retryPause = 100;

int renameOnce(const fs::path& source, const fs::path& destination)
{
    if (g_renameFault) {
        if (const int fault = g_renameFault(source, destination))
            return fault;
    }
    return ::rename(source.c_str(), destination.c_str()) == 0 ? 0 : errno;
}

void pause(int milliseconds)
{
    timespec remaining{milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

// Reads up to size bytes, retrying short reads; -1 on error.
ssize_t readBlock(int descriptor, char* buffer, std::size_t size)
{
    std::size_t total = 0;
    while (total < size) {
        const ssize_t count = ::read(descriptor, buffer + total, size - total);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return -1;
        if (count == 0)
            break;
        total += std::size_t(count);
    }
    return ssize_t(total);
}

bool contentsEqual(int a, int b)
{
    std::vector<char> left(kCompareBlock);
    std::vector<char> right(kCompareBlock);
    for (;;) {
        const ssize_t countA = readBlock(a, left.data(), left.size());
        const ssize_t countB = readBlock(b, right.data(), right.size());
        if (countA < 0 || countB < 0 || countA != countB)
            return false;
        if (countA == 0)
            return true;
        if (std::memcmp(left.data(), right.data(), std::size_t(countA)) != 0)
            return false;
    }
}

} // namespace

void setRenameFault(RenameFault fault)
{
    g_renameFault = fault;
}

void setRetryPauseMilliseconds(int milliseconds)
{
    g_retryPause = milliseconds;
}

bool replaceFileWithRetry(const fs::path& source, const fs::path& destination, std::string& error)
{
    int failure = 0;
    for (int attempt = 1; attempt <= kRenameAttempts; ++attempt) {
        failure = renameOnce(source, destination);
        if (failure == 0)
            return true;
        if (attempt < kRenameAttempts)
            pause(g_retryPause);
    }
    error = "Cannot replace " + source.string() + ": " + std::strerror(failure);
    return false;
}

bool linkFile(const fs::path& existing, const fs::path& newName)
{
    return ::link(existing.c_str(), newName.c_str()) == 0;
}

bool isSameFile(const fs::path& a, const fs::path& b)
{
    struct stat left {};
    struct stat right {};
    return ::lstat(a.c_str(), &left) == 0 && ::lstat(b.c_str(), &right) == 0 && left.st_dev == right.st_dev
        && left.st_ino == right.st_ino;
}

bool filesEqual(const fs::path& a, const fs::path& b)
{
    if (isReparsePointOrLink(a) || isReparsePointOrLink(b))
        return false;
    const int left = ::open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    const int right = ::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    bool equal = false;
    struct stat infoA {};
    struct stat infoB {};
    if (left >= 0 && right >= 0 && ::fstat(left, &infoA) == 0 && ::fstat(right, &infoB) == 0
        && S_ISREG(infoA.st_mode) && S_ISREG(infoB.st_mode) && infoA.st_size == infoB.st_size)
        equal = contentsEqual(left, right);
    if (left >= 0)
        ::close(left);
    if (right >= 0)
        ::close(right);
    return equal;
}

} // namespace vc::update
