#include "update/core/update_lock.h"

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
    error = "Another update is running or the application directory is not writable.";
    return false;
}

bool acquireUpdateLock(UpdateLock& lock, const std::filesystem::path& applicationDir, std::string& error)
{
    return lock.acquire(applicationDir, error);
}

} // namespace vc::update
