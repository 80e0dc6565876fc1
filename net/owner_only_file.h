#pragma once

#include <QString>

namespace vimo::net {

// Whether the file at the path (links followed) lets only its owner read or
// write it: no rights for the group or others, and no execute right.
bool isOwnerOnly(const QString& path);

// Takes away every right but the owner's read and write.
bool makeOwnerOnly(const QString& path);

} // namespace vimo::net
