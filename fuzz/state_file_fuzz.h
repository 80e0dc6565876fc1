#pragma once

#include <QByteArray>

// The game and core the state file target's files belong to.
inline QByteArray fuzzContentDigest()
{
    return QByteArray(32, '\x11');
}

inline QByteArray fuzzStateCompatibility()
{
    return QByteArray(32, '\x22');
}
