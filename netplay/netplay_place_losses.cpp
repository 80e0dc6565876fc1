// Participants that lose their place but stay in the session are told why:
// one the roster goes on without, and a player whose place the host gave
// up while it was away, once it comes back. The texts travel as sources:
// each side shows them in its own language.
#include "netplay/netplay_controller.h"

#include "app/text_lookup.h"
#include "net/nickname_text.h"
#include "netplay/session_ops.h"

#include <cstdio>

namespace {

const char* const kLinkEnded
    = "Связь вашей игры с хостом прервалась: вы выведены из игры и вернётесь в неё в свою очередь.";
const char* const kGivenUpAfterWait = "Вы не вернулись вовремя, и хост отдал ваше место игрока: теперь вы зритель.";
const char* const kGivenUpByHost
    = "Хост перестал ждать вашего возвращения и отдал ваше место игрока: теперь вы зритель.";

} // namespace

void NetplayController::tellPlaceLost(PeerId peerId, const QString& text)
{
    transport.sendTo(peerId, vimo::net::MessageKind::SessionOp, SessionOps::textOp(QStringLiteral("place-lost"), text));
}

// Those the roster went on without that are still participants.
void NetplayController::tellRosterExits(const QSet<PeerId>& roster)
{
    const QHash<PeerId, QString> exits = placeLosses.takeRosterExits(roster);
    for (auto exit = exits.cbegin(); exit != exits.cend(); ++exit) {
        const ParticipantRecord* record = participants.find(exit.key());
        if (!record)
            continue;
        QString reason = exit.value();
        if (reason.isEmpty() && record->readiness == QStringLiteral("disconnected"))
            reason = QString::fromUtf8(kLinkEnded);
        if (!reason.isEmpty())
            tellPlaceLost(exit.key(), reason);
    }
}

void NetplayController::noteRosterExit(PeerId peerId, const QString& reason)
{
    placeLosses.noteRosterExit(peerId, reason);
}

// The lobby and stderr say so; the player hears it when it comes back.
// waitedOut: its own reconnect time passed; otherwise the game had stood
// still as long as its budget allows.
void NetplayController::giveUpAfterWait(const ParticipantRecord& record, bool waitedOut)
{
    statusText = waitedOut
        ? translateText(
              QStringLiteral("Участник %1 не вернулся за %2 с: его место игрока отдано, вернувшись, он станет зрителем."))
              .arg(record.nickname, QString::number(double(reconnectWaitMs) / 1000.0))
        : translateText(
              QStringLiteral("Участник %1 не вернулся, пока игра могла стоять: его место игрока отдано, вернувшись, он станет зрителем."))
              .arg(record.nickname);
    std::fprintf(stderr, "%s\n", qPrintable(statusText));
    placeLosses.noteGivenUp(identityOf(record.id), QString::fromUtf8(kGivenUpAfterWait));
}

void NetplayController::giveUpByHost(PeerId peerId)
{
    placeLosses.noteGivenUp(identityOf(peerId), QString::fromUtf8(kGivenUpByHost));
}

void NetplayController::tellIfGivenUp(PeerId peerId)
{
    const QString reason = placeLosses.takeGivenUp(identityOf(peerId));
    if (!reason.isEmpty())
        tellPlaceLost(peerId, reason);
}

// Client: the host's text, plain and bounded, in the lobby, a notice and
// on stderr.
void NetplayController::receivePlaceLost(const QJsonObject& object)
{
    const QString text = vimo::net::cleanPeerText(SessionOps::readText(object), SessionOps::maxNoticeLength);
    if (text.isEmpty())
        return;
    statusText = text;
    std::fprintf(stderr, "%s\n", qPrintable(translateText(text)));
    emit notice(text);
    refreshLobby();
}
