// A Pico game through the whole program on an X server: the main window on
// a real session with the stand-in core, the storybook from a zone file and
// a two-picture page pack, the mouse as the pen, page turns both ways, the
// devices window from the View menu, and closing the game. The three
// windows are saved as PNG files for a person to look at.
#include "input/pico_surface.h"
#include "session/emulation_session.h"
#include "support/standin_module.h"
#include "testcore/fixture/rom_writer.h"
#include "tests/ui/screen_support.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The bytes of the record the stand-in latched at its last polled frame.
QByteArray latchedRecord(const StandInModule& standin)
{
    // The module answers in hex text. Before a record is latched the result may be shorter, so the
    // test waits for 32 bytes before it reads any.
    return QByteArray::fromHex(QByteArray::fromStdString(standin.query("pico_record")));
}

int rawAt(const QByteArray& record, int index)
{
    // Low byte first: 0x52 and 0x03 give 82 + 3 * 256 = 850. Without the casts, bytes from 0x80 up
    // could turn negative and spoil the sum.
    return quint8(record[index]) | quint8(record[index + 1]) << 8;
}

class PicoScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both members are set up before SetUp runs; their results are checked here, where a
        // failure can stop the test.
        ASSERT_TRUE(standin.isOpen());
        ASSERT_TRUE(foldersSet);
        vcstandin::RomRecipe recipe;
        recipe.family = vcstandin::Family::Pico;
        // This is the 6 in every "count 6" and "/ 6" below.
        recipe.header.picoPages = 6;
        const std::vector<uint8_t> rom = vcstandin::buildToyRom(recipe);
        const QByteArray image(reinterpret_cast<const char*>(rom.data()), qsizetype(rom.size()));
        game = data.filePath(QStringLiteral("book.pco"));
        QFile file(game);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(image);
        file.close();
        // Hashed from the same bytes that were written. The zone file and the pack are found by
        // this digest, so a differing byte would leave the game without both.
        digest = QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex());
        writeBookFiles();
    }

    // The window was given a pointer to the session, so it is destroyed while the session still
    // exists.
    void TearDown() override { window.reset(); }

    void writeBookFiles()
    {
        // These two folders must be the same ones that writeFolderSettings names.
        const QString zones = data.filePath(QStringLiteral("zones"));
        const QString pack = data.filePath(QStringLiteral("pages/") + digest);
        QDir().mkpath(zones);
        QDir().mkpath(pack);
        QFile zoneFile(QDir(zones).filePath(digest + QStringLiteral(".pico-zones.json")));
        ASSERT_TRUE(zoneFile.open(QIODevice::WriteOnly));
        // The rectangle on page 0 spans 100 to 200 and 800 to 900, so the test's click at 150, 850
        // falls in its middle.
        zoneFile.write(R"({"version": 1, "coordinate_space": "raw-pen-10bit", "title": "Stand-in book",
            "book": {"bounds": [60, 760, 413, 1011]},
            "pages": [{"page": 0, "rectangles": [{"id": 1, "bounds": [100, 800, 200, 900]}]}]})");
        QByteArray ini = "[pack]\nversion=2\nrom_sha256=" + digest.toLatin1() + "\n";
        for (int page = 0; page < 2; ++page) {
            // Twice the size of the book bounds: 413 - 60 = 353 and 1011 - 760 = 251, so the
            // pictures keep the book's proportions.
            QImage picture(706, 502, QImage::Format_RGB32);
            picture.fill(page == 0 ? QColor(240, 200, 120) : QColor(140, 200, 240));
            ASSERT_TRUE(picture.save(QDir(pack).filePath(QStringLiteral("page%1.png").arg(page))));
            // Each picture gets its own section, numbered from 0. The pages from 2 on have no
            // picture.
            ini += QStringLiteral("[page.%1]\nimage=page%1.png\n").arg(page).toLatin1();
        }
        QFile packIni(QDir(pack).filePath(QStringLiteral("pack.ini")));
        ASSERT_TRUE(packIni.open(QIODevice::WriteOnly));
        packIni.write(ini);
    }

    template <typename T = QWidget>
    T* child(const QString& name) const
    {
        return window->findChild<T*>(name);
    }

    QString pageText() const { return child<QLabel>(QStringLiteral("picoPageLabel"))->text(); }

    void saveWindow(const char* name) const
    {
        const QString folder = QStringLiteral(VC_BIN_DIR "/../test-screens");
        QDir().mkpath(folder);
        child(QLatin1String(name))->grab().save(QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".png")));
    }

    // Before the session reads the folder layout.
    bool writeFolderSettings() const
    {
        QSettings settings(data.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("folders/windows/pico-zones"), data.filePath(QStringLiteral("zones")));
        settings.setValue(QStringLiteral("folders/windows/pico-pages"), data.filePath(QStringLiteral("pages")));
        // Writes the values to disk now, since the session reads the file through its own settings
        // object; status() then tells whether that worked.
        settings.sync();
        return settings.status() == QSettings::NoError;
    }

    QTemporaryDir data;
    // Members are initialised in the order of declaration. This one must stay after data, whose
    // folder it writes to, and before session, which is built on the settings written here.
    const bool foldersSet = writeFolderSettings();
    QString game;
    QString digest;
    StandInModule standin;
    EmulationSession session {QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), data.path()};
    std::unique_ptr<MainWindow> window;
};

TEST_F(PicoScreen, PenPagesRedButtonAndDevicesWindow)
{
    window = std::make_unique<MainWindow>(&session, data.path(), true);
    // Another window may take the focus during the test; a pause at that moment would stop the
    // frames that the waits below count on.
    window->setFocusPauseAllowed(false);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->openGame(game, true);
    ASSERT_TRUE(waitFor([&] { return session.isGameLoaded(); }));
    ASSERT_TRUE(waitFor([&] {
        const QDialog* shown = child<QDialog>(QStringLiteral("picoPageWindow"));
        return shown && shown->isVisible();
    }));
    auto* pageWindow = child<QDialog>(QStringLiteral("picoPageWindow"));
    auto* surface = dynamic_cast<PicoWindows::Surface*>(child(QStringLiteral("picoPageSurface")));
    ASSERT_TRUE(surface);
    // The steps below need both the page button and the loaded picture. On a timeout, the text
    // after the check shows which part was late.
    ASSERT_TRUE(waitFor([&] { return child<QPushButton>(QStringLiteral("picoNextPage"))->isEnabled()
                                    && !surface->pageImage.isNull(); }))
        << child<QLabel>(QStringLiteral("picoStatusLabel"))->text().toStdString() << " | "
        << surface->imagePath.toStdString() << " | " << pageText().toStdString() << " | " << digest.toStdString();
    EXPECT_EQ(standin.query("pico"), "profile 0x80000000 page 0 count 6");
    ASSERT_EQ(surface->zones.size(), 1);
    saveWindow("picoPageWindow");

    // A left click on the zone: pen pressed and inside, at the raw point.
    const QRectF target = surface->targetRect();
    const QRectF raw = surface->rawRect;
    // From raw pen units to widget pixels: subtract the raw origin, scale, add the corner of the
    // drawn area. If 353 raw units from 60 on were drawn 706 pixels wide, 150 would land (150 -
    // 60) * 2 = 180 pixels from the left edge.
    const QPoint click((QPointF(150 - raw.x(), 850 - raw.y()) * target.width() / raw.width() + target.topLeft()).toPoint());
    // toPoint() rounds to whole pixels, so the expected pen position is worked back from the pixel
    // really clicked and not taken as 150, 850.
    const QPointF expected((click.x() - target.x()) * raw.width() / target.width() + raw.x(),
                           (click.y() - target.y()) * raw.height() / target.height() + raw.y());
    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, click);
    ASSERT_TRUE(waitFor([&] {
        const QByteArray record = latchedRecord(standin);
        // The size is tested first so that byte 2 is not read from a short record. Both low bits
        // must be set in the same record.
        return record.size() == 32 && (quint8(record[2]) & 3) == 3;
    }));
    const QByteArray pressed = latchedRecord(standin);
    // int() drops the fraction, so the record must hold the position cut down, not rounded.
    EXPECT_EQ(rawAt(pressed, 4), int(expected.x()));
    EXPECT_EQ(rawAt(pressed, 6), int(expected.y()));
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, click);

    QTest::mouseClick(child<QPushButton>(QStringLiteral("picoNextPage")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return standin.query("pico") == "profile 0x80000000 page 1 count 6"; }));
    EXPECT_EQ(pageText(), QStringLiteral("1 / 6")) << "the window does not go back to the cover meanwhile";

    // Sega Pico -> Устройства while the game runs.
    auto* picoMenu = window->findChild<QMenu*>(QStringLiteral("picoMenu"));
    ASSERT_TRUE(picoMenu);
    EXPECT_TRUE(picoMenu->menuAction()->isVisible());
    // The entry is picked by its visible text, so the test goes through the same action as a user.
    for (QAction* action : picoMenu->actions()) {
        if (action->text() == QStringLiteral("Устройства"))
            action->trigger();
    }
    auto* devices = child<QDialog>(QStringLiteral("picoDevicesWindow"));
    ASSERT_TRUE(waitFor([&] { return devices->isVisible(); }));

    // The on-screen red button turns the console's page; the window follows.
    auto* red = child<QPushButton>(QStringLiteral("picoRedButton"));
    // Held until the console reports the new page. A quick press and release could fall between
    // two polled frames and go unseen.
    QTest::mousePress(red, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return standin.query("pico") == "profile 0x80000000 page 2 count 6"; }));
    QTest::mouseRelease(red, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return pageText() == QStringLiteral("2 / 6"); }, 2000));

    // Two page turns between frames, then a pen move: the console turns to
    // the second one.
    session.setPaused(true);
    // The pause does not take hold at once. Frames count as stopped when the counter stays the
    // same for 100 ms; only then do both clicks fall between two frames.
    ASSERT_TRUE(waitFor([&] {
        const uint64_t frames = standin.counter("polled_frames");
        QTest::qWait(100);
        return standin.counter("polled_frames") == frames;
    }));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("picoNextPage")), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(QStringLiteral("picoNextPage")), Qt::LeftButton);
    QMouseEvent move(QEvent::MouseMove, QPointF(click + QPoint(5, 5)), surface->mapToGlobal(QPointF(click)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
    session.setPaused(false);
    // Page 2 plus two turns is 4. If the second click had counted from the console's page, which
    // was still 2, both would have asked for 3. The pen move must not drop the waiting turn
    // either.
    ASSERT_TRUE(waitFor([&] { return standin.query("pico") == "profile 0x80000000 page 4 count 6"; }));
    ASSERT_TRUE(waitFor([&] { return pageText() == QStringLiteral("4 / 6"); }, 2000));

    // A word is latched on exactly one polled frame.
    standin.clearLog();
    child<QPushButton>(QStringLiteral("picoWord4"))->click();
    ASSERT_TRUE(waitFor([&] { return standin.counter("polled_frames") >= 20; }));
    int wordFrames = 0;
    for (const std::string& line : standin.logLines()) {
        const std::string prefix = "retro_vimocorvisio_pico_input record 32 ";
        const size_t at = line.find(prefix);
        // Skips 19 bytes at two hex digits each, 38 characters, and compares byte 19 with the
        // number of the word clicked.
        if (at != std::string::npos && line.substr(at + prefix.size() + 2 * 19, 2) == "04")
            ++wordFrames;
    }
    EXPECT_EQ(wordFrames, 1);

    // A console page that no page of the book carries leaves the window.
    standin.control("pico_page_force=7");
    // The expected result is that nothing changes, so there is no condition to wait for and a
    // fixed time has to do.
    QTest::qWait(300);
    EXPECT_EQ(pageText(), QStringLiteral("4 / 6"));
    standin.control("reset");

    saveWindow("picoTabletWindow");
    saveWindow("picoDevicesWindow");

    menuAction(*window, QStringLiteral("Закрыть игру"))->trigger();
    // Unloading happens in the session and takes a while. The windows are hidden and not deleted,
    // as the pointers taken earlier are still used here.
    ASSERT_TRUE(waitFor([&] { return !session.isGameLoaded() && !pageWindow->isVisible(); }));
    EXPECT_FALSE(devices->isVisible());
    EXPECT_FALSE(child(QStringLiteral("picoTabletWindow"))->isVisible());
    EXPECT_FALSE(picoMenu->menuAction()->isVisible());
}

} // namespace

int main(int argc, char** argv)
{
    // Must exist before any widget is made. It takes Qt's own options out of the arguments before
    // the test library reads the rest.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
