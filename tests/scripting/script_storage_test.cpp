// Script storage: queued reads and writes of private files, their folder
// names, the portable file names, the queue, transfer and folder limits, and
// the refusal of linked folders and files, also while a link is swapped in.
#include "scripting/script_storage.h"
#include "tests/scripting/script_test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <atomic>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

// GoogleTest finds PrintTo through the namespace of the argument's type. QString lives in the
// global one, so this has to stay outside the unnamed namespace below for failures to show
// readable text.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Fixture for requests that pass from a script through a queue to a worker and back. A test
// usually queues with startStored(), lets the worker finish and runs a frame with settle(), and
// compares what the script's frame handler printed from storage.result().
class ScriptStorageTest : public ScriptHostFixture {
protected:
    // The worker's controls are static and so outlive a single test; waiting here keeps work of an
    // earlier test from running into this one.
    ScriptStorageTest() { ScriptStorage::waitForWorker(); }
    ~ScriptStorageTest() override
    {
        // A test that ends early can leave the worker held, so it is released before the wait. The
        // base class, with the host and the temporary directory, is still alive at this point.
        ScriptStorage::holdWorker(false);
        ScriptStorage::waitForWorker();
    }

    QString root() const { return directory.path() + QStringLiteral("/scripts-data"); }

    // Unlike start(), this passes a storage root and an identity. The folder follows from the
    // identity and not from the script ID, so scripts started under different IDs with the default
    // identity see the same files.
    QList<ScriptMessage> startStored(qint64 id, const QByteArray& source,
                                     const QString& identity = QStringLiteral("scripts/toy.lua"))
    {
        ScriptCommand start = command(id, source);
        start.storageRoot = root();
        start.storageIdentity = identity;
        host.startScript(start, coreHost);
        return host.takeMessages();
    }

    // Builds the name independently of ScriptStorage::folderName(): the base, a dash and the 64
    // hex digits of the SHA-256 of the whole identity. Two scripts with the same file name in
    // different folders therefore get different digests.
    static QString expectedFolder(const QString& base, const QString& identity)
    {
        return base + QLatin1Char('-')
               + QString::fromLatin1(QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256).toHex());
    }

    // Takes the name from ScriptStorage itself, which suits tests about the contents; tests of the
    // naming compare with expectedFolder().
    QString folderPath(const QString& identity = QStringLiteral("scripts/toy.lua")) const
    {
        return root() + QLatin1Char('/') + ScriptStorage::folderName(identity, QString());
    }

    // Frames until the worker is done, then one more to collect.
    QStringList settle()
    {
        // The wait has to come first: a frame run earlier could still find the request pending,
        // and the collector would print nothing.
        ScriptStorage::waitForWorker();
        return texts(frame());
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        // The bytes are flushed when the QFile goes out of scope, so the file is complete on
        // return. ASSERT_TRUE returns from this function alone and does not end the calling test.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    static QByteArray readBack(const QString& path)
    {
        QFile file(path);
        // The marker keeps a file that cannot be opened apart from an empty one, which gives an
        // empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

// Lua tail for sources that leave a request in the global id. It stays quiet while the request is
// pending, then prints the result once and clears id. A finished write shows as "true\tnil", a
// read as its bytes followed by "\tnil".
constexpr char kCollector[] = "emu.on('frame', function() "
                              "  if id then local r, e = storage.result(id) "
                              "    if e ~= 'pending' then print(r, e) id = nil end end end) ";

TEST_F(ScriptStorageTest, WriteIsPendingThenTrueAndTheBytesReadBack)
{
    // Holding the worker makes the pending answer certain; otherwise the write could be finished
    // before the script asks for its result.
    ScriptStorage::holdWorker(true);
    EXPECT_EQ(texts(startStored(1, QByteArray("id = storage.write('save.bin', 'hello\\0world') "
                                              "print(storage.result(id)) ")
                                       + kCollector)),
              QStringList({QStringLiteral("nil\tpending"), QString()}));
    // Nothing is touched before the worker runs: no folder, no file.
    EXPECT_TRUE(texts(frame()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root()));
    ScriptStorage::holdWorker(false);
    EXPECT_EQ(settle(), QStringList({QStringLiteral("true\tnil")}));
    // The explicit length 11 is 5 + 1 + 5. Without it the array would end at the zero byte, and
    // the test would not show that binary data survives.
    EXPECT_EQ(readBack(folderPath() + QStringLiteral("/save.bin")), QByteArray("hello\0world", 11));

    host.startScript(command(1, "", ScriptCommand::Stop), coreHost);
    host.takeMessages();
    // Offset 6 skips "hello" and the zero byte, which leaves "world".
    startStored(3, QByteArray("id = storage.read('save.bin', 6) ") + kCollector);
    EXPECT_EQ(settle(), QStringList({QStringLiteral("world\tnil")}));
    // An offset beyond the end of the 11-byte file is no error: the result is an empty string, and
    // the text begins with the tab.
    startStored(4, QByteArray("id = storage.read('save.bin', 1048576) ") + kCollector);
    EXPECT_EQ(settle(), QStringList({QStringLiteral("\tnil")}));
    // The other identity has a folder of its own, where the file written above could not be seen
    // either.
    startStored(5, QByteArray("id = storage.read('never.bin') ") + kCollector, QStringLiteral("scripts/other.lua"));
    EXPECT_EQ(settle(), QStringList({QStringLiteral("nil\tfile not found")}));
}

TEST_F(ScriptStorageTest, OversizedFilesAreNotRead)
{
    ASSERT_TRUE(QDir().mkpath(folderPath()));
    // One byte too many. The script asks for a single byte, but the size of the whole file
    // decides, not the length of the read.
    writeFile(folderPath() + QStringLiteral("/big.bin"), QByteArray(ScriptStorage::kMaxFileBytes + 1, 'b'));
    writeFile(folderPath() + QStringLiteral("/full.bin"), QByteArray(ScriptStorage::kMaxFileBytes, 'f'));
    startStored(1, QByteArray("id = storage.read('big.bin', 0, 1) ") + kCollector);
    EXPECT_EQ(settle(), QStringList({QStringLiteral("nil\tscript storage file exceeds 1 MiB")}));
    // The file is exactly 1 MiB, so it is accepted, and offset 1048575 is its last byte: one "f"
    // comes back although no length was given.
    startStored(2, QByteArray("id = storage.read('full.bin', 1048575) ") + kCollector);
    EXPECT_EQ(settle(), QStringList({QStringLiteral("f\tnil")}));
}

TEST_F(ScriptStorageTest, StoppedScriptsRequestsAreDroppedUnwritten)
{
    ScriptStorage::holdWorker(true);
    // One write and seven reads fill the script's eight places while the worker is held, so the
    // stop below finds them all still waiting.
    startStored(1, "storage.write('gone.txt', 'x') for i = 1, 7 do storage.read('r' .. i, 0, 1) end");
    host.startScript(command(1, "", ScriptCommand::Stop), coreHost);
    host.takeMessages();
    ScriptStorage::holdWorker(false);
    ScriptStorage::waitForWorker();
    EXPECT_FALSE(QFileInfo::exists(folderPath() + QStringLiteral("/gone.txt")));
    // Their places in the shared queue are free again.
    for (qint64 id = 2; id <= 5; ++id)
        EXPECT_EQ(texts(startStored(id, "for i = 1, 8 do assert(storage.read('b' .. i, 0, 1)) end")),
                  QStringList({QString()}));
}

TEST_F(ScriptStorageTest, FolderIsTheIdentitysBaseNameAndDigest)
{
    struct Case {
        QString identity;
        QString base;
    };
    // The base name loses its folder and the .lua suffix, is put in lower case, has other
    // characters turned into dashes and is cut to 32 characters: the 26 letters and "012345" in
    // the last case. "Ü" gives one dash, although it is two bytes in UTF-8.
    const Case cases[] = {
        {QStringLiteral("scripts/tools/Route Tracker.lua"), QStringLiteral("route-tracker")},
        {QStringLiteral("scripts/Über.lua"), QStringLiteral("-ber")},
        {QStringLiteral("scripts/a.b.lua"), QStringLiteral("a-b")},
        {QStringLiteral("scripts/ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.lua"),
         QStringLiteral("abcdefghijklmnopqrstuvwxyz012345")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptStorage::folderName(c.identity, QString()), expectedFolder(c.base, c.identity))
            << c.identity.toStdString();
    // The identity is cleaned before hashing.
    EXPECT_EQ(ScriptStorage::folderName(QStringLiteral("scripts/./tools//x/../Route Tracker.lua"), QString()),
              ScriptStorage::folderName(QStringLiteral("scripts/tools/Route Tracker.lua"), QString()));

    // The same rule through the host: the file has to appear in the folder computed here by hand.
    const QString identity = QStringLiteral("scripts/tools/Route Tracker.lua");
    startStored(1, QByteArray("id = storage.write('f.txt', 'x') ") + kCollector, identity);
    EXPECT_EQ(settle(), QStringList({QStringLiteral("true\tnil")}));
    EXPECT_EQ(readBack(root() + QLatin1Char('/') + expectedFolder(QStringLiteral("route-tracker"), identity)
                       + QStringLiteral("/f.txt")),
              QByteArray("x"));
}

TEST_F(ScriptStorageTest, ScriptsOutsideTheScriptsFolderKeepTheirPathsCase)
{
    const QString lower = directory.path() + QStringLiteral("/a.lua");
    const QString upper = directory.path() + QStringLiteral("/A.lua");
    // The files must exist, since canonicalFilePath() gives an empty string for a missing one.
    writeFile(lower, "");
    writeFile(upper, "");
    const QString lowerFolder = ScriptStorage::folderName(QString(), lower);
    EXPECT_NE(lowerFolder, ScriptStorage::folderName(QString(), upper));
    // The canonical path is hashed because the temporary directory may itself be reached through a
    // link. It is also what lets the link below end up in the script's own folder.
    EXPECT_EQ(lowerFolder, expectedFolder(QStringLiteral("a"), QFileInfo(lower).canonicalFilePath()));
    // A link to the script shares the script's folder.
    ASSERT_EQ(
        ::symlink(lower.toUtf8().constData(), (directory.path() + QStringLiteral("/link.lua")).toUtf8().constData()),
        0);
    EXPECT_EQ(ScriptStorage::folderName(QString(), directory.path() + QStringLiteral("/link.lua")), lowerFolder);
}

TEST_F(ScriptStorageTest, OnlyPortableFileNamesPass)
{
    struct Case {
        QByteArray name;
        bool valid;
    };
    // Device names are compared without regard to case and up to the first dot, so "nul.a.b" is
    // refused while "COMA", "CONSOLE" and a bare "LPT" pass. Dots and underscores may stand inside
    // a name, but "_a", ".a" and "a." are refused.
    const Case cases[] = {
        {"a", true},
        {QByteArray(96, 'n'), true},
        {"COMA", true},
        {"CONSOLE", true},
        {"a.b-c_d.e", true},
        {"LPT", true},
        {"", false},
        {".a", false},
        {"a.", false},
        {"a/b", false},
        {"a b", false},
        {"\xc3\x9c"
         "ber",
         false},
        {"CON", false},
        {"con.txt", false},
        {"Com1.json", false},
        {"LPT9", false},
        {"nul.a.b", false},
        {"_a", false},
        {"a\\b", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptStorage::isPortableName(std::string_view(c.name.constData(), size_t(c.name.size()))), c.valid)
            << c.name.constData();

    // What a script sees: a refused name stops the script with an argument
    // error, a name above 96 bytes is too long, and a valid name is queued.
    EXPECT_EQ(texts(startStored(1, "print(math.type(storage.read('COMA', 0, 1)))")),
              QStringList({QStringLiteral("integer"), QString()}));
}

TEST_F(ScriptStorageTest, ArgumentErrorsStopTheScript)
{
    struct Case {
        QByteArray source;
        const char* error;
    };
    // Number and string arguments are not converted into each other here, unlike in many Lua
    // library functions: 42 is no name and '1' is no offset. The 97-character name gives the
    // length error instead of the one about portable names.
    const Case cases[] = {
        {"storage.read('con.txt')", "bad argument #1 to 'read' (expected a portable storage filename)"},
        {"storage.write('a b', 'x')", "bad argument #1 to 'write' (expected a portable storage filename)"},
        {"storage.read(string.rep('n', 97))", "bad argument #1 to 'read' (string is too long)"},
        {"storage.read(42)", "bad argument #1 to 'read' (string expected, got number)"},
        {"storage.write('a', 42)", "bad argument #2 to 'write' (string expected, got number)"},
        {"storage.read('a', -1)", "bad argument #2 to 'read' (storage read offset outside 0 to 1048576)"},
        {"storage.read('a', 1048577)", "bad argument #2 to 'read' (storage read offset outside 0 to 1048576)"},
        {"storage.read('a', '1')", "bad argument #2 to 'read' (number expected, got string)"},
        {"storage.read('a', 0, 0)", "bad argument #3 to 'read' (storage read length outside 1 to 1048576)"},
        {"storage.read('a', 0, 1048577)", "bad argument #3 to 'read' (storage read length outside 1 to 1048576)"},
        {"storage.result(0)", "bad argument #1 to 'result' (expected a positive storage request ID)"},
        {"storage.result(-3)", "bad argument #1 to 'result' (expected a positive storage request ID)"},
        {"storage.result(1.5)", "bad argument #1 to 'result' (number has no integer representation)"},
    };
    qint64 id = 1;
    for (const Case& c : cases) {
        // Each case runs as a script of its own, because the error ends the script. The message is
        // searched for the text, as the host may put more around it.
        const QString shown = texts(startStored(id++, c.source)).join(QLatin1Char('|'));
        EXPECT_TRUE(shown.contains(QLatin1String(c.error))) << c.source.constData() << " -> " << shown.toStdString();
    }
}

TEST_F(ScriptStorageTest, OnlyTheControlContextReachesStorage)
{
    // The main chunk may ask for results, here of an unknown request. In the beforeframe handler
    // even storage.result() is refused, although it queues nothing.
    EXPECT_EQ(
        texts(startStored(1, "print(storage.result(999999)) "
                             "emu.on('beforeframe', function() print(storage.read('a')) print(storage.result(1)) end) "
                             "emu.on('reset', function() print(storage.write('a', 'x')) end) ")),
        QStringList({QStringLiteral("nil\tunknown storage request"), QString()}));
    MovieInput input;
    host.runBeforeFrame(coreHost, 1, input);
    EXPECT_EQ(texts(host.takeMessages()), QStringList({QStringLiteral("nil\tScript storage unavailable here"),
                                                       QStringLiteral("nil\tScript storage unavailable here")}));
    EXPECT_EQ(texts(frame(ResetEvent)), QStringList({QStringLiteral("nil\tScript storage unavailable here")}));

    startStored(2, "memory.on(1, 'read', 0, 3, function() print(storage.write('h', 'x')) end)");
    // The hook has to be armed before an event can reach the script's function; the frame is then
    // closed before the messages are taken.
    host.armAccessHooks(coreHost, coreHost.frameCounter);
    host.dispatchAccessEvent({0, 1, 2, 0x1, 0, 1});
    host.endAccessHookFrame();
    EXPECT_EQ(texts(host.takeMessages()), QStringList({QStringLiteral("nil\tScript storage unavailable here")}));
}

TEST_F(ScriptStorageTest, QueueAdmitsEightPerScriptAndThirtyTwoOrEightMebibytesInAll)
{
    // The script fills its own eight places, a1 to a8, and the ninth read is refused. Its frame
    // handler tries the same read again after collecting the first result.
    EXPECT_EQ(texts(startStored(1, "first = storage.read('a1', 0, 1) "
                                   "for i = 2, 8 do assert(storage.read('a' .. i, 0, 1)) end "
                                   "print(storage.read('a9', 0, 1)) "
                                   "emu.on('frame', function() print(storage.result(first)) "
                                   "  print(math.type(storage.read('a9', 0, 1))) end)")),
              QStringList({QStringLiteral("nil\tscript storage queue is full"), QString()}));
    // Three more scripts with eight reads each bring the total to 8 + 24 = 32.
    for (qint64 id = 2; id <= 4; ++id)
        EXPECT_EQ(texts(startStored(id, "for i = 1, 8 do assert(storage.read('b' .. i, 0, 1)) end")),
                  QStringList({QString()}));
    // This script has no request yet, so it is the shared limit that refuses it.
    EXPECT_EQ(texts(startStored(5, "print(storage.read('c', 0, 1))")),
              QStringList({QStringLiteral("nil\tscript storage queue is full"), QString()}));
    // Collecting one failed read frees a slot, here taken by the same script.
    EXPECT_EQ(settle(), QStringList({QStringLiteral("nil\tfile not found"), QStringLiteral("integer")}));
    // Stopping the scripts gives back the places of requests nobody collected; without this the
    // byte limit below could not be told from the limit on their number.
    for (qint64 id = 1; id <= 5; ++id)
        host.startScript(command(id, "", ScriptCommand::Stop), coreHost);
    host.takeMessages();
    ScriptStorage::waitForWorker();

    // Declared cost: eight full reads fill the 8 MiB, a byte more is refused.
    EXPECT_EQ(texts(startStored(7, "for i = 1, 8 do assert(storage.read('d' .. i, 0, 1048576)) end")),
              QStringList({QString()}));
    // None of these files was written, so the 8 MiB come from the lengths the reads ask for: 8 *
    // 1048576. Eight of 32 places are taken, which leaves the bytes as the reason for the refusal.
    EXPECT_EQ(texts(startStored(8, "print(storage.read('e', 0, 1))")),
              QStringList({QStringLiteral("nil\tscript storage queue is full"), QString()}));
}

TEST_F(ScriptStorageTest, EachInvocationMovesOnePayload)
{
    // Queuing a read moves no payload, so the first write of the frame is accepted and the second
    // refused. In the next frame the write takes the transfer, yet the failed read can still be
    // collected. Collecting removes it, and the second call no longer knows the ID.
    startStored(1,
                "emu.on('frame', function() "
                "  if not r then r = storage.read('w1') print(math.type(storage.write('w1', 'a'))) "
                "    print(storage.write('w2', 'b')) return end "
                "  print(math.type(storage.write('w3', 'c'))) print(storage.result(r)) print(storage.result(r)) end)");
    EXPECT_EQ(texts(frame()),
              QStringList({QStringLiteral("integer"), QStringLiteral("nil\tScript storage transfer limit reached")}));
    ScriptStorage::waitForWorker();
    // The read ran first (the file did not exist yet): a failure is no payload.
    EXPECT_EQ(texts(frame()), QStringList({QStringLiteral("integer"), QStringLiteral("nil\tfile not found"),
                                           QStringLiteral("nil\tunknown storage request")}));
    host.startScript(command(1, "", ScriptCommand::Stop), coreHost);
    host.takeMessages();

    // Here the read succeeds, because w1 was written above under the same identity. The write uses
    // up the second frame's transfer, so the result is refused but kept, and the third frame gets
    // its "a".
    startStored(2, "emu.on('frame', function() "
                   "  if not r then r = storage.read('w1') return end "
                   "  if not w then w = storage.write('w4', 'd') print(storage.result(r)) return end "
                   "  print(storage.result(r)) end)");
    frame();
    ScriptStorage::waitForWorker();
    EXPECT_EQ(texts(frame()), QStringList({QStringLiteral("nil\tScript storage transfer limit reached")}));
    EXPECT_EQ(texts(frame()), QStringList({QStringLiteral("a")}));
}

TEST_F(ScriptStorageTest, LinkedFoldersAndFilesAreRefusedAndNeverWritten)
{
    const QString victimFolder = directory.path() + QStringLiteral("/victim");
    ASSERT_TRUE(QDir().mkpath(victimFolder));
    const QString victim = victimFolder + QStringLiteral("/keep.txt");
    writeFile(victim, "untouched");
    const auto link = [](const QString& to, const QString& at) {
        return ::symlink(to.toUtf8().constData(), at.toUtf8().constData()) == 0;
    };

    // prepare() sets the obstacle up in the case's folder and reports whether that worked, so a
    // failed setup is not mistaken for a refusal. The source is an expression whose request ID the
    // loop stores in id for the collector.
    struct Case {
        const char* what;
        std::function<bool(const QString& folder)> prepare;
        QByteArray source;
        QString expected;
    };
    const QString unsafeDirectory = QStringLiteral("nil\tscript storage directory is unavailable or unsafe");
    const QString unsafeFile = QStringLiteral("nil\tunsafe script storage file");
    const Case cases[] = {
        {"linked root", [&](const QString&) { return link(victimFolder, root()); }, "storage.write('keep.txt', 'x')",
         unsafeDirectory},
        {"linked folder", [&](const QString& folder) { return QDir().mkpath(root()) && link(victimFolder, folder); },
         "storage.write('keep.txt', 'x')", unsafeDirectory},
        {"linked folder, read",
         [&](const QString& folder) { return QDir().mkpath(root()) && link(victimFolder, folder); },
         "storage.read('keep.txt')", unsafeDirectory},
        {"linked target",
         [&](const QString& folder) {
             return QDir().mkpath(folder) && link(victim, folder + QStringLiteral("/keep.txt"));
         },
         "storage.write('keep.txt', 'x')", unsafeFile},
        {"linked target, read",
         [&](const QString& folder) {
             return QDir().mkpath(folder) && link(victim, folder + QStringLiteral("/keep.txt"));
         },
         "storage.read('keep.txt')", unsafeFile},
        {"twice-linked target",
         [&](const QString& folder) {
             // A hard link is an ordinary file under a second name: there is no link to follow,
             // and writing in place would change the victim through it. Refusing symbolic links
             // alone would not cover this case.
             return QDir().mkpath(folder)
                    && ::link(victim.toUtf8().constData(), (folder + QStringLiteral("/keep.txt")).toUtf8().constData())
                           == 0;
         },
         "storage.write('keep.txt', 'x')", unsafeFile},
        {"twice-linked target, read",
         [&](const QString& folder) {
             return QDir().mkpath(folder)
                    && ::link(victim.toUtf8().constData(), (folder + QStringLiteral("/keep.txt")).toUtf8().constData())
                           == 0;
         },
         "storage.read('keep.txt')", unsafeFile},
        {"directory target", [&](const QString& folder) { return QDir().mkpath(folder + QStringLiteral("/keep.txt")); },
         "storage.write('keep.txt', 'x')", unsafeFile},
        {"fifo target",
         [&](const QString& folder) {
             // Opening a FIFO for reading normally blocks until a writer appears. The read has to
             // end with an error, or settle() would wait on the worker for good.
             return QDir().mkpath(folder)
                    && ::mkfifo((folder + QStringLiteral("/keep.txt")).toUtf8().constData(), 0600) == 0;
         },
         "storage.read('keep.txt')", unsafeFile},
    };
    qint64 id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString identity = QStringLiteral("scripts/case%1.lua").arg(id);
        // The first case leaves the root itself as a link, and the later ones need a real folder
        // there. QFile::remove() deletes the link, not the folder it points to.
        if (QFileInfo(root()).isSymLink()) {
            ASSERT_TRUE(QFile::remove(root()));
        }
        ASSERT_TRUE(c.prepare(folderPath(identity)));
        startStored(id, "id = " + c.source + kCollector, identity);
        EXPECT_EQ(settle(), QStringList({c.expected}));
        EXPECT_EQ(readBack(victim), QByteArray("untouched"));
        // The content check would miss an additional file, such as a temporary one made through
        // the link, so the listing takes in hidden and system entries too.
        EXPECT_EQ(QDir(victimFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList({QStringLiteral("keep.txt")}));
        host.startScript(command(id, "", ScriptCommand::Stop), coreHost);
        host.takeMessages();
        ++id;
    }
}

TEST_F(ScriptStorageTest, LinkSwappedInDuringWritesNeverRedirectsThem)
{
    const QString victim = directory.path() + QStringLiteral("/victim.txt");
    writeFile(victim, "untouched");
    const QString folder = folderPath();
    ASSERT_TRUE(QDir().mkpath(folder));
    // Both paths are converted before the thread starts, and the thread then just reads them.
    const QByteArray target = (folder + QStringLiteral("/swap.txt")).toUtf8();
    const QByteArray staged = (folder + QStringLiteral("/staged")).toUtf8();
    std::atomic<bool> stop {false};
    std::atomic<int> swaps {0};
    // Puts a link and a plain file in turn at the target, each by a rename.
    std::thread swapper([&] {
        // symlink() fails if its path exists, so the staged name is cleared first. rename()
        // replaces the target in one step: once the first swap is done, the name holds either the
        // link or a plain file and is not missing in between.
        while (!stop.load()) {
            ::unlink(staged.constData());
            if (::symlink(victim.toUtf8().constData(), staged.constData()) == 0)
                ::rename(staged.constData(), target.constData());
            ++swaps;
            ::unlink(staged.constData());
            if (FILE* file = std::fopen(staged.constData(), "w")) {
                std::fclose(file);
                ::rename(staged.constData(), target.constData());
            }
        }
    });
    // A write may succeed or be refused as unsafe, depending on what it meets at the target; both
    // are accepted silently. Another result is printed and ends up in unexpected. Each write has
    // its own number in the text.
    startStored(1, "n = 0 emu.on('frame', function() "
                   "  if id then local r, e = storage.result(id) if e == 'pending' then return end "
                   "    if r ~= true and e ~= 'unsafe script storage file' then print(r, e) end end "
                   "  n = n + 1 id = storage.write('swap.txt', 'written ' .. n) end)");
    QStringList unexpected;
    for (int i = 0; i < 200; ++i) {
        unexpected += texts(frame());
        ScriptStorage::waitForWorker();
    }
    // The thread must be stopped and joined before the test returns, since destroying a joinable
    // std::thread ends the program. For that reason no ASSERT may stand between its start and the
    // join.
    stop = true;
    swapper.join();
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(QLatin1Char('\n')).toStdString();
    // Shows that the swapper really ran; without a swap the unchanged victim would prove nothing.
    EXPECT_GT(swaps.load(), 0);
    EXPECT_EQ(readBack(victim), QByteArray("untouched"));
}

TEST_F(ScriptStorageTest, FolderBoundRefusesWritesWhileFramesGoOn)
{
    // 1023 files are there; the 1024th is written, a 1025th refused, and an
    // existing one may still be replaced.
    const QString folder = folderPath();
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int i = 0; i < 1023; ++i)
        writeFile(folder + QStringLiteral("/f%1").arg(i), "x");
    startStored(1, QByteArray("id = storage.write('last', 'y') ") + kCollector);
    EXPECT_EQ(settle(), QStringList({QStringLiteral("true\tnil")}));
    host.startScript(command(1, "", ScriptCommand::Stop), coreHost);
    startStored(2, QByteArray("id = storage.write('more', 'y') ") + kCollector);
    EXPECT_EQ(settle(),
              QStringList({QStringLiteral("nil\tscript storage folder is full: 1024 files and 64 MiB at most")}));
    host.startScript(command(2, "", ScriptCommand::Stop), coreHost);
    // f7 is among the 1023 files made above, so replacing it leaves the number at 1024, and the
    // full folder does not refuse it.
    startStored(3, QByteArray("id = storage.write('f7', 'replaced') ") + kCollector);
    EXPECT_EQ(settle(), QStringList({QStringLiteral("true\tnil")}));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/more")));
    host.startScript(command(3, "", ScriptCommand::Stop), coreHost);
    host.takeMessages();

    // A script that writes 1 MiB files until refused: the 65th is refused,
    // and its frame handler keeps running.
    startStored(4,
                "local s = string.rep('m', 4096) for i = 1, 8 do s = s .. s end big = s "
                "n = 0 frames = 0 emu.on('frame', function() frames = frames + 1 "
                "  if done then return end "
                "  if id then local r, e = storage.result(id) if e == 'pending' then return end "
                "    if r ~= true then print(n, e) done = true return end end "
                "  n = n + 1 id = storage.write('big' .. n, big) end)",
                QStringLiteral("scripts/filler.lua"));
    QStringList refusal;
    // The loop ends at the first printed line. The bound of 400 leaves several frames for each of
    // the 65 writes and keeps the test finite if no refusal comes.
    for (int i = 0; i < 400 && refusal.isEmpty(); ++i) {
        refusal = texts(frame());
        ScriptStorage::waitForWorker();
    }
    EXPECT_EQ(refusal,
              QStringList({QStringLiteral("65\tscript storage folder is full: 1024 files and 64 MiB at most")}));
    // Three more frames run the handler after its refusal; script 4 must still be registered
    // afterwards.
    for (int i = 0; i < 3; ++i)
        frame();
    start(5, "");
    EXPECT_TRUE(host.findScript(4));
    // Hidden files are counted as well, so a temporary file left behind by the refused write would
    // make this 65.
    EXPECT_EQ(QDir(folderPath(QStringLiteral("scripts/filler.lua"))).entryList(QDir::Files | QDir::Hidden).size(), 64);
}

// Temporary files of writes cut short by a crash go at the script's next
// run and leave the folder's room to the script's own files.
TEST_F(ScriptStorageTest, TemporaryFilesOfAnInterruptedWriteAreRemoved)
{
    const QString folder = folderPath();
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int i = 0; i < 1023; ++i)
        writeFile(folder + QStringLiteral("/f%1").arg(i), "x");
    // Both names have six letters or digits after ".storage-". With 33 MiB each they come to 66
    // MiB, which alone would exceed the folder's 64 MiB if they were counted.
    const QStringList leftovers {QStringLiteral(".storage-Ab3xY9"), QStringLiteral(".storage-000000")};
    for (const QString& name : leftovers)
        writeFile(folder + QLatin1Char('/') + name, QByteArray(33 * 1048576, 't'));
    // "kept" has four characters, so this name does not match the temporary pattern and the file
    // must be left alone. It is the 1024th file that counts, which leaves no room for the write
    // below.
    const QString foreign = folder + QStringLiteral("/.storage-kept");
    writeFile(foreign, "k");
    startStored(1, QByteArray("id = storage.write('last', 'y') ") + kCollector);
    EXPECT_EQ(settle(), QStringList({QStringLiteral("nil\tscript storage folder is full: 1024 files and 64 MiB at most")}))
        << "a file that is no temporary one still counts";
    host.startScript(command(1, "", ScriptCommand::Stop), coreHost);
    // With this file gone 1023 are left, and "last" fits as the 1024th, provided the two temporary
    // files no longer count.
    ASSERT_TRUE(QFile::remove(foreign));
    startStored(2, QByteArray("id = storage.write('last', 'y') ") + kCollector);
    EXPECT_EQ(settle(), QStringList({QStringLiteral("true\tnil")}));
    for (const QString& name : leftovers)
        EXPECT_FALSE(QFileInfo::exists(folder + QLatin1Char('/') + name)) << name.toStdString();
    EXPECT_EQ(readBack(folder + QStringLiteral("/last")), QByteArray("y"));
}

} // namespace
