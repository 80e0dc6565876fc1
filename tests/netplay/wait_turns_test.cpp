#include "netplay/wait_turns.h"

#include <gtest/gtest.h>

namespace {

QList<quint64> served(WaitTurns& turns)
{
    QList<quint64> order;
    while (const std::optional<quint64> peer = turns.take())
        order.append(*peer);
    return order;
}

} // namespace

// One participant per address at a time, the addresses in rotation: a
// newcomer behind another address waits for one of a crowd's turns at most;
// asking again keeps a participant's place, one that leaves loses it.
TEST(WaitTurnsTest, AddressesTakeTurnsWhateverTheirNumbers)
{
    const QString crowd = QStringLiteral("127.0.0.1");
    const QString other = QStringLiteral("127.0.0.2");
    WaitTurns turns;
    for (quint64 peer = 1; peer <= 4; ++peer)
        turns.ask(peer, crowd);
    turns.ask(9, other);
    turns.ask(1, crowd);
    EXPECT_EQ(turns.take(), 1u);
    EXPECT_EQ(turns.take(), 9u) << "the other address's turn";
    turns.ask(10, other);
    turns.withdraw(3);
    EXPECT_EQ(served(turns), (QList<quint64> {2, 10, 4}));
    EXPECT_TRUE(turns.isEmpty());

    // An address whose last participant left hands the turn on to the next.
    turns.ask(1, crowd);
    turns.ask(9, other);
    turns.ask(20, QStringLiteral("127.0.0.3"));
    EXPECT_EQ(turns.take(), 1u);
    turns.ask(2, crowd);
    turns.withdraw(9);
    EXPECT_EQ(served(turns), (QList<quint64> {20, 2}));
}
