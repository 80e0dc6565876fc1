/*
 * Posts script commands to a running session and waits for the messages that come back, covering
 * starts, refusals, game changes and runaway scripts. post() hands a command over without waiting
 * for its result; collectUntil() then polls takeScripts(), and firstOf() picks one message out of
 * what it gathered. Messages are used up as they are read, so a test has to wait for them in the
 * order in which they arrive.
 */
#include "app/text_lookup.h"
#include "scripting/script_command.h"
#include "tests/scripting/precompiled_chunk.h"
#include "tests/session/running_standin_session.h"

#include <functional>

namespace {

using namespace std::chrono_literals;

// Scripts started by commands posted to a session running toy games on the
// stand-in core, their messages read as the scripts window reads them.
class ScriptSessionTest : public RunningStandInSessionTest {
protected:
    void SetUp() override
    {
        RunningStandInSessionTest::SetUp();
        // The direct connection counts in the thread that emits the signal, with no event loop
        // needed, which is why the counter is atomic.
        QObject::connect(
            session.get(), &EmulationSession::scriptsContextChanged, session.get(), [this] { ++contextChanges; },
            Qt::DirectConnection);
    }

    // True means the command was accepted, not that the script works: a source with a syntax error
    // is posted just as well. A context of 0 ties the start to no particular game, while a counter
    // value makes it void once the context has moved on.
    bool post(qint64 id, const QByteArray& source, qint32 kind = ScriptCommand::Start, quint64 context = 0)
    {
        ScriptCommand command;
        command.kind = kind;
        command.scriptId = id;
        command.path = QStringLiteral("s%1.lua").arg(id);
        command.source = source;
        command.contextGeneration = context;
        return session->postScriptCommand(command);
    }

    // Collects messages until one satisfies done or five seconds pass.
    QList<ScriptMessage> collectUntil(const std::function<bool(const ScriptMessage&)>& done)
    {
        // 500 polls with a sleep of 10 ms after each make up the five seconds.
        for (int i = 0; i < 500; ++i) {
            // Takes a whole batch, so messages behind the matching one are returned with it and a
            // later call will not see them.
            const QList<ScriptMessage> taken = session->takeScripts();
            m_seen.append(taken);
            for (const ScriptMessage& message : taken) {
                if (done(message))
                    return std::exchange(m_seen, {});
            }
            std::this_thread::sleep_for(10ms);
        }
        // On a timeout the caller still gets everything collected, without a matching message.
        return std::exchange(m_seen, {});
    }

    // Messages of other scripts or kinds read along the way are discarded.
    ScriptMessage firstOf(qint64 id, qint32 kind)
    {
        const QList<ScriptMessage> messages = collectUntil(
            [&](const ScriptMessage& m) { return m.scriptId == quint64(id) && m.kind == kind; });
        for (const ScriptMessage& message : messages) {
            if (message.scriptId == quint64(id) && message.kind == kind)
                return message;
        }
        // Stands for a timeout: kind -1 and this text make the caller's comparison fail readably
        // instead of reading from an empty list.
        return {0, {}, -1, QStringLiteral("<none>"), 0};
    }

    std::atomic<int> contextChanges {0};

private:
    QList<ScriptMessage> m_seen;
};

TEST_F(ScriptSessionTest, StartsReportAndRefuse)
{
    ASSERT_TRUE(post(1, "print('x')"));
    EXPECT_EQ(firstOf(1, ScriptMessage::Error).text, translateText(QStringLiteral("Сначала откройте игру.")));

    openToyGame(QStringLiteral("toy.md"), 3);
    ASSERT_TRUE(post(2, "print('hi', true, nil, {}, 1.5)"));
    // The main chunk's line comes before the Running that follows its end.
    const QList<ScriptMessage> started =
        collectUntil([](const ScriptMessage& m) { return m.scriptId == 2 && m.kind == ScriptMessage::Running; });
    ASSERT_EQ(started.size(), 2);
    EXPECT_EQ(started[0].kind, ScriptMessage::Log);
    EXPECT_EQ(started[0].text, QStringLiteral("hi\ttrue\tnil\ttable\t1.5"));

    ASSERT_TRUE(post(3, "local a = 1\nlocal b = 2\nlocal = 3"));
    EXPECT_EQ(firstOf(3, ScriptMessage::Error).line, 3);
    // The error value is a table and has no text of its own, so a fixed message is reported.
    ASSERT_TRUE(post(4, "error({})"));
    EXPECT_EQ(firstOf(4, ScriptMessage::Error).text, QStringLiteral("Script raised an error without a message"));

    const QByteArray dumped = precompiledChunk("print('ran')");
    ASSERT_FALSE(dumped.isEmpty());
    ASSERT_TRUE(post(5, dumped));
    const QList<ScriptMessage> binary =
        collectUntil([](const ScriptMessage& m) { return m.scriptId == 5 && m.kind == ScriptMessage::Error; });
    ASSERT_FALSE(binary.isEmpty());
    EXPECT_TRUE(binary.last().text.contains(QLatin1String("attempt to load a binary chunk (mode is 't')")));
    // The error is the sole message, so the chunk was refused before it could print "ran".
    EXPECT_EQ(binary.size(), 1);
}

TEST_F(ScriptSessionTest, GameChangeStopsScriptsAndVoidsOlderStarts)
{
    openToyGame(QStringLiteral("toy.md"), 3);
    // Read before the game changes, to post an outdated start with it further down.
    const quint64 before = session->scriptsContextCounter();
    ASSERT_TRUE(post(1, "emu.on('frame', function() end)"));
    // The script must be running before the next game opens, or there would be nothing to stop.
    ASSERT_EQ(firstOf(1, ScriptMessage::Running).kind, ScriptMessage::Running);

    const int changes = contextChanges.load();
    vcstandin::RomRecipe recipe;
    recipe.family = vcstandin::Family::MasterSystem;
    const QString path = data.filePath(QStringLiteral("toy.sms"));
    ASSERT_TRUE(vcstandin::writeToyRom(QFile::encodeName(path).toStdString(), recipe));
    ASSERT_TRUE(session->openGame(path, -1, true));
    ASSERT_TRUE(loaded.tryAcquire(1, 10000));
    const ScriptMessage stopped = firstOf(1, ScriptMessage::Stopped);
    EXPECT_EQ(stopped.text, translateText(QStringLiteral("Скрипты остановлены: игра или оборудование изменились.")));
    EXPECT_GT(contextChanges.load(), changes);

    // A game is loaded again, but this start carries the old counter and is refused with the same
    // text as the stop.
    ASSERT_TRUE(post(2, "print('late')", ScriptCommand::Start, before));
    EXPECT_EQ(firstOf(2, ScriptMessage::Error).text,
              translateText(QStringLiteral("Скрипты остановлены: игра или оборудование изменились.")));
}

// A runaway frame handler ends its own script; the frames and the other
// script go on.
TEST_F(ScriptSessionTest, RunawayHandlerStopsOnlyItsScript)
{
    openToyGame(QStringLiteral("toy.md"), 3);
    // Prints on each tenth frame, as a sign that this script is still alive.
    ASSERT_TRUE(post(1, "n = 0 emu.on('frame', function() n = n + 1 if n % 10 == 0 then print(n) end end)"));
    // 4096 bytes doubled eight times: 4096 * 256 = 1048576, one mebibyte.
    const QByteArray megabyte = "local s = string.rep('a', 4096) for i = 1, 8 do s = s .. s end ";
    // Each body runs into a different limit: the empty loop into the instruction count, copying a
    // mebibyte per turn into the time limit with few instructions, the doubling string into
    // memory, and the tostring() calls into the native work budget.
    const std::pair<QByteArray, const char*> cases[] = {
        {"while true do end", "instruction budget exceeded"},
        {megabyte + "while true do local t = s .. 'x' end", "callback time budget exceeded"},
        {"local s = 'a' while true do s = s .. s end", "not enough memory"},
        {"for i = 1, 193 do tostring(i) end", "native work budget exceeded"},
    };
    for (const auto& [body, text] : cases) {
        // Each body runs once as the main chunk and once as a frame handler, since the limits hold
        // for both.
        for (const bool handler : {false, true}) {
            ASSERT_TRUE(post(2, handler ? "emu.on('frame', function() " + body + " end)" : body));
            const ScriptMessage error = firstOf(2, ScriptMessage::Error);
            EXPECT_TRUE(error.text.contains(QLatin1String(text))) << error.text.toStdString();
        }
    }
    // Any 30 successive frames contain three multiples of ten, so script 1 has had the chance to
    // print since the last error was read.
    waitForFrames(30);
    const QList<ScriptMessage> later =
        collectUntil([](const ScriptMessage& m) { return m.scriptId == 1 && m.kind == ScriptMessage::Log; });
    ASSERT_FALSE(later.isEmpty());
    EXPECT_EQ(later.last().scriptId, 1u);

    ASSERT_TRUE(post(1, {}, ScriptCommand::Stop));
    // A stop by command carries no reason, unlike the one caused by a game change.
    EXPECT_EQ(firstOf(1, ScriptMessage::Stopped).text, QString());
}

} // namespace
