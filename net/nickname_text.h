#pragma once

#include <QString>

namespace vimo::net {

constexpr qsizetype kPeerNicknameLimit = 48;

// The one rule for a nickname that came from a peer or from a file it
// reached: control and format characters (direction overrides among them)
// are removed, blanks trimmed, and the rest cut to limit UTF-16 units
// without splitting a surrogate pair. May be empty.
QString cleanNickname(const QString& text, qsizetype limit = kPeerNicknameLimit);

// The same rule for any text a peer sends to be shown (a host's reason).
QString cleanPeerText(const QString& text, qsizetype limit);

} // namespace vimo::net
