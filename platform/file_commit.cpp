#include "platform/file_commit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vc::platform {

namespace {

CommitResult failure(int error, std::string* errorText)
{
    if (error == EEXIST)
        return CommitResult::DestinationExists;
    if (errorText)
        *errorText = std::strerror(error);
    return CommitResult::Failed;
}

// File systems without RENAME_NOREPLACE still refuse a hard link onto an
// existing name.
CommitResult linkIntoPlace(const std::string& temporaryPath, const std::string& destination, std::string* errorText)
{
    if (::link(temporaryPath.c_str(), destination.c_str()) != 0)
        return failure(errno, errorText);
    ::unlink(temporaryPath.c_str());
    return CommitResult::Committed;
}

} // namespace

CommitResult commitWithoutReplacing(const std::string& temporaryPath, const std::string& destination,
                                    std::string* errorText)
{
    if (::renameat2(AT_FDCWD, temporaryPath.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
        return CommitResult::Committed;
    const int error = errno;
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP)
        return linkIntoPlace(temporaryPath, destination, errorText);
    return failure(error, errorText);
}

} // namespace vc::platform
