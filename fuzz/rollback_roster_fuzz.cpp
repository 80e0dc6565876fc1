// The roster a host hands every participant: the first byte picks the
// player limit (1..8), whether the game is a Pico game and the local id
// (0..3); the rest is the JSON text. A roster that reads holds distinct ids,
// roles within the limit, the host and the local participant, and players
// whose bytes fit the library.
#include "fuzz_input.h"
#include "netplay/rollback/rollback_roster.h"

#include <QJsonDocument>

#include <cstdint>
#include <set>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 16384)
        return 0;
    const int limit = 1 + (data[0] & 7);
    const bool pico = (data[0] & 8) != 0;
    const quint64 localId = (data[0] >> 4) & 3;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    if (!document.isArray())
        return 0;
    RollbackLineup lineup;
    QString error;
    const int inputSize = pico ? 39 : 7;
    if (!readRollbackRoster(document.array(), limit, inputSize, pico, localId, lineup, error)) {
        require(!error.isEmpty());
        return 0;
    }
    require(lineup.participants.size() == document.array().size());
    require(!lineup.players.isEmpty() && lineup.players.size() * inputSize <= 224);
    std::set<quint64> ids;
    for (qsizetype k = 0; k < lineup.participants.size(); ++k) {
        const RollbackParticipant& participant = lineup.participants[k];
        require(ids.insert(participant.id).second);
        require(participant.role >= 0 && participant.role <= limit);
        require(participant.address == RollbackLineup::kFirstAddress + quint32(k));
        require(lineup.participantAt(participant.address) == &participant);
    }
    qsizetype players = 0;
    for (const RollbackParticipant& participant : lineup.participants)
        players += participant.role != 0 || participant.id == 0;
    require(players == lineup.players.size() && lineup.playerNumberOf(0) >= 1);
    require(ids.count(localId) == 1);
    return 0;
}
