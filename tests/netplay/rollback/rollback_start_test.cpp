// What the rollback session's start checks before the library is asked:
// the roster, the epoch and the controller topology.
#include "netplay/rollback/rollback_roster.h"
#include "netplay/rollback/rollback_session.h"

#include "core/core_host.h"

#include <gtest/gtest.h>

namespace {

// Feeds hand-built JSON to readRollbackRoster, rollbackPlayerLimit and RollbackSession::start, and
// compares the returned flag, the exact error text and, on success, the values read. The helpers
// build rosters whose entries carry an id and, unless it is undefined, a role. The refusals run as
// tables, one loop per table. The roster tests call the reader directly, while the last test goes
// through a session and also expects it to stay inactive after each refusal.
QJsonObject entry(const QJsonValue& id, const QJsonValue& role)
{
    QJsonObject object {{"id", id}};
    if (!role.isUndefined())
        object.insert("role", role);
    return object;
}

// Takes objects only, so the case with a bare number as an entry builds its QJsonArray by hand.
QJsonArray roster(std::initializer_list<QJsonObject> entries)
{
    QJsonArray array;
    for (const QJsonObject& object : entries)
        array.append(object);
    return array;
}

// Ids run from "0" to count - 1 and roles alternate 1, 2, 1, 2, so every role stays within a limit
// of 2 however long the roster is.
QJsonArray largeRoster(int count)
{
    QJsonArray array;
    for (int k = 0; k < count; ++k)
        array.append(entry(QString::number(k), 1 + k % 2));
    return array;
}

TEST(RollbackRoster, RefusesRostersTheLibraryCannotRun)
{
    struct Case {
        const char* name;
        QJsonArray roster;
        quint64 localId;
        bool pico;
        int limit;
        // Null selects the Pico message: that text is Cyrillic and would not survive fromLatin1,
        // which converts the others.
        const char* error;
    };
    const QString picoLimit = QStringLiteral("Для Pico доступно до пяти активных участников; остальные могут быть зрителями.");
    // Ids are compared as numbers, so "0" and "00" collide. 18446744073709551616 is one more than
    // a quint64 holds. The limit bounds the role: 3 is refused under a limit of 2. Local id 4 is
    // absent from {0, 9}; in the case after it the local id 3 is present, but id 0, the host, is
    // not.
    const Case cases[] = {
        {"\"0\" and \"00\"", roster({entry("0", 1), entry("00", 2)}), 0, false, 2, "Duplicate RBK participant"},
        {"id as a number", roster({entry("0", 1), entry(5, 2)}), 0, false, 2, "Invalid RBK participant"},
        {"id with a sign", roster({entry("+1", 1), entry("0", 2)}), 0, false, 2, "Invalid RBK participant"},
        {"id with a space", roster({entry("0", 1), entry(" 1", 2)}), 0, false, 2, "Invalid RBK participant"},
        {"id past 2^64", roster({entry("0", 1), entry("18446744073709551616", 2)}), 0, false, 2, "Invalid RBK participant"},
        {"empty id", roster({entry("0", 1), entry("", 2)}), 0, false, 2, "Invalid RBK participant"},
        {"role missing", roster({entry("0", QJsonValue::Undefined)}), 0, false, 2, "Invalid RBK participant"},
        {"role past the limit", roster({entry("0", 3)}), 0, false, 2, "Invalid RBK participant"},
        {"role -1", roster({entry("0", -1)}), 0, false, 2, "Invalid RBK participant"},
        {"role as text", roster({entry("0", "1")}), 0, false, 2, "Invalid RBK participant"},
        {"entry not an object", QJsonArray {entry("0", 1), 7}, 0, false, 2, "Invalid RBK participant"},
        {"no local id", roster({entry("0", 1), entry("9", 2)}), 4, false, 2, "Unsupported RBK roster"},
        {"no host", roster({entry("3", 1), entry("9", 2)}), 3, false, 2, "Unsupported RBK roster"},
        {"6 Pico players", roster({entry("0", 1), entry("1", 2), entry("2", 3), entry("3", 4), entry("4", 5), entry("5", 6)}),
         0, true, 8, nullptr},
    };
    for (const Case& item : cases) {
        RollbackLineup lineup;
        QString error;
        const int inputSize = item.pico ? 39 : 7;
        EXPECT_FALSE(readRollbackRoster(item.roster, item.limit, inputSize, item.pico, item.localId, lineup, error))
            << item.name;
        EXPECT_EQ(error, item.error ? QString::fromLatin1(item.error) : picoLimit) << item.name;
    }
}

TEST(RollbackRoster, NumbersPlayersAndAddressesInRosterOrder)
{
    // The ids are deliberately out of numeric order, so numbers can only come from the position.
    // Addresses count every participant, player numbers skip the spectator in the middle: id 3 is
    // fourth in the roster but player 3.
    const QJsonArray five {entry("0", 0), entry("17", 2), entry("18446744073709551615", 0), entry("3", 1),
                           entry("4", 1)};
    RollbackLineup lineup;
    QString error;
    ASSERT_TRUE(readRollbackRoster(five, 2, 39, true, 17, lineup, error)) << error.toStdString();
    ASSERT_EQ(lineup.participants.size(), 5);
    EXPECT_EQ(lineup.participants[2].id, 18446744073709551615u);
    EXPECT_EQ(rollbackAddressText(lineup.participants[4].address), "10.1.0.5");
    // The host plays even with role 0; other spectators do not.
    ASSERT_EQ(lineup.players.size(), 4);
    EXPECT_EQ(lineup.playerNumberOf(0), 1);
    EXPECT_EQ(lineup.playerNumberOf(17), 2);
    EXPECT_EQ(lineup.playerNumberOf(3), 3);
    // Zero means that the participant is not a player.
    EXPECT_EQ(lineup.playerNumberOf(18446744073709551615u), 0);
    EXPECT_EQ(lineup.participantAt(0x0A010002)->id, 17u);
    EXPECT_EQ(lineup.participantAt(0x0A010006), nullptr);

    // Five Pico players fit, and 32 plain ones.
    EXPECT_TRUE(readRollbackRoster(roster({entry("0", 1), entry("1", 2), entry("2", 3), entry("3", 4), entry("4", 5)}),
                                   8, 39, true, 0, lineup, error));
    // The local id 31 is the last one in the roster. The lineup still holds the five players read
    // before, so a size of 32 also shows that a read replaces the old content.
    EXPECT_TRUE(readRollbackRoster(largeRoster(32), 2, 7, false, 31, lineup, error));
    EXPECT_EQ(lineup.players.size(), 32);
}

TEST(RollbackRoster, ReadsThePlayerLimitOfTheTopology)
{
    struct Case {
        QJsonObject description;
        // A limit of -1 marks a description that must be refused.
        int limit;
    };
    // Without playerCount the limit is 2. The accepted range is tested at its ends, 1 and 8, and
    // just outside them, 0 and 9. With linkCable the limit is 2 and the count is not looked at,
    // since even 9 passes there.
    const Case cases[] = {
        {{}, 2},
        {{{"playerCount", 8}}, 8},
        {{{"playerCount", 1}}, 1},
        {{{"playerCount", 9}, {"linkCable", true}}, 2},
        {{{"playerCount", 0}}, -1},
        {{{"playerCount", 9}}, -1},
        {{{"playerCount", "4"}}, -1},
    };
    for (const Case& item : cases) {
        // No accepted case expects 0, so a call that succeeds without setting the limit fails the
        // comparison.
        int limit = 0;
        QString error;
        EXPECT_EQ(rollbackPlayerLimit(item.description, limit, error), item.limit > 0);
        if (item.limit > 0)
            EXPECT_EQ(limit, item.limit);
        else
            EXPECT_EQ(error, "Invalid RBK controller topology");
    }
}

TEST(RollbackSessionStart, RefusesABadEpochOrRosterSizeAndStaysInactive)
{
    CoreHost host(QStringLiteral("/nonexistent/core.so"), QStringLiteral("/nonexistent"));
    // All cases share one session, so a refused start must not change the answer to the next one.
    const auto session = RollbackSession::create();
    struct Case {
        const char* name;
        quint64 epoch;
        QJsonArray roster;
        const char* error;
    };
    // The order of checks matters here, because the local id 5 is missing from several rosters:
    // epoch 0 and the duplicate must be reported before the missing local id. 33 entries is one
    // more than the 32 the reader accepts above.
    const Case cases[] = {
        {"epoch 0", 0, roster({entry("0", 1)}), "Invalid RBK roster"},
        {"empty roster", 1, QJsonArray {}, "Invalid RBK roster"},
        {"33 entries", 1, largeRoster(33), "Invalid RBK roster"},
        {"duplicate", 2, roster({entry("0", 1), entry("00", 1)}), "Duplicate RBK participant"},
        {"no local id", 2, roster({entry("0", 1)}), "Unsupported RBK roster"},
    };
    for (const Case& item : cases) {
        QString error;
        EXPECT_FALSE(session->start(host, item.epoch, item.roster, 5, {}, error)) << item.name;
        EXPECT_EQ(error, item.error) << item.name;
        EXPECT_FALSE(session->isActive()) << item.name;
        // Nothing is queued for a session that did not start.
        session->receiveDatagram(0, QByteArray(16, '\0'));
        QString idleError;
        EXPECT_TRUE(session->idle(idleError));
    }
}

} // namespace
