// The emu and memory tables of scripts started in a run loop on the test
// thread with the stand-in's toy game: its domains, bytes and lag frames.
#include "script_api_fixture.h"

#include "app/data_directories.h"

#include <QFileInfo>

#include <cstring>

namespace {

// Domain id of the 68000 RAM. The Lua sources below write it as a plain 2, so both must change
// together.
constexpr quint32 kRam = 2;

TEST_F(ScriptApiTest, DomainsAreTheCoresTable)
{
    // The domains are printed as one comma-separated line, and start() gives one string per
    // printed line. Joining and splitting on commas makes each domain an element of its own and
    // leaves the second print as the last element.
    const QStringList printed =
        start(1, "local t = {} for _, d in ipairs(memory.domains()) do "
                 "t[#t + 1] = table.concat({d.id, d.name, d.endian, tostring(d.writable), d.size}, ' ') end "
                 "print(table.concat(t, ',')) print(#memory.cpus(), memory.domains(1))")
            .join(QLatin1Char(','))
            .split(QLatin1Char(','));
    EXPECT_TRUE(printed.contains(QStringLiteral("2 68000 RAM be true %1").arg(domainSize(kRam))));
    EXPECT_TRUE(printed.contains(QStringLiteral("3 Z80 RAM le true %1").arg(domainSize(3))));
    EXPECT_TRUE(printed.contains(QStringLiteral("8 ROM be false %1").arg(domainSize(8))));
    EXPECT_EQ(printed.last(), QStringLiteral("2\tnil\tconsole unavailable"));
}

TEST_F(ScriptApiTest, ReadsComposeBytesInTheirOrder)
{
    const quint32 size = domainSize(kRam);
    ASSERT_GT(size, 16u);
    // The bytes FF FE give a different number for each reading: 0xFFFE = 65534 in the domain's own
    // big-endian order, 0xFEFF = 65279 as 'le', -1 for the first byte signed and -2 for both
    // signed. Four bytes at n - 4 are the last that fit; at n - 3 they pass the end by one. A
    // range of length 0 is an empty string, not an error.
    const quint8 bytes[] = {0xFF, 0xFE};
    ASSERT_TRUE(loop->coreHost.debugAccess().inspectWrite(0, kRam, 0x20, bytes, 2));
    const QByteArray source = "local n = " + QByteArray::number(size)
        + " print(memory.read(2, 0x20, 2)) print(memory.read(2, 0x20, 2, 'le')) "
          "print(memory.read(2, 0x20, 1, 'native', true)) print(memory.read(2, 0x20, 2, 'be', true)) "
          "print(type(memory.read(2, n - 4, 4))) print(memory.read(2, n - 3, 4)) "
          "print(memory.range(2, 0x20, 2) == '\\255\\254', memory.range(2, 0, 0) == '') "
          "print(memory.read(99, 0))";
    // Eight lines a call at most: the last one goes to a second script.
    const QStringList last = start(3, "print(memory.read(2, 0, 1, nil, false, 1))");
    EXPECT_EQ(start(1, source),
              QStringList({QStringLiteral("65534"), QStringLiteral("65279"), QStringLiteral("-1"),
                           QStringLiteral("-2"), QStringLiteral("number"),
                           QStringLiteral("nil\toffset outside memory domain"), QStringLiteral("true\ttrue"),
                           QStringLiteral("nil\tmemory domain unavailable")}));
    EXPECT_EQ(last, QStringList({QStringLiteral("nil\tmemory domain unavailable")}));
    // Wrong arguments raise a Lua error, which arrives as the script's single message, while an
    // unavailable domain or offset above returns nil and a text. 'little' is short enough to be
    // compared with the known orders; 'littlee', one letter longer, already fails on its length.
    const struct {
        const char* call;
        const char* error;
    } misuse[] = {
        {"memory.range(2, 0, 4097)", "range exceeds 4096 bytes"},
        {"memory.read(2, 0, 3)", "expected width 1, 2 or 4"},
        {"memory.read(2, 0, 1, 'little')", "expected 'native', 'be' or 'le'"},
        {"memory.read(2, 0, 1, 'littlee')", "string is too long"},
        {"memory.read(2, -1)", "expected an unsigned 32-bit integer"},
        {"memory.read(2, 0, 1, 'be', 1)", "boolean expected"},
    };
    for (const auto& c : misuse) {
        SCOPED_TRACE(c.call);
        const QStringList errors = start(2, c.call);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QLatin1String(c.error))) << errors[0].toStdString();
    }
}

TEST_F(ScriptApiTest, WritesAreQueuedAndShowInTheNextFrame)
{
    // The calls answer true when the write is queued, so the values are read back in the frame
    // handler. 0x1234 reads as 4660, and -128 is stored as 0x80 and reads unsigned as 128.
    // 0x01020304 written as 'le' lies in memory as 04 03 02 01, which read as 'be' is 0x04030201 =
    // 67305985.
    EXPECT_EQ(start(1, "print(memory.write(2, 0x7F40, 0x1234, 2)) print(memory.write(2, 0x7F42, -128)) "
                       "print(memory.write(8, 0, 1)) print(memory.write(2, 0xFFFFFF, 1)) "
                       "print(memory.write(2, 0x7F44, 0x01020304, 4, 'le')) "
                       "emu.on('frame', function() print(memory.read(2, 0x7F40, 2), memory.read(2, 0x7F42), "
                       "memory.read(2, 0x7F44, 4, 'be')) end) "
                       "emu.on('reset', function() print(memory.write(2, 0, 0)) end)"),
              QStringList({QStringLiteral("true"), QStringLiteral("true"),
                           QStringLiteral("nil\tMemory domain is read-only"),
                           QStringLiteral("nil\tMemory write outside an available domain"), QStringLiteral("true")}));
    EXPECT_EQ(runFrame(), QStringList({QStringLiteral("4660\t128\t67305985")}));
    // The event is raised directly, without resetting the machine, to show that a reset handler
    // may not write. The refusal is a return value, so the handler still finishes and prints it.
    loop->scriptBridge.notifyEvent(ScriptBridge::kResetEvent);
    EXPECT_EQ(lines(), QStringList({QStringLiteral("nil\tMemory writes unavailable here")}));

    // The default width is one byte, which takes signed and unsigned values alike. These two lie
    // just outside: 256 is one above the largest unsigned value and -129 one below the smallest
    // signed one.
    for (const char* value : {"256", "-129"}) {
        const QStringList errors = start(2, QByteArray("memory.write(2, 0, ") + value + ")");
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QLatin1String("value does not fit the selected width")));
    }
    // Setting the mode by hand is enough for this check: no movie is loaded, and the write is
    // refused because of the mode alone.
    loop->movieSession.mode = MovieSession::Playing;
    EXPECT_EQ(start(3, "print(memory.write(2, 0, 0))"), QStringList({QStringLiteral("nil\tMemory writes unavailable here")}));
    loop->movieSession.mode = MovieSession::Idle;
}

// The stand-in runs a 68000 and a Z80: an SSP1601 is absent, so the CPU
// functions give their unavailable texts for it.
TEST_F(ScriptApiTest, CpuFunctionsOfAnAbsentCpu)
{
    // A table for CPU 1 shows that register access works in this setup, so the nil answers for CPU
    // 32 below come from the missing CPU and not from a core without debugging.
    EXPECT_EQ(start(3, "print(#memory.cpus(), type(memory.registers(1)))"),
              QStringList({QStringLiteral("2\ttable")}));
    EXPECT_EQ(start(1, "print(memory.peek(32, 0)) print(memory.registers(32)) print(memory.writableregisters(32)) "
                       "print(memory.setregister(32, 'd0', 1))"),
              QStringList({QStringLiteral("nil\tCPU unavailable"), QStringLiteral("nil\tCPU registers unavailable"),
                           QStringLiteral("nil\tCPU registers unavailable"),
                           QStringLiteral("nil\tCPU registers unavailable")}));
    const QStringList errors = start(2, "memory.setregister(1, '', 1)");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QLatin1String("expected a native register name")));
}

TEST_F(ScriptApiTest, LaggedFollowsTheStandInsLagFrames)
{
    ASSERT_GT(module.control("lag_every=3"), 0);
    EXPECT_EQ(start(1, "print(emu.lagged()) local s = emu.screen() print(s.width, s.height) "
                       "emu.on('frame', function(e) print(emu.lagged()) end)"),
              QStringList({QStringLiteral("nil\tInput-poll metrics require a supported completed frame"),
                           QStringLiteral("%1\t%2")
                               .arg(loop->coreHost.nativeVideoSize().width())
                               .arg(loop->coreHost.nativeVideoSize().height())}));
    QStringList seen;
    for (int i = 0; i < 6; ++i)
        seen += runFrame();
    // Six frames with every third one lagging give two true and four false. Only the totals are
    // compared, so it does not matter at which frame the pattern starts.
    EXPECT_EQ(seen.count(QStringLiteral("true")), 2) << seen.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(seen.count(QStringLiteral("false")), 4);
}

TEST_F(ScriptApiTest, FrameAdvanceAndResetHandlers)
{
    const quint64 before = loop->coreHost.frameCounter;
    // frameadvance() suspends the script until a frame has run. Lua evaluates the arguments from
    // left to right, so framecount() is read after the script resumes and the difference is 1. The
    // reset follows in the same resumption, which is why both lines come out of one runFrame().
    start(1, "local f = emu.framecount() emu.on('reset', function(e) print(e.event, e.instance) end) "
             "print(emu.frameadvance(), emu.framecount() - f) emu.reset()");
    EXPECT_EQ(runFrame(), QStringList({QStringLiteral("true\t1"), QStringLiteral("reset\t0")}));
    EXPECT_GE(loop->coreHost.frameCounter, before);
}

// The overlay of a frame pass goes out with that frame and only with it.
TEST_F(ScriptApiTest, OverlayIsPublishedWithItsFrame)
{
    // Drawing only on even frame numbers gives the test both kinds of frame. Of two consecutive
    // frames exactly one draws, so the loop below needs at most two passes and stops right after
    // the frame that drew.
    start(1, "emu.on('frame', function(e) if e.frame % 2 == 0 then draw.rect(10, 20, 30, 40, 0xFF0000FF) end end)");
    ScriptOverlayPointer published;
    for (int i = 0; i < 2 && !published; ++i) {
        runFrame();
        loop->publishCurrentFrame();
        QImage frame;
        double aspect = 0;
        // The last argument receives the overlay belonging to the image just taken; it stays null
        // when that frame drew nothing.
        session->latestFrame(frame, aspect, nullptr, nullptr, &published);
    }
    ASSERT_TRUE(published);
    EXPECT_EQ(published->frame, loop->coreHost.frameCounter);
    ASSERT_EQ(published->items.size(), 1);
    // A state load makes the overlay old.
    ++loop->stateEpoch;
    // The overlay is hidden while the epochs differ and is not thrown away: once the old epoch is
    // back, the same overlay counts as current again.
    EXPECT_FALSE(loop->scriptBridge.currentOverlay());
    --loop->stateEpoch;
    EXPECT_TRUE(loop->scriptBridge.currentOverlay());
    // The frame that drew had an even number, so this one is odd and leaves no overlay.
    runFrame();
    EXPECT_FALSE(loop->scriptBridge.currentOverlay()) << "a frame without drawing";
}

TEST_F(ScriptApiTest, SaveObjectRestoresTheMachineAndRaisesLoadstate)
{
    // The Lua globals saved and loaded carry the script's progress from frame to frame. The first
    // frame saves with 0x11 in the byte, as the write queued at the start has been carried out by
    // then; the second prints the byte and loads.
    EXPECT_EQ(start(1, "h = savestate.create() memory.write(2, 0x7F00, 0x11) "
                       "emu.on('loadstate', function(e) print(e.event, memory.read(2, 0x7F00)) end) "
                       "emu.on('frame', function(e) "
                       "  if not saved then saved = savestate.save(h) "
                       "  elseif not loaded then loaded = true print(memory.read(2, 0x7F00)) savestate.load(h) end "
                       "end)"),
              QStringList());
    EXPECT_EQ(runFrame(), QStringList());
    // A script's own write would void its saves; the test changes the byte.
    const quint8 changed = 0x22;
    ASSERT_TRUE(loop->coreHost.debugAccess().inspectWrite(0, kRam, 0x7F00, &changed, 1));
    // 34 is the 0x22 the test put in after the save. The loadstate handler then sees 17, the saved
    // 0x11, so memory is already restored when the event is raised.
    EXPECT_EQ(runFrame(), QStringList({QStringLiteral("34"), QStringLiteral("loadstate\t17")}));
}

// Script movie actions run on the movie-file worker and come back in a
// later pass.
TEST_F(ScriptApiTest, MovieActionsGoThroughTheWorker)
{
    // Loaded from a file, as a recording restarts the game from it.
    const QString rom = loop->coreHost.dataDirectory + QStringLiteral("/toy.md");
    ASSERT_TRUE(vcstandin::writeToyRom(QFile::encodeName(rom).toStdString(), {}));
    QString error;
    ASSERT_TRUE(loop->coreHost.loadRom(rom, &error)) << error.toStdString();
    // Waits for the worker if an operation is pending, then applies its result on the test thread.
    // Results take effect only here, so between two calls the pending state does not depend on how
    // fast the worker is.
    const auto settle = [this] {
        if (loop->pendingMovieOperation.pending)
            loop->pendingMovieOperation.result.wait();
        loop->applyMovieFileResult();
        return lines();
    };
    // A name with a folder separator is refused during the call itself, so nothing becomes pending
    // and the mode stays off.
    EXPECT_EQ(start(1, "print(movie.record('a/b')) print(movie.status().mode) print(movie.stop())"),
              QStringList({QStringLiteral("nil\tExpected a movie filename in the Movies folder"), QStringLiteral("off"),
                           QStringLiteral("nil\tNo input recording or playback is active")}));
    // The recording counts as pending until settle() applies it, even if the worker has already
    // finished. The play request is therefore refused whether or not a movie x exists.
    EXPECT_EQ(start(2, "print(movie.record('run1')) print(movie.play('x')) print(movie.status().pending)"),
              QStringList({QStringLiteral("true"), QStringLiteral("nil\tA movie operation is pending"),
                           QStringLiteral("true")}));
    const QStringList opened = settle();
    EXPECT_EQ(opened, QStringList()) << opened.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(loop->movieSession.mode, MovieSession::Recording);
    const QString path = DataDirectories::folderPath(loop->coreHost.dataDirectory, QStringLiteral("movies"))
        + QStringLiteral("/run1.vcm");
    // The temporary folder may be reached through a symbolic link, so the expected path is built
    // from the canonical folder. The file name is added afterwards because canonicalFilePath()
    // returns an empty string for a file that does not exist.
    EXPECT_EQ(loop->movieSession.moviePath, QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath()
                                                + QStringLiteral("/run1.vcm"));
    for (int i = 0; i < 3; ++i)
        runFrame();
    // A takeover is possible only from playback, so it is refused during a recording. Stopping is
    // accepted at once, but the mode is checked only after the settle() that follows.
    EXPECT_EQ(start(3, "print(movie.status().mode) print(movie.takeover()) print(movie.stop())"),
              QStringList({QStringLiteral("recording"), QStringLiteral("nil\tStart input playback first"),
                           QStringLiteral("true")}));
    settle();
    EXPECT_EQ(loop->movieSession.mode, MovieSession::Idle);
    EXPECT_TRUE(QFileInfo(path).isFile());

    // CON is a reserved device name on Windows. It has no separator and passes the check made in
    // the call, so record() answers true and the refusal comes later as a message from the worker.
    EXPECT_EQ(start(4, "print(movie.record('CON'))"), QStringList({QStringLiteral("true")}));
    EXPECT_EQ(settle(), QStringList({QStringLiteral(
                            "Movie operation failed: Expected a valid movie filename in the Movies folder")}));
    // run1.vcm exists from the recording above, and a new recording does not overwrite it. This
    // too is found out by the worker, after record() has returned true.
    EXPECT_EQ(start(5, "print(movie.record('run1'))"), QStringList({QStringLiteral("true")}));
    EXPECT_EQ(settle(), QStringList({QStringLiteral("Movie operation failed: Choose a new movie filename")}));
    // The error stays readable in the status for a script that did not start the failed operation.
    EXPECT_EQ(start(6, "local s = movie.status() print(s.mode, s.error)"),
              QStringList({QStringLiteral("off\tChoose a new movie filename")}));

    // Playing it back: the input pass does not run.
    EXPECT_EQ(start(7, "emu.on('beforeframe', function() print('input pass') end) print(movie.play('run1'))"),
              QStringList({QStringLiteral("true")}));
    settle();
    // The comparison also accepts modes that come after Playing in the enumeration.
    EXPECT_GE(loop->movieSession.mode, MovieSession::Playing);
    MovieInput input;
    // The pass is called directly; had the beforeframe handler run, its line would show up in
    // lines().
    loop->scriptBridge.runInputPass(input);
    EXPECT_EQ(lines(), QStringList());
}

// A value set every frame comes back from a temporary save.
TEST_F(ScriptApiTest, TimelineValuesFollowSavesAndRewind)
{
    // The handler saves when the count reaches 2 and loads when it reaches 4, so the loadstate
    // handler has to see 2 again and not 4. Running many more frames would reach 4 once more and
    // add a second load line.
    start(1, "timeline.define('count', 1, 0) h = savestate.create() "
             "emu.on('frame', function(e) timeline.set(timeline.get() + 1) "
             "  if timeline.get() == 2 then savestate.save(h) elseif timeline.get() == 4 then savestate.load(h) end end) "
             "emu.on('loadstate', function() print('load', timeline.status(), timeline.get()) end) "
             "emu.on('rewind', function() rewound = timeline.get() end)");
    QStringList seen;
    for (int i = 0; i < 4; ++i)
        seen += runFrame();
    EXPECT_EQ(seen, QStringList({QStringLiteral("load\trestored\t2")}));
    const QByteArray saved = loop->scriptHost.saveTimeline();
    // Two const char pointers are compared as addresses, not as text. The check therefore demands
    // the same shared buffer, and a new array with equal content would fail it. Holding the first
    // array keeps its buffer alive, so the address cannot be reused by chance.
    EXPECT_EQ(loop->scriptHost.saveTimeline().constData(), saved.constData()) << "unchanged, the same bytes";

}

// Memory watches: the first id, the fields the watch window reads, the
// domain check, the limit in all scripts and removal by another script.
TEST_F(ScriptApiTest, WatchesReachTheSessionWithTheWatchWindowsFields)
{
    // From size - 3 onwards three bytes remain: a watch of width 4 passes the end by one byte and
    // is refused, while one of width 2 fits. Script 1 therefore ends up with two watches.
    const QByteArray last = QByteArray::number(domainSize(kRam) - 3);
    EXPECT_EQ(start(1, "print(memory.watch(2, 0x10, 2, 'pads')) print(memory.watch(2, " + last + ", 4, 'end')) "
                       "print(memory.watch(2, " + last + ", 2, 'fits') ~= nil) print(memory.watch(77, 0, 1, 'x'))"),
              QStringList({QStringLiteral("2147483648"), QStringLiteral("nil\tWatch outside an available domain"),
                           QStringLiteral("true"), QStringLiteral("nil\tWatch outside an available domain")}));
    const ScriptAnnotations published = session->scriptAnnotations();
    ASSERT_EQ(published.watches.size(), 2);
    ScriptWatch expected;
    // The same id as the 2147483648 printed above. Ids given to scripts begin here, with the top
    // bit set.
    expected.id = 0x80000000u;
    expected.instance = 0;
    expected.domain = kRam;
    expected.offset = 0x10;
    expected.width = 2;
    expected.format = 1;
    expected.order = 0;
    expected.name = QStringLiteral("pads");
    EXPECT_EQ(published.watches[0], expected);

    // Adds watches until one is refused, so n is the number that succeeded. select(2, ...) then
    // drops the nil of one further attempt and keeps its text.
    const QByteArray fill = "local n = 0 while memory.watch(3, n, 1, 'w') do n = n + 1 end "
                            "print(n, select(2, memory.watch(3, 0, 1, 'w')))";
    // One script may hold 32 watches. Script 3 gets only 30, because all scripts together may hold
    // 64 and 2 + 32 are already taken.
    EXPECT_EQ(start(2, fill), QStringList({QStringLiteral("32\tWatch limit reached")}));
    EXPECT_EQ(start(3, fill), QStringList({QStringLiteral("30\tWatch limit reached")}));
    EXPECT_EQ(session->scriptAnnotations().watches.size(), 64);
    // The id belongs to a watch of script 1, which still exists; script 4 is told that it is
    // unknown.
    EXPECT_EQ(start(4, "print(memory.unwatch(2147483648)) print(memory.unlabel(2147483648))"),
              QStringList({QStringLiteral("nil\tUnknown annotation"), QStringLiteral("nil\tUnknown annotation")}));

    // Watch ids end at 0xFFFFFFFF rather than wrap into the window's own.
    loop->scriptBridge.stopScripts(QString());
    // Takes whatever messages stopping the scripts left behind, so that the next start() returns
    // only its own lines.
    lines();
    // One id is left. The first watch gets 0xFFFFFFFF = 4294967295, and the second is refused
    // although only one watch exists by then.
    loop->scriptHost.annotations.lastWatchId = 0xFFFFFFFEu;
    EXPECT_EQ(start(5, "print(memory.watch(2, 0, 1, 'last'), select(2, memory.watch(2, 0, 1, 'past')))"),
              QStringList({QStringLiteral("4294967295\tWatch limit reached")}));
}

// The location the stand-in's core would give a label, counted: the test
// answers source 3 at twice the address, and no place for 0x100.
quint32 locationQueries = 0;

uint32_t answerLocation(uint32_t version, uint32_t cpu, const uint32_t* addresses, void* records, uint32_t count,
                        uint32_t flag)
{
    // Counted before the arguments are checked, so a query this function turns down raises the
    // number as well.
    ++locationQueries;
    if (version != 1 || cpu != 1 || count != 1 || flag != 0)
        return 0;
    // Address 0x200 becomes source 3 at 0x400. For 0x100 the source is 0, which stands for no
    // place; the test below expects location 0 for it although the address field holds 0x200.
    const DebugLocationRecord place {addresses[0] == 0x100 ? 0u : 3u, addresses[0] * 2};
    std::memcpy(records, &place, sizeof place);
    return 1;
}

// Labels leave bound to their place, each label's place asked once; one
// signal announces any number of publications until the window reads them.
TEST_F(ScriptApiTest, LabelsArePublishedWithTheirLocations)
{
    loop->coreHost.coreApi.debugLocationsV1 = &answerLocation;
    // The counter is a global of the file, so it has to start again from zero here.
    locationQueries = 0;
    int announced = 0;
    QObject::connect(session.get(), &EmulationSession::scriptAnnotationsReady, &context, [&] { ++announced; },
                     Qt::DirectConnection);
    // The global more keeps the handler from adding its label again: the first frame sets it and
    // later frames do nothing.
    start(1, "memory.label(1, 0x200, 'main') memory.label(1, 0x100, 'nowhere') "
             "emu.on('frame', function() if not more then more = memory.label(1, 0x300, 'later') end end)");
    ScriptAnnotations published = session->scriptAnnotations();
    ASSERT_EQ(published.labels.size(), 2);
    // A location holds the source in the upper 32 bits and the address in the lower ones, here 3
    // and 0x200 * 2 = 0x400.
    EXPECT_EQ(published.labels[0].location, (quint64(3) << 32) | 0x400);
    EXPECT_EQ(published.labels[1].location, 0u);
    EXPECT_EQ(locationQueries, 2u);
    // Two labels made in one start are announced by a single signal. Reading the lists above also
    // allows the next signal, which the first frame below then causes.
    EXPECT_EQ(announced, 1);

    runFrame();
    runFrame();
    EXPECT_EQ(locationQueries, 3u) << "only the new label is asked for";
    EXPECT_EQ(announced, 2);
    start(2, "memory.label(1, 0x10, 'second')");
    EXPECT_EQ(announced, 2) << "the window has not read the last lists";
    published = session->scriptAnnotations();
    ASSERT_EQ(published.labels.size(), 4);
    // The label added by the first frame, at 0x300 * 2 = 0x600.
    EXPECT_EQ(published.labels[2].location, (quint64(3) << 32) | 0x600);
    EXPECT_EQ(published.labels[2].name, QStringLiteral("later"));
    // Label ids run on across scripts: script 2 gets 4 after the three labels of script 1.
    EXPECT_EQ(published.labels[3].id, 4u);

    loop->scriptBridge.stopScripts(QString());
    // Stopping the scripts publishes empty lists. It is announced because the lists were read just
    // before.
    EXPECT_EQ(announced, 3);
    published = session->scriptAnnotations();
    EXPECT_TRUE(published.labels.isEmpty());
    EXPECT_TRUE(published.watches.isEmpty());
}

// The stand-in's 68000 and Z80 through the CPU functions: peeks in each
// one's order and range, the register tables, and register writes carried
// out after the call, an equal value leaving the machine's epoch alone.
TEST_F(ScriptApiTest, CpuFunctionsOfThePresentCpus)
{
    // Domain 3 is the Z80's RAM and CPU 2 the Z80. Its native order is little-endian, so FF FE
    // peeks as 0xFEFF = 65279 and with 'be' as 65534. For the 68000, 0xFFFFFF is the last address
    // of its 24-bit range, so one byte can be read there but two cannot. The register widths are
    // in hexadecimal digits: 8 for the 32 bits of D0, 4 for the 16 bits of SR.
    const quint8 bytes[] = {0xFF, 0xFE};
    ASSERT_TRUE(loop->coreHost.debugAccess().inspectWrite(0, 3, 0x10, bytes, 2));
    EXPECT_EQ(start(1, "print(memory.peek(2, 0x10, 2), memory.peek(2, 0x10, 2, 'be')) "
                       "print(memory.peek(1, 0xFFFFFF) ~= nil, memory.peek(1, 0xFFFFFF, 2)) "
                       "local w = memory.writableregisters(1) print(w.D0, w.SR, w.PC, memory.writableregisters(2).PC) "
                       "local r = memory.registers(1) "
                       "print(r.pc == r.values.PC, math.type(r.cycles), r.values.D0 ~= nil)"),
              QStringList({QStringLiteral("65279\t65534"), QStringLiteral("true\tnil\taddress outside CPU range"),
                           QStringLiteral("8\t4\t8\t4"), QStringLiteral("true\tinteger\ttrue")}));

    const quint64 epoch = loop->stateEpoch;
    EXPECT_EQ(start(2, "print(memory.setregister(1, 'D0', 0x12345678))"), QStringList({QStringLiteral("true")}));
    DebugStateRecord record;
    ASSERT_TRUE(loop->coreHost.debugAccess().readDebugState(0, 1, record));
    // D0 is the first entry of the register table. The write has been carried out by the time
    // start() returns, and it raises the epoch by one.
    EXPECT_EQ(record.registers[0].value, 0x12345678u);
    EXPECT_EQ(loop->stateEpoch, epoch + 1);
    EXPECT_EQ(start(3, "print(memory.setregister(1, 'D0', memory.registers(1).values.D0))"),
              QStringList({QStringLiteral("true")}));
    EXPECT_EQ(loop->stateEpoch, epoch + 1) << "an equal value writes nothing";

    // SR has 16 bits and 0x10000 needs 17. This raises an error, while the unknown name below
    // returns nil and a text: register names are case-sensitive, so 'd0' does not find D0.
    const QStringList errors = start(4, "memory.setregister(1, 'SR', 0x10000)");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QLatin1String("value does not fit the register"))) << errors[0].toStdString();
    EXPECT_EQ(start(5, "print(memory.setregister(1, 'd0', 1))"),
              QStringList({QStringLiteral("nil\tRegister is unavailable or read-only")}));
}

} // namespace
