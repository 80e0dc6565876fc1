#pragma once

#include "platform/exclusive_file_lock.h"

#include <filesystem>
#include <string>

namespace vc::update {

// The update lock: an exclusive flock on ".vimo-update.lock" in the
// application directory, held while the object lives or until reset().
class UpdateLock {
public:
    bool acquire(const std::filesystem::path& applicationDir, std::string& error);
    void reset() { m_lock.reset(); }
    bool held() const { return m_lock.held(); }

private:
    platform::ExclusiveFileLock m_lock;
};

// Whether another process holds the update lock now: false when there is
// no lock file or it cannot be opened (a read-only installation).
bool isUpdateLockHeldElsewhere(const std::filesystem::path& applicationDir);

// Fails with "Unsafe update lock path." for a link, "Another update is
// running or the application directory is not writable." otherwise.
bool acquireUpdateLock(UpdateLock& lock, const std::filesystem::path& applicationDir, std::string& error);

} // namespace vc::update
