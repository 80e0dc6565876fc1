// The framer of the running-waits cases against the program's own guest in
// its own process: the honest player 2 is the main window on a real session
// with the stand-in core (program_guest_step.h), joined by invitation to the
// test's real host, beside a framer made of a rollback library peer that
// stops or delays only the datagrams it sends that guest through the host,
// or its mirror, which drops those the host passed it from that guest. The
// host must charge the attacker and cut it by its rule; the program's guest
// is never cut, is told nothing of the kind and plays on.
#include "tests/netplay/program_guest.h"
#include "tests/netplay/running_waits_fixture.h"

namespace {

using namespace hostwaits;

class OwnGuestRunningWaitsTest : public RunningWaitsTest {
protected:
    void TearDown() override
    {
        RunningWaitsTest::TearDown();
        program.reset();
    }

    void joinHonestGuest() override
    {
        program = std::make_unique<ProgramGuest>(host->access->invite(), rom, data.filePath(QStringLiteral("program")));
        runUntil([&] { return program->id() != 0 && host->access->hasParticipant(program->id()); }, 60000);
        ASSERT_TRUE(program->id() != 0 && host->access->hasParticipant(program->id())) << program->told().toStdString();
        guestId = program->id();
        makePlayer(guestId, 2);
        quint64 readyAt = 0;
        runUntil(
            [&] {
                if (!host->access->isReady(guestId))
                    return false;
                if (readyAt == 0)
                    readyAt = program->frames();
                return program->frames() > readyAt + 30;
            },
            60000);
        ASSERT_TRUE(host->access->isReady(guestId) && readyAt != 0 && program->frames() > readyAt + 30)
            << host->access->statusText().toStdString() << "; the guest: " << program->told().toStdString();
    }

    int honestFrames() const override { return int(program->frames()); }

    // The program's guest was never cut nor told it was (no message box, no
    // warning, no lobby text of a cut), and still runs.
    void expectGuestUntouched() const
    {
        EXPECT_TRUE(program->running());
        EXPECT_TRUE(program->endings().isEmpty()) << program->told().toStdString();
        EXPECT_TRUE(program->warnings().isEmpty()) << program->told().toStdString();
        EXPECT_TRUE(program->boxes().isEmpty()) << program->told().toStdString();
        EXPECT_FALSE(std::any_of(program->statuses().begin(), program->statuses().end(),
                                 [](const QString& status) { return status.contains(QStringLiteral("отключ")); }))
            << program->told().toStdString();
    }

    std::unique_ptr<ProgramGuest> program;
};

// The framer stops its datagrams to the program's guest 13 s and lets them
// through 2 s, again and again; those to the host come on time.
TEST_F(OwnGuestRunningWaitsTest, AFramerThatStopsItsDatagramsToTheProgramsGuestIsCharged)
{
    expectAttackCharged(stoppingFramer(), duration(240000, 45000), false);
    expectGuestUntouched();
}

// The framer's datagrams to the program's guest come 1,500 ms late.
TEST_F(OwnGuestRunningWaitsTest, AFramerThatDelaysItsDatagramsToTheProgramsGuestIsCharged)
{
    expectAttackCharged(delayingFramer(), duration(240000, 40000), false);
    expectGuestUntouched();
}

// The framer's mirror beside the program's guest: player 3 drops that guest's
// datagrams the host passed on to it, 13 s and takes them 2 s, and its words
// truly say it lacks the guest's input.
TEST_F(OwnGuestRunningWaitsTest, APlayerThatLacksTheProgramsGuestsInputTheHostPassedItIsCharged)
{
    expectAttackCharged(mirror(), duration(240000, 45000), false);
    expectGuestUntouched();
}

} // namespace
