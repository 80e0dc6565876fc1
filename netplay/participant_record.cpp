/*
 * Converts a participant record to JSON and back. Writing goes through compactJson, which toJson
 * parses again, so both forms share one list of members. Reading treats the object as foreign
 * input: a bad id or role rejects the whole record, while the other fields fall back to defaults.
 */
#include "netplay/participant_record.h"

#include "netplay/ordered_json.h"
#include "netplay/peer_nickname.h"
#include "netplay/session_values.h"

#include <QJsonDocument>

#include <limits>

QByteArray ParticipantRecord::compactJson() const
{
    OrderedJson object;
    // The id travels as text because a JSON number read as a double loses exactness above 2^53.
    object.add(QStringLiteral("id"), SessionValues::decimalText(id));
    object.add(QStringLiteral("nickname"), nickname);
    object.add(QStringLiteral("role"), SessionValues::roleText(role));
    object.add(QStringLiteral("readiness"), readiness);
    object.add(QStringLiteral("local"), local);
    object.add(QStringLiteral("host"), host);
    object.add(QStringLiteral("pingMs"), pingMs);
    if (matched)
        object.add(QStringLiteral("matched"), *matched);
    return object.text();
}

QJsonObject ParticipantRecord::toJson() const
{
    // The parsed object holds the same members but not their order, so text that needs the order
    // must come from compactJson.
    return QJsonDocument::fromJson(compactJson()).object();
}

std::optional<ParticipantRecord> ParticipantRecord::fromPeer(const QJsonObject& object, int roleLimit)
{
    const std::optional<quint64> id = SessionValues::readDecimal(object.value(QStringLiteral("id")));
    const std::optional<int> role = SessionValues::readRoleText(object.value(QStringLiteral("role")));
    // With a roleLimit of 4, role 4 passes and role 5 yields no record.
    if (!id || !role || *role > roleLimit)
        return std::nullopt;
    ParticipantRecord record;
    record.id = *id;
    record.role = *role;
    record.nickname = PeerNickname::peerNickname(object.value(QStringLiteral("nickname")), *id);
    record.readiness = cutAtCodePoint(object.value(QStringLiteral("readiness")).toString(), 32);
    record.host = object.value(QStringLiteral("host")).toBool(false);
    // Without a usable value the ping becomes -1, the field's own default.
    record.pingMs = static_cast<int>(SessionValues::readInteger(object.value(QStringLiteral("pingMs")), -1,
                                                                std::numeric_limits<int>::max())
                                         .value_or(-1));
    const QJsonValue matched = object.value(QStringLiteral("matched"));
    // Anything but a bool leaves matched unset, so compactJson omits the key again instead of
    // writing false.
    if (matched.isBool())
        record.matched = matched.toBool();
    return record;
}

int localRoleOf(const QList<ParticipantRecord>& participants, quint64 localId)
{
    for (const ParticipantRecord& record : participants) {
        if (record.id == localId)
            return record.role;
    }
    // 0 is also the spectator role, so the result alone does not tell a missing record from a
    // spectator.
    return 0;
}
