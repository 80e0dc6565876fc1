// Scripts through the whole program: the main window on a real session with
// the stand-in core (offscreen), script commands posted to its session as
// the scripts window posts them, and the messages the window takes for it.
#include "app/text_lookup.h"
#include "scripting/script_command.h"
#include "session/emulation_session.h"
#include "support/gui_thread_spy.h"
#include "testcore/fixture/rom_writer.h"
#include "tests/ui/screen_support.h"
#include "ui/main_window.h"
#include "ui/session_port.h"
#include "ui/user_prompts.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <lauxlib.h>
#include <lua.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// The session as the window reaches it, keeping a copy of every script
// message the window takes.
class ScriptTap : public SessionPort {
public:
    using SessionPort::SessionPort;

    // The window calls this through the base class, so the override sees the same batches in the
    // same order. It returns the batch unchanged after copying it, which leaves the window's own
    // handling as it would be without the tap.
    QList<ScriptMessage> takeScripts() override
    {
        const QList<ScriptMessage> messages = SessionPort::takeScripts();
        seen.append(messages);
        return messages;
    }

    // Hands over the collected messages and leaves the list empty, so a message is returned by one
    // call and not by the next. A caller that drops part of the result cannot ask for it again.
    QList<ScriptMessage> takeSeen() { return std::exchange(seen, {}); }

private:
    QList<ScriptMessage> seen;
};

class ScriptWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = std::make_unique<EmulationSession>(QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"),
                                                     data.path());
        tap = std::make_unique<ScriptTap>(session.get());
        // The window gets the tap instead of the bare session. That is what makes its script
        // messages visible to until(), which reads them from the tap.
        window = std::make_unique<MainWindow>(*tap, prompts, data.path(), true);
        // The waits below need the session to keep running whether or not the offscreen window has
        // the focus.
        window->setFocusPauseAllowed(false);
        window->show();
    }

    void TearDown() override
    {
        // Reverse order of SetUp: the window was given a reference to the tap, and the tap a raw
        // pointer to the session, so each goes before the thing it points at.
        window.reset();
        tap.reset();
        session.reset();
    }

    QString writeGame(const QString& name, vcstandin::Family family)
    {
        vcstandin::RomRecipe recipe;
        recipe.family = family;
        const QString path = data.filePath(name);
        // EXPECT and not ASSERT, because a fatal gtest assertion can stand only in a function
        // returning void.
        EXPECT_TRUE(vcstandin::writeToyRom(QFile::encodeName(path).toStdString(), recipe));
        return path;
    }

    void openGame(const QString& path)
    {
        window->openGame(path, true);
        // When a game is already loaded this condition may hold at once, so the test that switches
        // games also waits for the Stopped message of its running script.
        ASSERT_TRUE(waitFor([&] { return session->isGameLoaded(); }));
    }

    // The context is the counter value the sender last knew. With 0 a script runs whatever the
    // counter has reached, as scripts 2 and 3 do; with an outdated value, as script 4 has, it is
    // refused.
    void post(qint64 id, const QByteArray& source, quint64 context = 0)
    {
        ScriptCommand command;
        command.scriptId = id;
        command.path = QStringLiteral("s%1.lua").arg(id);
        command.source = source;
        command.contextGeneration = context;
        ASSERT_TRUE(session->postScriptCommand(command));
    }

    // The messages of a script up to and including its first of the kind.
    QList<ScriptMessage> until(qint64 id, qint32 kind)
    {
        QList<ScriptMessage> mine;
        // The result of the wait is ignored: on a timeout the caller gets what has arrived so far,
        // perhaps nothing. The tests therefore check the size or emptiness before they read an
        // element.
        waitFor([&] {
            for (const ScriptMessage& message : tap->takeSeen()) {
                // Messages of other scripts in the batch are dropped here, since takeSeen() has
                // already emptied the tap. Wait for one script at a time.
                if (message.scriptId == quint64(id))
                    mine.append(message);
            }
            return !mine.isEmpty() && mine.last().kind == kind;
        });
        return mine;
    }

    // Members are destroyed in reverse order, so the directory, declared first, outlives the
    // session that works in it, and the prompts outlive the window that refers to them.
    QTemporaryDir data;
    std::unique_ptr<EmulationSession> session;
    std::unique_ptr<ScriptTap> tap;
    UserPrompts prompts;
    std::unique_ptr<MainWindow> window;
};

// Compiles a one-line script in a Lua state of its own and returns its bytecode. Loading leaves
// the function on the stack without running it. lua_dump may call the writer several times, so the
// writer appends each piece, and its 0 tells Lua to go on.
std::string dumpedChunk()
{
    lua_State* own = luaL_newstate();
    luaL_loadstring(own, "print('ran')");
    std::string dumped;
    lua_dump(
        own,
        [](lua_State*, const void* bytes, size_t size, void* out) {
            static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
            return 0;
        },
        &dumped, 0);
    lua_close(own);
    return dumped;
}

TEST_F(ScriptWindowTest, ScriptsRunReportAndStopWithTheGame)
{
    // Posted before any game is open, so the script must end in an error and not run.
    post(1, "print('x')");
    QList<ScriptMessage> messages = until(1, ScriptMessage::Error);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last().text, translateText(QStringLiteral("Сначала откройте игру.")));

    openGame(writeGame(QStringLiteral("toy.md"), vcstandin::Family::MegaDrive));
    post(2, "print(\"hi\", true, nil, {}, 1.5)");
    messages = until(2, ScriptMessage::Running);
    // Two messages, in this order: the output of print comes first and Running after it, because
    // Running is reported once the body has run. The values are joined by tabs, and the table is
    // printed as the bare word.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].kind, ScriptMessage::Log);
    EXPECT_EQ(messages[0].text, QStringLiteral("hi\ttrue\tnil\ttable\t1.5"));

    struct Case {
        QByteArray source;
        const char* text;
        qint32 line;
    };
    const Case cases[] = {
        {"local a = 1\nlocal b = 2\nlocal = 3", "", 3},
        {QByteArray::fromStdString(dumpedChunk()), "attempt to load a binary chunk (mode is 't')", 0},
        {"error({})", "Script raised an error without a message", 0},
    };
    qint64 id = 10;
    for (const Case& c : cases) {
        // Ids 11, 12 and 13: a fresh one for each case, so until() cannot mistake a message of the
        // previous case for this one's.
        post(++id, c.source);
        messages = until(id, ScriptMessage::Error);
        ASSERT_EQ(messages.size(), 1) << id;
        EXPECT_TRUE(messages[0].text.contains(QLatin1String(c.text))) << messages[0].text.toStdString();
        EXPECT_EQ(messages[0].line, c.line);
    }

    // A script with a registered handler, left running so that the change of game below has
    // something to stop.
    post(3, "emu.on('frame', function() end)");
    ASSERT_EQ(until(3, ScriptMessage::Running).size(), 1);
    const quint64 before = session->scriptsContextCounter();
    // Connected before the second game is opened, so a change signalled while it loads is not
    // missed.
    GuiThreadSpy changes(session.get(), &EmulationSession::scriptsContextChanged);
    openGame(writeGame(QStringLiteral("toy.sms"), vcstandin::Family::MasterSystem));
    const QString changed = translateText(QStringLiteral("Скрипты остановлены: игра или оборудование изменились."));
    messages = until(3, ScriptMessage::Stopped);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last().text, changed);
    EXPECT_TRUE(waitFor([&] { return changes.count() > 0; }));

    // This script carries the counter read under the first game. It must be refused with the same
    // text as the stopped one instead of running against the new game.
    post(4, "print('late')", before);
    messages = until(4, ScriptMessage::Error);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last().text, changed);
    window->close();
}

// Commands queued ahead of a script move the context counter; without a
// game the script is still told to open one.
TEST_F(ScriptWindowTest, AScriptWithoutAGameIsToldToOpenOneWhateverRanAheadOfIt)
{
    // A power cycle moves the counter even with no game loaded. Waiting for a value other than 0
    // gives the script a real generation to carry.
    session->powerCycle();
    ASSERT_TRUE(waitFor([&] { return session->scriptsContextCounter() != 0; }));
    const quint64 context = session->scriptsContextCounter();
    // Queued and not waited for, so the counter passes the script's context while the script is
    // still behind it. The missing game must then win over the outdated context in the error text.
    session->powerCycle();
    post(1, "print('x')", context);
    const QList<ScriptMessage> messages = until(1, ScriptMessage::Error);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last().text.toStdString(), translateText(QStringLiteral("Сначала откройте игру.")).toStdString());
    EXPECT_NE(session->scriptsContextCounter(), context) << "the counter moved before the script ran";
    window->close();
}

} // namespace
