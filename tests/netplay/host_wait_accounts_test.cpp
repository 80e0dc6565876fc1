#include "netplay/host_wait_accounts.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Rule = HostWaitAccounts::Rule;

// One step of a script: from `at` on, these identities hold the game.
struct Step {
    qint64 at;
    QSet<QString> holders;
};

struct Outcome {
    qint64 at = -1;
    QString identity;
    Rule rule = Rule::Stretch;
};

// Runs the script second by second up to `until` and gives the first cut.
Outcome firstCut(const std::vector<Step>& steps, qint64 until, const QSet<QString>& present)
{
    HostWaitAccounts accounts;
    QSet<QString> holders;
    std::size_t next = 0;
    for (qint64 now = 0; now <= until; now += 100) {
        while (next < steps.size() && steps[next].at <= now)
            holders = steps[next++].holders;
        accounts.charge(now, holders);
        if (const std::optional<HostWaitAccounts::CutOff> cut = accounts.due(now, present))
            return Outcome {now, cut->identity, cut->rule};
    }
    return {};
}

const QSet<QString> kNobody;
const QSet<QString> kA {QStringLiteral("a")};

} // namespace

// A stretch counts across back-to-back holds (a new snapshot does not
// restart it); a hold of 19.9 s with pauses as long stays under the stretch
// but not under the share of two minutes.
TEST(HostWaitAccountsTest, StretchesAndSharesAreCutByTheirRule)
{
    const QSet<QString> all {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    const struct {
        const char* name;
        std::vector<Step> steps;
        qint64 until;
        qint64 cutAt;
        Rule rule;
    } cases[] = {
        {"one long hold", {{0, kA}}, 60000, 20100, Rule::Stretch},
        {"back-to-back holds", {{0, kA}, {9000, kNobody}, {9500, kA}, {15000, kNobody}, {15100, kA}}, 60000, 20100,
         Rule::Stretch},
        {"19.9 s holds with 19.9 s pauses",
         {{0, kA}, {19900, kNobody}, {39800, kA}, {59700, kNobody}, {79600, kA}},
         120000, 50000, Rule::OwnShare},
        {"a 15 s reconnect wait twice, then a third",
         {{0, kA}, {15000, kNobody}, {30000, kA}, {45000, kNobody}, {60000, kA}},
         120000, 60100, Rule::OwnShare},
        {"three taking turns under their own share",
         {{0, kA}, {9000, kNobody}, {10000, {QStringLiteral("b")}}, {19000, kNobody}, {20000, {QStringLiteral("c")}},
          {29000, kNobody}, {30000, kA}, {39000, kNobody}, {40000, {QStringLiteral("b")}}, {49000, kNobody},
          {50000, {QStringLiteral("c")}}},
         120000, 53100, Rule::AllShare},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome cut = firstCut(c.steps, c.until, all);
        EXPECT_EQ(cut.at, c.cutAt);
        EXPECT_EQ(int(cut.rule), int(c.rule));
    }
}

// Honest waits stay under every bound: a short hand-off now and then, and
// a 10 s hold once.
TEST(HostWaitAccountsTest, ShortOrRareWaitsAreNeverCut)
{
    std::vector<Step> steps;
    for (qint64 t = 0; t < 600000; t += 10000)
        steps.insert(steps.end(), {{t, kA}, {t + 1500, kNobody}});
    EXPECT_EQ(firstCut(steps, 600000, kA).at, -1);
    EXPECT_EQ(firstCut({{0, kA}, {10000, kNobody}}, 600000, kA).at, -1);
}

// Together past 40 %: the one that held longest in the window goes, even
// when it does not hold now, and the rest are judged without it. A wait
// held by two is charged to both.
TEST(HostWaitAccountsTest, TheLongestHolderGoesWhenAllTogetherHoldTooMuch)
{
    HostWaitAccounts accounts;
    const QString a = QStringLiteral("a");
    const QString b = QStringLiteral("b");
    const QString c = QStringLiteral("c");
    QSet<QString> present {a, b, c};
    accounts.charge(0, {a, b});
    accounts.charge(14000, {});
    accounts.charge(16000, {c});
    accounts.charge(30000, {});
    accounts.charge(32000, {a});
    accounts.charge(46000, {});
    accounts.charge(48000, {c});
    EXPECT_EQ(accounts.heldInWindow(a, 48000), 28000);
    EXPECT_EQ(accounts.heldInWindow(b, 48000), 14000);
    accounts.charge(54000, {c});
    EXPECT_EQ(accounts.due(54000, present), std::nullopt) << "together 48 s: not more than 40 %";
    accounts.charge(54100, {c});
    const std::optional<HostWaitAccounts::CutOff> cut = accounts.due(54100, present);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->identity, a);
    EXPECT_EQ(int(cut->rule), int(Rule::AllShare));
    present.remove(a);
    accounts.charge(60000, {c});
    EXPECT_EQ(accounts.due(60000, present), std::nullopt);
}

// The account is the identity's: leaving and coming back keeps it, and an
// absent identity is never named.
TEST(HostWaitAccountsTest, AnAccountOutlivesItsLink)
{
    HostWaitAccounts accounts;
    const QString a = QStringLiteral("a");
    accounts.charge(0, {a});
    accounts.charge(29000, {});
    accounts.charge(40000, {a});
    EXPECT_EQ(accounts.due(41500, {}), std::nullopt);
    accounts.charge(41500, {a});
    const std::optional<HostWaitAccounts::CutOff> cut = accounts.due(41500, {a});
    ASSERT_TRUE(cut);
    EXPECT_EQ(int(cut->rule), int(Rule::OwnShare));
    accounts.charge(45000, {});
    EXPECT_EQ(accounts.heldInWindow(a, 130000), 5000 + 19000) << "only the part inside the last two minutes counts";
    accounts.charge(200000, {a});
    EXPECT_EQ(accounts.heldInWindow(a, 200000), 0) << "two minutes later the old waits are gone";
}
