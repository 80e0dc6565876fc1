#pragma once

#include "core/state_blob_format.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// State files ("VCSTATE1"): a 108-byte header (magic, content digest, state
// compatibility digest, SHA-256 of the payload, big-endian 32-bit payload
// length), then the payload: the core state, optionally inside a host block
// with achievement progress ("VCHOST01"), optionally inside a script wrapper
// with the scripts' timeline ("VCSCPT01"). A block is its magic, the 32-bit
// lengths of its inner part and its tail, then both parts.
namespace StateFile {

inline constexpr qint64 kHeaderSize = 108;
inline constexpr qint64 kBlockHeaderSize = 16;
inline constexpr qint64 kAchievementLimit = 2097152; // 2 MiB
inline constexpr qint64 kScriptLimit = 262144; // 256 KiB
inline constexpr qint64 kPayloadLimit = kBlockHeaderSize + kCoreStateLimit + kScriptLimit;

QByteArray wrapHostBlock(const QByteArray& coreState, const QByteArray& achievementProgress);
QByteArray wrapScriptBlock(const QByteArray& payload, const QByteArray& timeline);
QByteArray fileBytes(const QByteArray& contentDigest, const QByteArray& compatibility, const QByteArray& payload);

// Checks a whole file against the game and the core's state layout and
// takes off the script wrapper: inner is the rest of the payload, timeline
// empty when there is no wrapper. Both view into file.
bool open(QByteArrayView file, QByteArrayView contentDigest, QByteArrayView compatibility, QByteArrayView* inner,
          QByteArrayView* timeline, QString* error);

// Takes off the host block: progress is empty when there is none.
bool splitHostBlock(QByteArrayView inner, QByteArrayView* coreState, QByteArrayView* progress, QString* error);

} // namespace StateFile
