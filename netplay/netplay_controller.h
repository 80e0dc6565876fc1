#pragma once

#include "netplay/peer_nickname.h"

#include <QJsonArray>
#include <QString>

class QSettings;

// The netplay side of the main window. For now the player's nickname only:
// there are no sessions and so no bans yet.
class NetplayController {
public:
    static constexpr int maxNicknameLength = PeerNickname::maxOwnLength;

    // settings is the main window's and outlives the controller.
    explicit NetplayController(QSettings* settings);

    // "netplay/nickname", by default the host name; trimmed, at most 32
    // characters.
    QString nickname() const;
    void setNickname(const QString& nickname);
    // Permanent bans as {fingerprint, nickname, persistent}; none yet.
    QJsonArray banList() const;
    void unban(const QString& fingerprint);

private:
    QSettings* const settings;
};
