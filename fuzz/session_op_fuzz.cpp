// Netplay messages as a peer may send them: session ops to either side, the
// configuration and command requests. A lobby op or configuration that reads
// keeps every field within its limits and reads the same once written back;
// the command gate never runs a request from a peer that is not allowed
// unless it releases that peer's own hold.
#include "fuzz_input.h"
#include "netplay/command_gate.h"
#include "netplay/peer_nickname.h"
#include "netplay/session_ops.h"
#include "netplay/session_values.h"

#include <cstdint>

using namespace SessionOps;
using vimo::net::kMaxPayload;

namespace {

void checkLobbyOp(const QJsonObject& object)
{
    const std::optional<LobbyOp> lobby = readLobbyOp(object, 1);
    if (!lobby)
        return;
    const GameLayout& layout = lobby->layout;
    const int limit = layout.linkCable ? 2 : layout.playerCount;
    require(lobby->participants.size() <= maxParticipants);
    for (const ParticipantRecord& record : lobby->participants) {
        require(record.role >= 0 && record.role <= limit);
        require(!record.nickname.isEmpty() && record.nickname.size() <= PeerNickname::maxPeerLength);
        require(record.readiness.size() <= 32);
    }
    const std::optional<LobbyOp> again = readLobbyOp(readObject(lobbyOp(*lobby), kMaxPayload), 1);
    require(again.has_value() && again->participants.size() == lobby->participants.size());
    for (qsizetype i = 0; i < again->participants.size(); ++i)
        require(again->participants[i].compactJson() == lobby->participants[i].compactJson());
}

void checkConfiguration(const QByteArray& payload)
{
    const std::optional<SessionConfiguration> configuration = readConfiguration(payload);
    if (!configuration)
        return;
    require(configuration->name.size() <= maxContentNameLength);
    require(configuration->layout.playerCount >= 1 && configuration->layout.playerCount <= 8);
    require(configuration->layout.roleKinds.size() <= 8);
    const std::optional<SessionConfiguration> again = readConfiguration(SessionOps::configuration(*configuration));
    require(again.has_value() && again->manifest == configuration->manifest);
}

void checkCommand(const QByteArray& payload)
{
    CommandGate gate;
    require(!gate.request(5, payload, false, 0).has_value());
    const std::optional<QByteArray> ran = gate.request(5, payload, true, 0);
    if (ran)
        require(*ran == payload);
    if (CommandGate::isHeldInputRelease(payload))
        require(!ran.has_value());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray payload(reinterpret_cast<const char*>(data), qsizetype(size));
    const QJsonObject object = readObject(payload, kMaxPayload);
    require(!(takesOp(opName(object), true) && takesOp(opName(object), false)));
    checkLobbyOp(object);
    checkConfiguration(payload);
    checkCommand(payload);
    if (const std::optional<UdpOp> udp = readUdpOp(object))
        require(udp->port != 0 && udp->key.size() == 32);
    if (const std::optional<SnapshotOffset> offset = readSnapshotOffset(object))
        require(offset->epoch != 0 && offset->offset >= 0);
    require((readSlotsMask(object) & ~slotMaskBits) == 0);
    require(readText(object).size() <= maxNoticeLength);
    return 0;
}
