// The honest guest program (netplay_honest_guest) against the real host: it
// joins by invitation, is made player 2, confirms the host's snapshot and
// plays that epoch paced at the game's rate; closing its input ends it and
// it leaves the session.
#include "tests/netplay/host_waits_fixture.h"

#include <QProcess>

#include <optional>

namespace {

// The guest's process and the lines it wrote.
class GuestProcess {
public:
    GuestProcess(const QString& invite, const QString& rom, const QString& folder)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(HONEST_GUEST),
                        {QStringLiteral("--invite"), invite, QStringLiteral("--rom"), rom, QStringLiteral("--folder"),
                         folder, QStringLiteral("--identity"), QStringLiteral("7")});
    }

    ~GuestProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // The lines so far, split into words.
    const QList<QList<QByteArray>>& lines()
    {
        while (m_process.canReadLine())
            m_lines.append(m_process.readLine().trimmed().split(' '));
        return m_lines;
    }

    // The last line that begins with the word, empty when none did.
    QList<QByteArray> last(const QByteArray& word)
    {
        const QList<QList<QByteArray>>& all = lines();
        for (auto line = all.crbegin(); line != all.crend(); ++line) {
            if (line->value(0) == word)
                return *line;
        }
        return {};
    }

    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QList<QList<QByteArray>> m_lines;
};

TEST(HonestGuestProgramTest, JoinsPlaysTheHostsEpochAsAPlayerAndLeaves)
{
    StandInModule module;
    ASSERT_TRUE(module.isOpen());
    QTemporaryDir data;
    const QString rom = data.filePath(QStringLiteral("jcart.md"));
    vcstandin::RomRecipe recipe;
    recipe.header.flags = vcstandin::ToyHeader::kJCart;
    ASSERT_TRUE(vcstandin::writeToyRom(QFile::encodeName(rom).toStdString(), recipe));
    hostwaits::Side host(StandInModule::pathOf("vcstandin"), nullptr);
    ASSERT_TRUE(host.openGame(rom));
    emit host.controller->lobbyWindow()->createRequested(0, QStringLiteral("127.0.0.1"), QString(), QString());
    ASSERT_TRUE(nettest::waitFor([&] { return !host.access->hostSignature().isEmpty(); }));

    GuestProcess guest(host.access->invite(), rom, data.filePath(QStringLiteral("guest")));
    quint64 id = 0;
    ASSERT_TRUE(nettest::waitFor([&] {
        id = guest.last("joined").value(1).toULongLong();
        return id != 0 && host.access->hasParticipant(id);
    }));
    emit host.controller->lobbyWindow()->roleRequested(QString::number(id), QStringLiteral("player2"));

    // The epoch that made it player 2, and 60 of its frames run.
    quint64 epoch = 0;
    std::optional<quint64> firstFrames;
    const bool plays = nettest::waitFor(
        [&] {
            const QList<QByteArray> started = guest.last("epoch");
            if (started.value(3) != "2")
                return false;
            if (started.value(1).toULongLong() != epoch) {
                epoch = started.value(1).toULongLong();
                firstFrames.reset();
            }
            const QList<QByteArray> frames = guest.last("frames");
            if (frames.value(2).toULongLong() != epoch)
                return false;
            const quint64 count = frames.value(1).toULongLong();
            if (!firstFrames)
                firstFrames = count;
            return count >= *firstFrames + 60 && host.access->isReady(id);
        },
        60000);
    ASSERT_TRUE(plays) << host.access->statusText().toStdString();

    guest.process().closeWriteChannel();
    ASSERT_TRUE(guest.process().waitForFinished(20000));
    EXPECT_EQ(guest.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(guest.process().exitCode(), 0);
    // It left: its slot is not held for a reconnect.
    EXPECT_TRUE(nettest::waitFor([&] { return !host.access->hasParticipant(id); }, 5000));
}

} // namespace
