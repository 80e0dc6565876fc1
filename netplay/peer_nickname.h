#pragma once

#include "app/text_cut.h"
#include "net/nickname_text.h"

#include <QJsonValue>
#include <QString>

// Nicknames as shown to others. Our own is trimmed and cut to 32 UTF-16
// units; a peer's loses control and format characters, is trimmed, cut to
// 48 units and falls back to its id when nothing is left. Neither splits a
// surrogate pair.
namespace PeerNickname {

constexpr int maxOwnLength = 32;
constexpr int maxPeerLength = int(vimo::net::kPeerNicknameLimit);

QString ownNickname(const QString& text);
// A non-string reads as empty.
QString peerNickname(const QJsonValue& value, quint64 peerId);

} // namespace PeerNickname
