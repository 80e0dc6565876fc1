#pragma once

#include <string>

namespace vc::platform {

// An exclusive advisory lock (flock) on a file that is created when missing.
// The lock lasts while the object holds the descriptor; the system releases
// it when the process ends. The descriptor is not passed to child programs.
class ExclusiveFileLock {
public:
    enum class Result { Acquired, LinkRefused, Busy };

    ExclusiveFileLock() = default;
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock(ExclusiveFileLock&& other) noexcept;
    ExclusiveFileLock& operator=(ExclusiveFileLock&& other) noexcept;

    // Busy covers a lock held elsewhere and a file that cannot be opened or
    // created; LinkRefused a path that is a symbolic link.
    Result acquire(const std::string& path);
    void reset();
    bool held() const { return m_descriptor >= 0; }

private:
    int m_descriptor = -1;
};

} // namespace vc::platform
