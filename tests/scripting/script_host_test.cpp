/*
 * Runs short Lua sources through the script host and checks the messages they leave behind. Many
 * tests pass a source to the fixture's start, reduce the messages to one string with outcome, and
 * compare it with an expected error text or with Running; handler tests then call frame to run
 * what the main chunk registered. Others work on the host directly: its message queue, queued
 * controls, script slots, timeline changes and memory count. Script ids matter throughout, because
 * starting an id that is already active replaces that script, while scripts with other ids run
 * beside it.
 */
#include "scripting/script_locale.h"
#include "tests/scripting/precompiled_chunk.h"
#include "tests/scripting/script_test_support.h"

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <QElapsedTimer>
#include <QProcess>

#include <pthread.h>

#include <functional>
#include <set>
#include <string>

namespace {

// A function whose every call holds 190 stack slots.
const QByteArray kDeepFrames = [] {
    // Builds the list v0,v1 and so on up to v189. These 190 names stay below Lua's limit of 200
    // locals in one function, so the source still compiles.
    QByteArray locals;
    for (int i = 0; i < 190; ++i)
        locals += (i ? ",v" : "v") + QByteArray::number(i);
    // The function body is left open here: the source that uses this text appends the return
    // statement and the closing end.
    return "local function f() local " + locals;
}();
// 4096 bytes doubled 8 times are 4096 * 256 = 1048576 bytes. The string grows by concatenation
// because string.rep refuses results above 4096 bytes. The local s stays in scope for the source
// appended to this text.
const QByteArray kMegabyte = "local s = string.rep('a', 4096) for i = 1, 8 do s = s .. s end ";

// One source and the text its outcome has to contain. As outcome gives Running for a chunk that
// ends well, the same field can express success and failure.
struct ErrorCase {
    const char* name;
    QByteArray source;
    const char* text;
    // Whether the source also runs as a handler's body (a parse-time fault
    // cannot).
    bool asHandler = true;
};

QByteArray repeated(const char* text, int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += text;
    return bytes;
}

// The error text a main chunk ends with, or "Running".
QString outcome(const QList<ScriptMessage>& messages)
{
    // An error wins wherever it stands in the list, so log lines around it do not matter. Without
    // an error the last message has to be Running: a print followed by Running is a success, while
    // an empty list or one ending in another kind gives "?".
    for (const ScriptMessage& message : messages) {
        if (message.kind == ScriptMessage::Error)
            return message.text;
    }
    return messages.isEmpty() || messages.last().kind != ScriptMessage::Running ? QStringLiteral("?")
                                                                               : QStringLiteral("Running");
}

using ScriptHostTest = ScriptHostFixture;

// Several limits are tested from both sides, with the largest accepted input and with the first
// refused one.
TEST_F(ScriptHostTest, LibraryLimitsAndSandboxRefusals)
{
    // 64 copies of "1," and a final 1 make 65 arguments. Each is a valid number for math.max, so
    // the count is the one thing to refuse.
    const QByteArray sixtyFive = "math.max(" + repeated("1,", 64) + "1)";
    // 'ab' repeated 2048 times is exactly 4096 bytes and passes; 2049 times is 4098 bytes and
    // fails. The first table.insert finds 256 entries and is accepted, which leaves 257, so the
    // second one is refused. The table.create case makes 201 calls, more than the 192 that
    // tostring is allowed, and still has to end in Running.
    const ErrorCase cases[] = {
        {"string arithmetic", "local x = '1' + 1", "attempt to perform arithmetic"},
        {"repeat at the limit", "local a = string.rep('ab', 2048) local b = ('ab'):rep(2048)", "Running"},
        {"repeat past the limit", "string.rep('ab', 2049)", "repeat result exceeds 4096 bytes"},
        {"method repeat past", "('ab'):rep(2049)", "repeat result exceeds 4096 bytes"},
        {"slice at the limit", kMegabyte + "local t = string.sub(s, 1, 4096)", "Running"},
        {"slice past the limit", kMegabyte + "local t = string.sub(s, 1, 4097)", "string slice exceeds 4096 bytes"},
        {"long string to tostring", kMegabyte + "tostring(string.sub(s, 1, 4096) .. 'x')",
         "library string exceeds 4096 bytes"},
        {"65 arguments", sixtyFive, "too many library arguments"},
        {"concat from 0", "table.concat({1, 2}, '', 0)", "concat range outside the table sequence"},
        {"removed names",
         "if io or os or debug or package or require or load or loadfile or dofile or pcall or xpcall or getmetatable "
         "or setmetatable or collectgarbage or coroutine or string.dump or string.gsub or table.move or warn then "
         "error('present') end",
         "Running"},
        {"error without message", "error({})", "Script raised an error without a message"},
        {"binary chunk", "\x1bLua", "attempt to load a binary chunk (mode is 't')"},
        {"192 native calls", "for i = 1, 192 do tostring(i) end", "Running"},
        {"193 native calls", "for i = 1, 193 do tostring(i) end", "native work budget exceeded"},
        {"insert into 256", "local t = {} for i = 1, 256 do t[i] = i end table.insert(t, 1)", "Running"},
        {"insert into 257",
         "local t = {} for i = 1, 256 do t[i] = i end table.insert(t, 1) table.insert(t, 1)",
         "table has more than 256 sequence entries"},
        {"table.create is free", "local t = table.create(10) for i = 1, 200 do t = table.create(4) end", "Running"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString result = outcome(start(1, c.source));
        // A substring is enough, since Lua puts the chunk name and the line number in front of
        // many of these messages.
        EXPECT_TRUE(result.contains(QLatin1String(c.text))) << result.toStdString();
        // Stops the script and drains the queue, so that the next case starts without active
        // scripts and sees only its own messages.
        host.stopAll(QString());
        host.takeMessages();
    }
}

TEST_F(ScriptHostTest, PrecompiledChunkRunsNothing)
{
    const QByteArray dumped = precompiledChunk("print('ran')");
    // An empty source starts normally and ends in Running, so the dump must hold bytes before its
    // refusal can mean anything.
    ASSERT_FALSE(dumped.isEmpty());
    const QList<ScriptMessage> messages = start(1, dumped);
    // If the chunk had run, its print would have added a Log message to the error.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].kind, ScriptMessage::Error);
    EXPECT_TRUE(messages[0].text.contains(QLatin1String("attempt to load a binary chunk (mode is 't')")));
}

// Everything a script can reach: every table under _G, nested ones and
// metatables included, and the string metatable.
TEST_F(ScriptHostTest, SandboxReachesOnlyItsOwnFunctions)
{
    ASSERT_EQ(outcome(start(1, "")), QStringLiteral("Running"));
    // The walk uses the script's own Lua state through the C API, so each value pushed below has
    // to be popped again.
    lua_State* state = host.findScript(1)->state;
    // Holds the dotted paths of functions. Other values found in a table, such as numbers and
    // strings, are not recorded.
    std::set<std::string> found;
    // Identities of the tables already walked. They end the recursion when a table leads back to
    // itself, and a table reachable by two paths is reported under the first one only.
    std::set<const void*> visited;
    // Walks the table on top of the stack.
    std::function<void(const std::string&)> walk = [&](const std::string& prefix) {
        if (!visited.insert(lua_topointer(state, -1)).second)
            return;
        // lua_getmetatable pushes a value only when there is a metatable, so the matching pop
        // belongs inside the branch.
        if (lua_getmetatable(state, -1)) {
            walk(prefix + "<meta>.");
            lua_pop(state, 1);
        }
        // A nil key asks lua_next for the first entry. From then on the key stays on the stack
        // below its value.
        lua_pushnil(state);
        while (lua_next(state, -2)) {
            // lua_tostring converts a number key in place, and lua_next would then lose its
            // position. So only real string keys are converted, and keys of other types appear as
            // [?].
            const std::string key
                = prefix + (lua_type(state, -2) == LUA_TSTRING ? lua_tostring(state, -2) : std::string("[?]"));
            if (lua_type(state, -1) == LUA_TFUNCTION)
                found.insert(key);
            else if (lua_type(state, -1) == LUA_TTABLE)
                walk(key + ".");
            // Drops the value and keeps the key, which the next lua_next call consumes.
            lua_pop(state, 1);
        }
    };
    lua_pushglobaltable(state);
    walk("");
    lua_pop(state, 1);
    // The sets are compared as a whole, so a function missing from the sandbox fails the test just
    // as an added one does. A change to the functions that scripts can reach has to be repeated in
    // this list.
    const std::set<std::string> expected {
        "assert", "error", "ipairs", "rawequal", "rawlen", "rawget", "rawset", "select", "type", "tonumber",
        "tostring", "print", "next", "pairs",
        "string.format", "string.char", "string.lower", "string.len", "string.upper", "string.reverse",
        "string.sub", "string.byte", "string.rep",
        "table.insert", "table.remove", "table.sort", "table.concat", "table.create",
        "utf8.codepoint", "utf8.char", "utf8.offset", "utf8.len", "utf8.codes",
        "math.abs", "math.acos", "math.asin", "math.atan", "math.atan2", "math.ceil", "math.cos", "math.cosh",
        "math.deg", "math.exp", "math.floor", "math.fmod", "math.frexp", "math.ldexp", "math.log", "math.log10",
        "math.max", "math.min", "math.modf", "math.pow", "math.rad", "math.random", "math.randomseed", "math.sin",
        "math.sinh", "math.sqrt", "math.tan", "math.tanh", "math.tointeger", "math.type", "math.ult",
        "emu.on", "emu.instances", "emu.screen", "emu.pause", "emu.reset", "emu.frameadvance", "emu.framecount",
        "emu.fps", "emu.lagged",
        "memory.domains", "memory.cpus", "memory.read", "memory.range", "memory.peek", "memory.registers",
        "memory.writableregisters", "memory.write", "memory.setregister", "memory.on", "memory.off",
        "memory.hookstats", "memory.label", "memory.unlabel", "memory.watch", "memory.unwatch",
        "input.clear", "input.devices", "input.get", "input.getPico", "input.set", "input.setPico",
        "savestate.create", "savestate.free", "savestate.load", "savestate.save",
        "draw.circle", "draw.image", "draw.line", "draw.rect", "draw.text",
        "movie.play", "movie.record", "movie.rerecord", "movie.resume", "movie.status", "movie.stop",
        "movie.takeover",
        "timeline.define", "timeline.get", "timeline.set", "timeline.status",
        "storage.read", "storage.result", "storage.write",
        "ui.close", "ui.enable", "ui.get", "ui.on", "ui.set", "ui.window"};
    EXPECT_EQ(found, expected);

    // The walk follows tables only, so it does not come across the metatable shared by all
    // strings. A string literal gives access to it.
    lua_pushliteral(state, "");
    ASSERT_TRUE(lua_getmetatable(state, -1));
    std::set<std::string> metamethods;
    lua_pushnil(state);
    while (lua_next(state, -2)) {
        metamethods.insert(lua_tostring(state, -2));
        lua_pop(state, 1);
    }
    // Pops the metatable and the empty string. The last lua_next call has already removed its key.
    lua_pop(state, 2);
    // With __index alone, strings have methods but none of the arithmetic metamethods, which
    // agrees with '1' + 1 being refused above.
    EXPECT_EQ(metamethods, std::set<std::string>({"__index"}));
}

// Each runaway ends its script with the message while another script and
// the frames go on, as a main chunk and as a "frame" handler.
TEST_F(ScriptHostTest, RunawaysStopOnlyTheirScript)
{
    // The sources run into different limits. Appending to a 1 MiB string takes few instructions
    // but much copying, so time runs out first, while the empty loop spends its instructions
    // first. 1 + f() is not a tail call, so every level keeps its frame of 190 slots until memory
    // ends. table.create(1 << 26) asks for 67108864 entries in one call.
    const ErrorCase cases[] = {
        {"endless loop", "while true do end", "instruction budget exceeded"},
        {"megabyte concatenation", kMegabyte + "while true do local t = s .. 'x' end", "callback time budget exceeded"},
        {"string doubling", "local s = 'a' while true do s = s .. s end", "not enough memory"},
        {"huge table", "local t = table.create(1 << 26)", "not enough memory"},
        {"endless recursion", kDeepFrames + " return 1 + f() end f()", "not enough memory"},
        {"nested parentheses", "local x = " + repeated("(", 10000) + "1" + repeated(")", 10000), "C stack overflow",
         false},
        {"sort inside sort",
         "local function c(a, b) table.sort({2, 1}, c) return a < b end table.sort({2, 1}, c)", "C stack overflow"},
        {"193 tostring calls", "for i = 1, 193 do tostring(i) end", "native work budget exceeded"},
    };
    // Script 9 is the bystander. Its "alive" line among a frame's messages shows that its handler
    // ran in the same frame as the failing one.
    ASSERT_EQ(outcome(start(9, "emu.on('frame', function() print('alive') end)")), QStringLiteral("Running"));
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString chunk = outcome(start(1, c.source));
        EXPECT_TRUE(chunk.contains(QLatin1String(c.text))) << "main chunk: " << chunk.toStdString();
        if (!c.asHandler)
            continue;
        // The main chunk succeeds because the source is only compiled at this point; it runs when
        // frame calls the handler.
        EXPECT_EQ(outcome(start(2, "emu.on('frame', function() " + c.source + " end)")), QStringLiteral("Running"));
        const QList<ScriptMessage> messages = frame();
        // The "alive" line is a Log message, so outcome passes over it and returns the error.
        const QString handler = outcome(messages);
        EXPECT_TRUE(handler.contains(QLatin1String(c.text))) << "handler: " << handler.toStdString();
        EXPECT_TRUE(texts(messages).contains(QStringLiteral("alive")));
        // The whole script is gone, not just the handler that failed.
        EXPECT_EQ(host.findScript(2), nullptr);
    }
    ASSERT_NE(host.findScript(9), nullptr);
}

// Access hooks run on the 0x80000-byte cooperative stack of the frame; a
// sort inside its own comparator ends with Lua's C stack error there too.
TEST_F(ScriptHostTest, NestedSortEndsOnASmallStack)
{
    // A thread function receives a single pointer, so this carries the fixture in and the outcome
    // back out.
    struct Run {
        ScriptHostFixture* fixture;
        QString outcome;
    } run {this, {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 0x80000);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* argument) -> void* {
                      auto* r = static_cast<Run*>(argument);
                      // Every comparison in c starts another sort that again uses c, so the
                      // nesting passes through C calls at each level and uses up native stack.
                      r->outcome = outcome(r->fixture->start(
                          1, "local function c(a, b) table.sort({2, 1}, c) return a < b end table.sort({2, 1}, c)"));
                      return nullptr;
                  },
                  &run),
              0);
    // The join has to come before run.outcome is read, and it keeps the local run alive for as
    // long as the thread uses it. This thread only waits meanwhile, so the host is used by one
    // thread at a time.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_TRUE(run.outcome.contains(QLatin1String("C stack overflow"))) << run.outcome.toStdString();
}

TEST_F(ScriptHostTest, LoopErrorsCarryTheLoopLine)
{
    const QList<ScriptMessage> messages = start(1, "local x = 0\n\nwhile true do x = x + 1 end");
    // A main chunk that fails reports its error alone, without a Running message.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].line, 3);
    EXPECT_TRUE(messages[0].text.startsWith(QLatin1String("script:3:")));
    // The third statement lacks a name, so this source already fails in the parser. A syntax error
    // has to carry its line like an error raised while running.
    const QList<ScriptMessage> syntax = start(1, "local a = 1\nlocal b = 2\nlocal = 3");
    ASSERT_EQ(syntax.size(), 1);
    EXPECT_EQ(syntax[0].kind, ScriptMessage::Error);
    EXPECT_EQ(syntax[0].line, 3);
}

TEST_F(ScriptHostTest, PrintFormatsAndLimitsItsLines)
{
    QList<ScriptMessage> messages = start(1, "print('hi', true, nil, {}, 1.5)");
    ASSERT_GE(messages.size(), 1);
    EXPECT_EQ(messages[0].kind, ScriptMessage::Log);
    // A table is printed as its type name without an address, so the line is the same in every
    // run.
    EXPECT_EQ(messages[0].text, QStringLiteral("hi\ttrue\tnil\ttable\t1.5"));

    messages = start(2, "for i = 1, 9 do print(i) end");
    // Nine prints give eight log lines, then the notice in place of the ninth, then Running. That
    // makes ten messages with the notice at index 8.
    EXPECT_EQ(messages.size(), 10);
    EXPECT_EQ(messages[8].text, QStringLiteral("Script log truncated"));

    // Seven lines a call stay below the eight allowed above, so a second limit that spans frames
    // comes into play. Five calls ask for 35 lines: four calls log 28, the fifth logs 4 more, and
    // at 32 a single notice replaces the rest.
    start(3, "emu.on('frame', function() for i = 1, 7 do print(i) end end)");
    int lines = 0;
    int truncated = 0;
    for (int call = 0; call < 5; ++call) {
        for (const ScriptMessage& message : frame()) {
            if (message.scriptId != 3)
                continue;
            ++(message.text == QLatin1String("Script log truncated") ? truncated : lines);
        }
    }
    EXPECT_EQ(lines, 32);
    EXPECT_EQ(truncated, 1);
}

TEST_F(ScriptHostTest, NumbersAndComparisonsIgnoreTheProcessLocale)
{
    const char* previous = setlocale(LC_ALL, nullptr);
    // setlocale returns a pointer to storage that a later call may overwrite, so the name is
    // copied before the locale changes.
    const std::string saved = previous ? previous : "C";
    QTemporaryDir locales;
    const QString target = locales.path() + QStringLiteral("/ru_RU.UTF-8");
    // Where the system lacks this locale, localedef compiles it into the temporary directory, and
    // LOCPATH makes the C library look for it there.
    if (!setlocale(LC_ALL, "ru_RU.UTF-8")) {
        ASSERT_EQ(QProcess::execute(QStringLiteral("localedef"),
                                    {QStringLiteral("-i"), QStringLiteral("ru_RU"), QStringLiteral("-f"),
                                     QStringLiteral("UTF-8"), target}),
                  0);
        qputenv("LOCPATH", locales.path().toLocal8Bit());
        ASSERT_NE(setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr);
    }
    char decimal[8];
    snprintf(decimal, sizeof decimal, "%.1f", 1.5);
    // Confirms that the decimal comma is really in force. With a point here, the check on
    // print(1.5) would pass without testing anything.
    ASSERT_STREQ(decimal, "1,5");
    // Stays in scope for the rest of the test, so each script below starts under it.
    ScriptLocaleScope scope;
    const QList<ScriptMessage> messages = start(1, "print(1.5)");
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages[0].text, QStringLiteral("1.5"));
    // Both cases make a single comparison expensive. Lua orders strings with strcoll, whose cost
    // depends on the locale. s and t share 1 MiB and differ in their last byte; the sorted strings
    // share 8192 bytes and end in a digit from 0 to 8. The text for the sort matches whichever
    // budget runs out first.
    const ErrorCase cases[] = {
        {"compare", kMegabyte + "local t = s .. 'b' s = s .. 'a' while true do local x = s < t end",
         "callback time budget exceeded"},
        {"sort",
         "local t = {} local p = string.rep('a', 4096) for i = 1, 256 do t[i] = p .. p .. tostring(i % 9) end "
         "while true do table.sort(t) end",
         "budget exceeded"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer timer;
        timer.start();
        const QString result = outcome(start(2, c.source));
        EXPECT_TRUE(result.contains(QLatin1String(c.text))) << result.toStdString();
        // The clock starts before the script does, so building the strings counts towards the 100
        // ms as well.
        EXPECT_LT(timer.elapsed(), 50 + 50);
    }
    setlocale(LC_ALL, saved.c_str());
    qunsetenv("LOCPATH");
}

TEST_F(ScriptHostTest, StartLimits)
{
    for (int id = 1; id <= 8; ++id)
        ASSERT_EQ(outcome(start(id, "")), QStringLiteral("Running"));
    // Eight scripts are the maximum, so a ninth id is refused.
    EXPECT_EQ(outcome(start(9, "")), QStringLiteral("Too many active scripts"));
    // Restarting id 4 works even at the maximum, as it replaces a script instead of adding one.
    // The old instance leaves no message of its own, and the new one takes over the same slot,
    // index 3.
    const QList<ScriptMessage> replaced = start(4, "");
    ASSERT_EQ(replaced.size(), 1);
    EXPECT_EQ(replaced[0].kind, ScriptMessage::Running);
    EXPECT_EQ(host.runtime()->scripts[3]->scriptId, 4u);
    host.stopAll(QString());
    host.takeMessages();

    // The two dashes and 0x40000 - 2 more bytes make exactly 0x40000, or 262144 bytes, the longest
    // accepted source. One byte more is refused.
    EXPECT_EQ(outcome(start(1, "--" + QByteArray(0x40000 - 2, 'x'))), QStringLiteral("Running"));
    EXPECT_EQ(outcome(start(1, "--" + QByteArray(0x40000 - 1, 'x'))),
              QStringLiteral("Script source or image count exceeds its limit"));
    // The refused start has also ended the script 1 that was running before it.
    EXPECT_EQ(host.findScript(1), nullptr);

    struct ImageCase {
        int count;
        QSize size;
        const char* result;
    };
    // Number, side length and total size are limited separately. 1025x4 has few pixels but is too
    // wide. At 4 bytes a pixel, two images of 1024x1024 take 8 MiB and pass, while three take 12
    // MiB and fail.
    const ImageCase images[] = {
        {16, QSize(8, 8), "Running"},
        {17, QSize(8, 8), "Script source or image count exceeds its limit"},
        {1, QSize(1024, 1024), "Running"},
        {1, QSize(1025, 4), "Prepared images exceed their limits"},
        {2, QSize(1024, 1024), "Running"},
        {3, QSize(1024, 1024), "Prepared images exceed their limits"},
    };
    for (const ImageCase& c : images) {
        ScriptCommand withImages = command(1, "");
        // Images are stored under their name, so each one needs a different name to count
        // separately.
        for (int i = 0; i < c.count; ++i)
            withImages.images.insert(QStringLiteral("i%1").arg(i), QImage(c.size, QImage::Format_ARGB32));
        host.startScript(withImages, coreHost);
        EXPECT_EQ(outcome(host.takeMessages()), QLatin1String(c.result)) << c.count;
    }
    host.stopAll(QString());
    host.takeMessages();

    // Without a line break the whole source after the byte order mark is the "#!" line. It is
    // skipped, so print does not run and Running is the only message.
    const QList<ScriptMessage> shebang = start(1, "\xEF\xBB\xBF#!/usr/bin/lua print('x')");
    ASSERT_EQ(shebang.size(), 1);
    EXPECT_EQ(shebang[0].kind, ScriptMessage::Running);
    const QList<ScriptMessage> lines = start(2, "#!/usr/bin/lua\n\nerror('here')");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].line, 3);

    coreHost.gameLoaded = false;
    consoles = 0;
    host.stopAll(QString());
    host.takeMessages();
    EXPECT_EQ(outcome(start(1, "")), QStringLiteral("No game is loaded"));
    EXPECT_FALSE(host.hasActiveScripts());
}

TEST_F(ScriptHostTest, PendingMessagesDropLogsFirst)
{
    // Fills the queue to its capacity with the texts 0 to 127.
    for (int i = 0; i < 128; ++i)
        host.postMessage({1, {}, ScriptMessage::Log, QString::number(i), 0});
    // A Log that meets the full queue is itself discarded, whereas an Error pushes out the oldest
    // Log, here 0. What remains is 1 to 127 and "kept", again 128 messages.
    host.postMessage({1, {}, ScriptMessage::Log, QStringLiteral("dropped"), 0});
    host.postMessage({1, {}, ScriptMessage::Error, QStringLiteral("kept"), 0});
    const QList<ScriptMessage> messages = host.takeMessages();
    ASSERT_EQ(messages.size(), 128);
    EXPECT_EQ(messages.first().text, QStringLiteral("1"));
    EXPECT_EQ(messages.last().text, QStringLiteral("kept"));

    // Called like this, appendBoundedMessage lets a new Log push out the oldest one, unlike the
    // queue above. After 300 logs 44 to 299 remain, which is 256; the error then removes 44, so
    // the list begins with 45.
    QList<ScriptMessage> session;
    for (int i = 0; i < 300; ++i)
        appendBoundedMessage(session, {1, {}, ScriptMessage::Log, QString::number(i), 0}, 256, false);
    appendBoundedMessage(session, {1, {}, ScriptMessage::Error, QStringLiteral("error"), 0}, 256, false);
    ASSERT_EQ(session.size(), 256);
    EXPECT_EQ(session.first().text, QStringLiteral("45"));
    EXPECT_EQ(session.last().text, QStringLiteral("error"));
}

// Closing a state that made and dropped many objects leaves nothing counted.
TEST_F(ScriptHostTest, ClosedStateCountsNoBytes)
{
    ASSERT_EQ(outcome(start(1, "for i = 1, 4000 do local t = {i} local s = i .. 'x' end "
                                "emu.on('frame', function() for i = 1, 1000 do local t = {} local s = i .. 'y' end end)")),
              QStringLiteral("Running"));
    // An exceeded budget would show up as a message, so an empty list means that the script got
    // through the frame.
    for (int i = 0; i < 46; ++i)
        ASSERT_EQ(frame().size(), 0);
    ScriptInstance* script = host.findScript(1);
    // The count has to be above zero here, or the zero after closeState would show nothing.
    EXPECT_GT(script->memoryInUse, 0u);
    script->closeState();
    EXPECT_EQ(script->memoryInUse, 0u);
}

TEST_F(ScriptHostTest, ControlsFollowTheirScript)
{
    ASSERT_EQ(outcome(start(1, "")), QStringLiteral("Running"));
    ScriptInstance* first = host.findScript(1);
    // One script can have 32 controls waiting. The next queueControl call returns null and adds
    // nothing.
    for (int i = 0; i < 32; ++i)
        ASSERT_NE(first->queueControl(ScriptControl::Pause, true), nullptr);
    EXPECT_EQ(first->queueControl(ScriptControl::Pause, true), nullptr);
    std::vector<ScriptControl> taken = host.takeControls();
    ASSERT_EQ(taken.size(), 32u);
    EXPECT_TRUE(host.isRequestCurrent(taken[0]));
    // The new instance has the same id, but it is not the one that made the request, so the
    // request is no longer current. The pointer first belongs to the replaced instance, which is
    // why the script is looked up again below.
    start(1, "");
    EXPECT_FALSE(host.isRequestCurrent(taken[0]));

    ScriptInstance* second = host.findScript(1);
    second->queueControl(ScriptControl::RestoreSave, false);
    second->queueControl(ScriptControl::Pause, true);
    // Controls come out in the order in which they were queued, so index 0 is the RestoreSave.
    const ScriptControl restore = host.takeControls()[0];
    host.invalidateSaveRequests();
    EXPECT_FALSE(host.isRequestCurrent(restore));

    // Leaves a control from each of two scripts in the queue; stopAll has to drop both.
    second->queueControl(ScriptControl::Reset, false);
    start(2, "");
    host.findScript(2)->queueControl(ScriptControl::Pause, true);
    host.stopAll(QString());
    EXPECT_FALSE(host.hasControls());
}

TEST_F(ScriptHostTest, TimelineJumpStopsWaitingScripts)
{
    ASSERT_EQ(outcome(start(1, "coroutine = nil")), QStringLiteral("Running"));
    // A script whose main chunk waits keeps its coroutine; none can yield
    // without emu.frameadvance, so the coroutine is kept by hand.
    ScriptInstance* waiting = host.findScript(1);
    lua_State* thread = lua_newthread(waiting->state);
    waiting->coroutine = thread;
    // luaL_ref pops the thread and anchors it in the registry. Without that, Lua could collect it
    // while waiting->coroutine still points to it.
    waiting->coroutineRef = luaL_ref(waiting->state, LUA_REGISTRYINDEX);
    waiting->queueControl(ScriptControl::Pause, true);
    // The script whose serial is passed is spared, but the Pause it had queued is dropped all the
    // same.
    host.timelineChanged(false, waiting->serial);
    EXPECT_FALSE(host.hasControls());
    EXPECT_NE(host.findScript(1), nullptr);
    // With 0 in place of its serial, the same waiting script is stopped.
    host.timelineChanged(false, 0);
    const QList<ScriptMessage> messages = host.takeMessages();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last().kind, ScriptMessage::Stopped);
    EXPECT_EQ(messages.last().text, QStringLiteral("Frame advance interrupted by a timeline change"));
    EXPECT_FALSE(host.hasActiveScripts());
}

TEST_F(ScriptHostTest, HardwareChangeIsSeen)
{
    ASSERT_EQ(outcome(start(1, "")), QStringLiteral("Running"));
    EXPECT_TRUE(host.checkHardwareUnchanged(coreHost));
    // The path is the only thing that changes, and that is enough to fail the check.
    coreHost.gamePath = QStringLiteral("/games/toy.sms");
    EXPECT_FALSE(host.checkHardwareUnchanged(coreHost));
}

TEST_F(ScriptHostTest, EventRegistration)
{
    // Event names are case-sensitive. The 13 characters of 'beforeframe12' are refused for their
    // length, not as an unknown event.
    const ErrorCase cases[] = {
        {"capital name", "emu.on('Frame', function() end)", "unknown event"},
        {"missing handler", "emu.on('frame')", "bad argument #2"},
        {"long name", "emu.on('beforeframe12', function() end)", "string is too long"},
        {"fields", "print(emu.apiVersion, type(emu.language))", "Running"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString result = outcome(start(1, c.source));
        EXPECT_TRUE(result.contains(QLatin1String(c.text))) << result.toStdString();
    }
    // A second registration for the same event replaces the first, so the frame prints one line
    // from the second handler and no "a".
    start(1, "emu.on('frame', function(e) print('a') end) emu.on('frame', function(e) print(e.event, e.frame, "
             "e.instance) end)");
    coreHost.frameCounter = 41;
    EXPECT_EQ(texts(frame()), QStringList({QStringLiteral("frame\t41\t0")}));
}

} // namespace
