#include "platform/exclusive_file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vc::platform {

ExclusiveFileLock::~ExclusiveFileLock()
{
    reset();
}

ExclusiveFileLock::ExclusiveFileLock(ExclusiveFileLock&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
{
}

ExclusiveFileLock& ExclusiveFileLock::operator=(ExclusiveFileLock&& other) noexcept
{
    if (this != &other) {
        reset();
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

ExclusiveFileLock::Result ExclusiveFileLock::acquire(const std::string& path)
{
    reset();
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        return Result::LinkRefused;
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (descriptor < 0)
        return errno == ELOOP ? Result::LinkRefused : Result::Busy;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return Result::Busy;
    }
    m_descriptor = descriptor;
    return Result::Acquired;
}

void ExclusiveFileLock::reset()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

} // namespace vc::platform
