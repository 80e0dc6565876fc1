// The drive menu on a real session with the stand-in core, under an X
// server: a MegaLD image's sides, a playlist's discs and a disc swapped in
// from a file.
#include "session/emulation_session.h"
#include "support/bios_images.h"
#include "support/gui_thread_spy.h"
#include "testcore/fixture/disc_writer.h"
#include "testcore/fixture/mmi_writer.h"
#include "tests/ui/screen_support.h"
#include "tests/ui/scripted_prompts.h"
#include "ui/session_port.h"

#include <QDir>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// GoogleTest builds a new fixture for each test, so folder, session, window and spies start empty
// every time.
class DiscMenusScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<MainWindow>(port, prompts, data.path(), true);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Meant for one call per test: the spies count from the fixture's construction, so a second
    // call would find the first gameLoaded and return without waiting. A failed ASSERT here leaves
    // only this function, not the calling test.
    void open(const QString& path)
    {
        window->openGame(path, true);
        ASSERT_TRUE(waitFor([&] { return !loaded.isEmpty() || !failed.isEmpty(); }));
        // The wait ended with a load or an error, so when nothing was loaded failed.first() exists
        // for the message.
        ASSERT_FALSE(loaded.isEmpty()) << failed.first().first().toString().toStdString();
    }

    // Looks the action up anew on each call and gives null while there is none. The waits can poll
    // it without keeping a pointer that a refilled menu would leave dangling.
    QAction* choice(int index) const { return window->findChild<QAction*>(QStringLiteral("discChoice%1").arg(index)); }

    // A USA CUE disc in its own folder.
    QString cueDisc(const QString& name) const
    {
        QDir folder(data.path());
        folder.mkpath(name);
        vcstandin::DataTrackRecipe track;
        // The same region letter as the BIOS the playlist test writes.
        track.regionByte = 'U';
        // EXPECT, because ASSERT needs a function that returns void.
        EXPECT_TRUE(writeBiosFile(folder.filePath(name + QStringLiteral("/track01.bin")),
                                  toBytes(vcstandin::buildDataTrack(track))));
        // "disc1" gives disc1/disc1.cue next to disc1/track01.bin, which the sheet names without a
        // folder. Separate folders keep the equally named tracks apart.
        const QString cue = folder.filePath(name + QLatin1Char('/') + name + QStringLiteral(".cue"));
        EXPECT_TRUE(writeBiosFile(cue, QByteArray::fromStdString(vcstandin::cueSheetText({{"track01.bin"}}, false))));
        return cue;
    }

    // The order of the members matters: the folder is removed last, the spies come after the
    // session they watch, and the window, built on port and prompts, is destroyed first.
    QTemporaryDir data;
    EmulationSession session {QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), data.path()};
    SessionPort port {&session};
    ScriptedPrompts prompts;
    GuiThreadSpy loaded {&session, &EmulationSession::gameLoaded};
    GuiThreadSpy failed {&session, &EmulationSession::errorOccurred};
    GuiThreadSpy completed {&session, &EmulationSession::actionCompleted};
    std::unique_ptr<MainWindow> window;
};

// Looks at the newest completion only and wants its exact text; false while nothing has completed.
bool lastCompletion(const GuiThreadSpy& spy, const QString& text)
{
    return !spy.isEmpty() && spy.last().first().toString() == text;
}

TEST_F(DiscMenusScreen, AMegaLdImageShowsItsSidesAndTheUserTurnsTheDisc)
{
    ASSERT_TRUE(writeBiosFile(QDir(data.path()).filePath(QStringLiteral("bios/pac-s1.bin")), seamedMegaLdBios(1)));
    vcstandin::MmiImageRecipe recipe;
    recipe.standinSides = 2;
    const QString image = QDir(data.path()).filePath(QStringLiteral("laser.mmi"));
    std::string error;
    ASSERT_TRUE(vcstandin::writeMmiImage(image.toStdString(), recipe, error)) << error;
    open(image);

    // Indexes count from 0 and labels from 1, so choice(1) is the second and last side; once it
    // exists the menu is filled.
    ASSERT_TRUE(waitFor([&] { return choice(1) != nullptr; }));
    QMenu* drive = window->findChild<QMenu*>(QStringLiteral("discDriveMenu"));
    EXPECT_EQ(drive->title(), QStringLiteral("MegaLD"));
    EXPECT_EQ(choice(0)->text(), QStringLiteral("Сторона 1"));
    EXPECT_EQ(choice(1)->text(), QStringLiteral("Сторона 2"));
    EXPECT_TRUE(choice(0)->isChecked());
    choice(1)->trigger();
    EXPECT_TRUE(waitFor([&] { return lastCompletion(completed, QStringLiteral("Сторона 2")); }))
        << (failed.isEmpty() ? std::string("no error") : failed.last().first().toString().toStdString())
        << (completed.isEmpty() ? std::string(" nothing completed") : completed.last().first().toString().toStdString());
    // The completion and the check mark are awaited separately, so neither has to come first.
    EXPECT_TRUE(waitFor([&] { return choice(1) && choice(1)->isChecked(); }));
    EXPECT_FALSE(choice(0)->isChecked());
}

TEST_F(DiscMenusScreen, APlaylistDiscGoesInAndAnotherDiscIsSwappedIn)
{
    ASSERT_TRUE(writeSegaCdBios(QDir(data.path()).filePath(QStringLiteral("bios/usa.bin")), 'U'));
    QStringList entries;
    // The entries are relative to the playlist's own folder, such as disc1/disc1.cue, one to a
    // line.
    for (int disc = 1; disc <= 3; ++disc)
        entries.append(QDir(data.path()).relativeFilePath(cueDisc(QStringLiteral("disc%1").arg(disc))));
    const QString list = QDir(data.path()).filePath(QStringLiteral("Trilogy.m3u"));
    ASSERT_TRUE(writeBiosFile(list, entries.join(QLatin1Char('\n')).toUtf8()));
    // Not listed in the playlist, so it can only go in through the file prompt.
    const QString other = cueDisc(QStringLiteral("bonus"));
    open(list);

    ASSERT_TRUE(waitFor([&] { return choice(2) != nullptr; }));
    EXPECT_EQ(choice(2)->text(), QStringLiteral("3. disc3.cue"));
    choice(2)->trigger();
    // The message names the disc without ".cue", while the menu text keeps the extension.
    EXPECT_TRUE(waitFor([&] { return lastCompletion(completed, QStringLiteral("Диск: disc3")); }));
    EXPECT_TRUE(waitFor([&] { return choice(2) && choice(2)->isChecked(); }));

    // Queued before the trigger, so the answer is ready when the file prompt asks.
    prompts.fileAnswers.push_back(other);
    QAction* change = window->findChild<QAction*>(QStringLiteral("changeDisc"));
    ASSERT_NE(change, nullptr);
    ASSERT_TRUE(change->isEnabled());
    change->trigger();
    EXPECT_TRUE(waitFor([&] { return lastCompletion(completed, QStringLiteral("Диск: bonus")); }))
        << (failed.isEmpty() ? std::string() : failed.last().first().toString().toStdString());
    // The swapped disc takes over the entry of the disc that was in: "3. disc3.cue" turns into "3.
    // bonus.cue" and keeps its number.
    EXPECT_TRUE(waitFor([&] { return choice(2) && choice(2)->text() == QStringLiteral("3. bonus.cue"); }));
    EXPECT_TRUE(failed.isEmpty());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
