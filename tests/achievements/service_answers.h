/*
 * Turns the form body of an achievements call into the JSON that answers it, chosen by the "r"
 * field. Nothing is kept between calls: the game data comes from the ServiceGame passed in, so one
 * test should pass the same one for the hash lookup and for the game data that follows. Callers
 * take a request's body, hand it to serviceAnswer() and give the result back with status 200.
 */
#pragma once

// The answers of a small achievements service: one user, one game of three
// achievements. Both the in-process tests and the local HTTP server use it.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrlQuery>

struct ServiceGame {
    quint32 id = 4242;
    quint32 consoleId = 1;
    // Set by the test that loads a game, since the "gameid" answer is found by comparing with it.
    QString hash;
    QString title = QStringLiteral("Toy Game");
    // More achievements on "0xH000C=5", ids from 200.
    int extraAchievements = 0;
};

// The value of field name in a form body.
inline QByteArray formField(const QByteArray& body, const char* name)
{
    // A form body has the same syntax as a URL query, so it is parsed as one. Percent escapes are
    // decoded, a plus sign stays a plus, and a missing field gives an empty array.
    const QUrlQuery query(QString::fromLatin1(body));
    return query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded).toUtf8();
}

inline QByteArray serviceAnswer(const QByteArray& body, const ServiceGame& game)
{
    const QByteArray request = formField(body, "r");
    // Any user and password are accepted, and the token is the same each time.
    if (request == "login2") {
        return QByteArrayLiteral("{\"Success\":true,\"User\":\"u\",\"DisplayName\":\"u\",\"Token\":\"tok123\","
                                 "\"Score\":10,\"SoftcoreScore\":2,\"Messages\":0,\"Permissions\":1,"
                                 "\"AccountType\":\"Registered\"}");
    }
    if (request == "gameid") {
        // An unknown hash still gets a successful answer, with id 0 meaning that there is no such
        // game.
        const quint32 id = formField(body, "m").compare(game.hash.toLatin1(), Qt::CaseInsensitive) == 0 ? game.id : 0;
        return QStringLiteral("{\"Success\":true,\"GameID\":%1}").arg(id).toUtf8();
    }
    if (request == "patch") {
        QString extra;
        for (int i = 0; i < game.extraAchievements; ++i) {
            // Each entry starts with a comma because it follows the three fixed ones in the array.
            // With 40 extras the ids run from 200 to 239.
            extra += QStringLiteral(",{\"ID\":%1,\"MemAddr\":\"0xH000C=5\",\"Title\":\"Extra\",\"Description\":\"\","
                                    "\"Points\":1,\"Author\":\"a\",\"Modified\":1,\"Created\":1,\"BadgeName\":\"0\","
                                    "\"Flags\":3,\"Type\":\"\",\"Rarity\":1.0,\"RarityHardcore\":1.0}")
                         .arg(200 + i);
        }
        // In MemAddr, 0xH reads one byte, an underscore joins conditions that must all hold, and
        // ".300." asks for 300 hits: "Hold" needs the byte at 0x12 to be 7 for 300 frames. Each
        // arg() fills the lowest marker left, so the calls must keep the order of %1 to %4 and a
        // title must not contain such a marker.
        return QStringLiteral(
                   "{\"Success\":true,\"PatchData\":{\"ID\":%1,\"Title\":\"%2\",\"ConsoleID\":%3,"
                   "\"ImageIcon\":\"/Images/000001.png\",\"ImageIconURL\":\"\",\"RichPresencePatch\":\"\","
                   "\"Achievements\":["
                   "{\"ID\":101,\"MemAddr\":\"0xH000C=5\",\"Title\":\"Five\",\"Description\":\"Reach five\","
                   "\"Points\":5,\"Author\":\"a\",\"Modified\":1,\"Created\":1,\"BadgeName\":\"00101\","
                   "\"Flags\":3,\"Type\":\"\",\"Rarity\":12.5,\"RarityHardcore\":12.25},"
                   "{\"ID\":102,\"MemAddr\":\"0xH0010=1_0xH0011=1\",\"Title\":\"Never\",\"Description\":\"d\","
                   "\"Points\":10,\"Author\":\"a\",\"Modified\":1,\"Created\":1,\"BadgeName\":\"00102\","
                   "\"Flags\":3,\"Type\":\"\",\"Rarity\":1.0,\"RarityHardcore\":0.5},"
                   "{\"ID\":103,\"MemAddr\":\"0xH0012=7.300.\",\"Title\":\"Hold\",\"Description\":\"Hold seven\","
                   "\"Points\":25,\"Author\":\"a\",\"Modified\":1,\"Created\":1,\"BadgeName\":\"00103\","
                   "\"Flags\":3,\"Type\":\"\",\"Rarity\":2.0,\"RarityHardcore\":1.0}"
                   "%4],\"Leaderboards\":[]}}")
            .arg(game.id)
            .arg(game.title)
            .arg(game.consoleId)
            .arg(extra)
            .toUtf8();
    }
    if (request == "startsession")
        return QByteArrayLiteral("{\"Success\":true,\"Unlocks\":[],\"HardcoreUnlocks\":[],\"ServerNow\":1700000000}");
    if (request == "awardachievement") {
        // Echoes the id from the "a" field, so the answer names the achievement that was sent.
        return QStringLiteral("{\"Success\":true,\"Score\":15,\"SoftcoreScore\":2,\"AchievementID\":%1,"
                              "\"AchievementsRemaining\":2}")
            .arg(QString::fromLatin1(formField(body, "a")))
            .toUtf8();
    }
    // Other calls get a bare success, so that one without an answer of its own here does not count
    // as a failure.
    return QByteArrayLiteral("{\"Success\":true}");
}
