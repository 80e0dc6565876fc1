/*
 * Checks and sets file permissions so that only the owner may read and write, using one mask for
 * the rights beyond that.
 */
#include "net/owner_only_file.h"

#include <QFile>

namespace vimo::net {

namespace {

constexpr QFileDevice::Permissions kBeyondOwnerReadWrite = QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                           | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                           | QFileDevice::ReadOther | QFileDevice::WriteOther
                                                           | QFileDevice::ExeOther;

} // namespace

bool isOwnerOnly(const QString& path)
{
    return !(QFile::permissions(path) & kBeyondOwnerReadWrite);
}

bool makeOwnerOnly(const QString& path)
{
    // Reads the rights back after setting them, so a file system that accepts the call without
    // applying it yields false.
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner) && isOwnerOnly(path);
}

} // namespace vimo::net
