/*
 * Takes the update lock for an installing process and lets others probe it without keeping it.
 * Both sides must use the same file name, or the probe would look at a different lock.
 */
#include "update/core/update_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vc::update {

bool UpdateLock::acquire(const std::filesystem::path& applicationDir, std::string& error)
{
    switch (m_lock.acquire((applicationDir / ".vimo-update.lock").string())) {
    case platform::ExclusiveFileLock::Result::Acquired:
        return true;
    case platform::ExclusiveFileLock::Result::LinkRefused:
        error = "Unsafe update lock path.";
        return false;
    case platform::ExclusiveFileLock::Result::Busy:
        break;
    }
    // Busy covers two causes that are not told apart here, hence the wording.
    error = "Another update is running or the application directory is not writable.";
    return false;
}

bool acquireUpdateLock(UpdateLock& lock, const std::filesystem::path& applicationDir, std::string& error)
{
    return lock.acquire(applicationDir, error);
}

bool isUpdateLockHeldElsewhere(const std::filesystem::path& applicationDir)
{
    // Opened without O_CREAT, so probing leaves no lock file behind.
    const int descriptor = ::open((applicationDir / ".vimo-update.lock").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return false;
    // A shared lock waits only for the exclusive one of an update.
    int result = 0;
    do {
        result = ::flock(descriptor, LOCK_SH | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    // EWOULDBLOCK alone means held; other flock errors count as free. A shared lock gained here
    // ends with the close below.
    const bool held = result != 0 && errno == EWOULDBLOCK;
    ::close(descriptor);
    return held;
}

} // namespace vc::update
