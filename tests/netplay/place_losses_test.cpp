// What the host keeps to tell participants why they lost their place.
#include "netplay/place_losses.h"

#include <gtest/gtest.h>

namespace {

// A reason goes with the exit it was noted for; a note for a participant
// that stayed in the roster does not wait for a later exit of another cause.
TEST(PlaceLossesTest, ARosterExitTakesOnlyTheReasonNotedForIt)
{
    PlaceLosses losses;
    EXPECT_TRUE(losses.takeRosterExits({0, 5, 6}).isEmpty());
    losses.noteRosterExit(5, QStringLiteral("held too long"));
    const QHash<quint64, QString> first = losses.takeRosterExits({0, 6});
    EXPECT_EQ(first, (QHash<quint64, QString> {{5, QStringLiteral("held too long")}}));

    losses.noteRosterExit(6, QStringLiteral("stale"));
    EXPECT_TRUE(losses.takeRosterExits({0, 6}).isEmpty()) << "6 stayed";
    EXPECT_EQ(losses.takeRosterExits({0}), (QHash<quint64, QString> {{6, QString()}}));
}

// A given-up identity is told once; the table keeps the newest identities
// up to its limit.
TEST(PlaceLossesTest, GivenUpIdentitiesAreToldOnceAndBounded)
{
    PlaceLosses losses;
    for (qsizetype k = 0; k <= PlaceLosses::kGivenUpLimit; ++k)
        losses.noteGivenUp(QStringLiteral("id%1").arg(k), QStringLiteral("why %1").arg(k));
    const QString last = QStringLiteral("id%1").arg(PlaceLosses::kGivenUpLimit);
    losses.noteGivenUp(last, QStringLiteral("again"));
    EXPECT_TRUE(losses.takeGivenUp(QStringLiteral("id0")).isEmpty()) << "the oldest went";
    EXPECT_EQ(losses.takeGivenUp(QStringLiteral("id1")), QStringLiteral("why 1")) << "a repeat takes no new place";
    EXPECT_TRUE(losses.takeGivenUp(QStringLiteral("id1")).isEmpty()) << "told once";
    EXPECT_EQ(losses.takeGivenUp(last), QStringLiteral("again"));
}

} // namespace
