/*
 * Checks the host's roster and turns it into the lineup a session works from. An entry's position
 * gives its address, and its place among the playing entries gives its player number, so two sides
 * agree on both only if they read the roster in the same order.
 */
#include "netplay/rollback/rollback_roster.h"

#include "app/text_lookup.h"

#include <limits>

namespace {

constexpr int kMinPlayers = 1;
constexpr int kMaxPlayers = 8;
constexpr int kLinkCablePlayers = 2;
constexpr int kMaxInputBytes = 224;
constexpr int kMaxDigits = 20;

// Decimal digits only, as the host writes ids; no sign, no spaces.
bool parseDecimalId(const QString& text, quint64& id)
{
    // The largest 64-bit value has 20 digits, so a longer text is refused before any arithmetic.
    if (text.isEmpty() || text.size() > kMaxDigits)
        return false;
    quint64 value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        const quint64 digit = quint64(c.unicode() - '0');
        // Tested before multiplying, because unsigned overflow would wrap silently. After
        // 1844674407370955161 a digit 5 still fits, while a 6 is refused.
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    id = value;
    return true;
}

} // namespace

int RollbackLineup::playerNumberOf(quint64 id) const
{
    for (qsizetype k = 0; k < players.size(); ++k) {
        if (players[k].id == id)
            return int(k) + 1;
    }
    return 0;
}

// The pointer refers to an element of participants, so it must not be kept across a change to that
// list.
const RollbackParticipant* RollbackLineup::participantWithId(quint64 id) const
{
    for (const RollbackParticipant& participant : participants) {
        if (participant.id == id)
            return &participant;
    }
    return nullptr;
}

const RollbackParticipant* RollbackLineup::participantAt(quint32 address) const
{
    for (const RollbackParticipant& participant : participants) {
        if (participant.address == address)
            return &participant;
    }
    return nullptr;
}

bool rollbackPlayerLimit(const QJsonObject& description, int& limit, QString& error)
{
    if (description.value("linkCable").toBool(false)) {
        limit = kLinkCablePlayers;
        return true;
    }
    // A missing count reads as 2, but one that is present and not a whole number reads as -1 and
    // fails the range check.
    const int count = description.value("playerCount").toInt(description.contains("playerCount") ? -1 : 2);
    if (count < kMinPlayers || count > kMaxPlayers) {
        error = QStringLiteral("Invalid RBK controller topology");
        return false;
    }
    limit = count;
    return true;
}

bool readRollbackRoster(const QJsonArray& roster, int playerLimit, int inputSize, bool picoGame, quint64 localId,
                        RollbackLineup& lineup, QString& error)
{
    lineup = {};
    bool hostPresent = false;
    bool localPresent = false;
    for (qsizetype k = 0; k < roster.size(); ++k) {
        const QJsonObject entry = roster.at(k).toObject();
        quint64 id = 0;
        const int role = entry.value("role").toInt(-1);
        // The unsigned comparison refuses negative roles as well: a missing role reads as -1,
        // which becomes the largest unsigned value.
        if (!parseDecimalId(entry.value("id").toString(), id) || unsigned(role) > unsigned(playerLimit)) {
            error = QStringLiteral("Invalid RBK participant");
            return false;
        }
        if (lineup.participantWithId(id)) {
            error = QStringLiteral("Duplicate RBK participant");
            return false;
        }
        const RollbackParticipant participant {id, role, RollbackLineup::kFirstAddress + quint32(k)};
        lineup.participants.append(participant);
        // Host 0 with role 0, id 7 with role 0 and id 9 with role 2 give the players 0 and 9,
        // numbered 1 and 2.
        if (role != 0 || id == 0)
            lineup.players.append(participant);
        hostPresent = hostPresent || id == 0;
        localPresent = localPresent || id == localId;
    }
    const qsizetype players = lineup.players.size();
    // Tested ahead of the general limit so that a Pico game gets its own message: five players of
    // 39 bytes need 195 of the 224 bytes, six would need 234.
    if (picoGame && inputSize * players > kMaxInputBytes) {
        error = translateText(QStringLiteral("Для Pico доступно до пяти активных участников; остальные могут быть зрителями."));
        return false;
    }
    if (!hostPresent || !localPresent || players < 1 || players > RollbackLineup::kMaxEntries
        || inputSize * players > kMaxInputBytes) {
        error = QStringLiteral("Unsupported RBK roster");
        return false;
    }
    return true;
}

QByteArray rollbackAddressText(quint32 address)
{
    return QByteArray::number(address >> 24) + '.' + QByteArray::number((address >> 16) & 0xFF) + '.'
        + QByteArray::number((address >> 8) & 0xFF) + '.' + QByteArray::number(address & 0xFF);
}
