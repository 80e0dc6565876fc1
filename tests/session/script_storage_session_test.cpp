// Script storage through the session on the stand-in core: the folder named
// from the script's place in the scripts folder, and a script that writes
// until its folder is full while the game keeps running.
#include "app/data_directories.h"
#include "scripting/script_command.h"
#include "scripting/script_storage.h"
#include "tests/session/running_standin_session.h"

#include <QCryptographicHash>
#include <QDir>

#include <functional>

namespace {

using namespace std::chrono_literals;

// Runs small scripts in a live session and checks what their storage calls leave on disk under
// scripts-data. post() sends a Start command with the script's path and source, and firstLog()
// drains the session's messages until that script reports. The scripts poll storage.result() in a
// frame handler, so a game has to be open and running before anything is printed. folderOf() works
// out the expected folder name on its own, so a change of the naming scheme shows up as a file
// that cannot be opened.
class ScriptStorageSessionTest : public RunningStandInSessionTest {
protected:
    // The scripts folder moves into the data directory.
    void SetUp() override
    {
        // Applied before the base SetUp, so whatever that starts already finds the scripts folder
        // at its new place.
        QString error;
        ASSERT_TRUE(
            DataDirectories::applyLayout(data.path(), {{QStringLiteral("scripts"), QStringLiteral("scripts")}}, &error))
            << error.toStdString();
        ASSERT_EQ(DataDirectories::folderPath(data.path(), QStringLiteral("scripts")),
                  data.filePath(QStringLiteral("scripts")));
        RunningStandInSessionTest::SetUp();
    }

    void TearDown() override
    {
        // The wait comes after the base teardown and before the fixture's members go, so the
        // storage worker is done before data is destroyed.
        RunningStandInSessionTest::TearDown();
        ScriptStorage::waitForWorker();
    }

    // Creates only the parent folder. The script file itself is never written, as the source
    // travels in the command and the path serves to place the script.
    bool post(qint64 id, const QString& relativePath, const QByteArray& source)
    {
        const QString path = data.filePath(QStringLiteral("scripts/") + relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        ScriptCommand command;
        command.kind = ScriptCommand::Start;
        command.scriptId = id;
        command.path = path;
        command.source = source;
        return session->postScriptCommand(command);
    }

    // The first Log line of the script, waiting up to the given time.
    QString firstLog(qint64 id, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            for (const ScriptMessage& message : session->takeScripts()) {
                // An Error ends the wait too, so a script that fails shows its message in the
                // comparison instead of using up the limit. Messages of other scripts in the
                // drained batch are lost.
                if (message.scriptId == quint64(id)
                    && (message.kind == ScriptMessage::Log || message.kind == ScriptMessage::Error))
                    return message.text;
            }
            std::this_thread::sleep_for(10ms);
        }
        return QStringLiteral("<none>");
    }

    // The name is the base, a dash and the 64 hex digits of the SHA-256 of the identity in UTF-8,
    // so scripts with equal bases in different folders stay apart.
    QString folderOf(const QString& base, const QString& identity) const
    {
        return data.filePath(
            QStringLiteral("scripts-data/") + base + QLatin1Char('-')
            + QString::fromLatin1(QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256).toHex()));
    }
};

// The write only returns an id; its result is 'pending' until the work is done. Clearing id makes
// the script print once.
constexpr char kWriteOnce[] = "id = storage.write('note.txt', 'kept') "
                              "emu.on('frame', function() if id then local r, e = storage.result(id) "
                              "  if e ~= 'pending' then print(r, e) id = nil end end end)";

TEST_F(ScriptStorageSessionTest, FolderIsNamedFromThePlaceInTheScriptsFolder)
{
    openToyGame(QStringLiteral("toy.md"), 3);
    ASSERT_TRUE(post(1, QStringLiteral("tools/Route Tracker.lua"), kWriteOnce));
    EXPECT_EQ(firstLog(1, 5s), QStringLiteral("true\tnil"));
    ASSERT_TRUE(post(2, QStringLiteral("Über.lua"), kWriteOnce));
    EXPECT_EQ(firstLog(2, 5s), QStringLiteral("true\tnil"));

    // The base drops folder and extension, lowers the case and puts a dash for a space or a
    // non-ASCII letter. The identity keeps the path's original spelling.
    const struct {
        QString base;
        QString identity;
    } expected[] = {
        {QStringLiteral("route-tracker"), QStringLiteral("scripts/tools/Route Tracker.lua")},
        {QStringLiteral("-ber"), QStringLiteral("scripts/Über.lua")},
    };
    for (const auto& folder : expected) {
        QFile file(folderOf(folder.base, folder.identity) + QStringLiteral("/note.txt"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << folder.identity.toStdString();
        EXPECT_EQ(file.readAll(), QByteArray("kept"));
    }
}

TEST_F(ScriptStorageSessionTest, WritingUntilTheFolderIsFullLeavesTheGameRunning)
{
    openToyGame(QStringLiteral("toy.md"), 3);
    // Doubling 4096 bytes eight times gives 1 MiB. Each write waits for the one before, so 64
    // files fill the 64 MiB and the 65th is refused, well before the limit on the number of files.
    ASSERT_TRUE(post(1, QStringLiteral("filler.lua"),
                     "local s = string.rep('m', 4096) for i = 1, 8 do s = s .. s end big = s "
                     "n = 0 emu.on('frame', function() if done then return end "
                     "  if id then local r, e = storage.result(id) if e == 'pending' then return end "
                     "    if r ~= true then print(n, e) done = true return end end "
                     "  n = n + 1 id = storage.write('big' .. n, big) end)"));
    EXPECT_EQ(firstLog(1, 60s), QStringLiteral("65\tscript storage folder is full: 1024 files and 64 MiB at most"));
    waitForFrames(10);
    EXPECT_TRUE(errors().isEmpty()) << errors().join(u'\n').toStdString();
    // Hidden files are listed as well, so a hidden leftover of the refused write would raise the
    // count above 64.
    EXPECT_EQ(QDir(folderOf(QStringLiteral("filler"), QStringLiteral("scripts/filler.lua")))
                  .entryList(QDir::Files | QDir::Hidden)
                  .size(),
              64);
}

} // namespace
