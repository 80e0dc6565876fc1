// The memory watch window through the whole program on an X server: the
// demo game runs on the stand-in core, the window opened from its menu entry
// watches the frame counter and the lives, and the screen shows their values
// with the change highlight.
#include "support/root_capture.h"
#include "testcore/fixture/rom_writer.h"
#include "testcore/ram_map.h"
#include "tests/ui/scripted_prompts.h"
#include "tests/ui/screen_support.h"
#include "debug/ui/debug_watch_dialog.h"
#include "ui/session_port.h"

#include <QApplication>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the program from a ROM file to the pixels on the screen: a session loads the game, the
// watch dialog gets two entries, and their values are checked first in the table model and then in
// a capture of the root window. The game runs on its own meanwhile, so nearly every step waits for
// a condition instead of assuming it. The order is fixed: the menu entry is enabled only after the
// game has loaded, and the pixels are worth reading only once the model holds values.
constexpr quint32 kMainRam = 2;

// Pixels of the highlight colour inside rect of image.
int highlightPixels(const QImage& image, const QRect& rect)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Adds 1 when all three channels are less than 8 away from the colour; red, for one,
            // may be 226 to 240. The margin lets slightly different shades count.
            count += qAbs(pixel.red() - 233) < 8 && qAbs(pixel.green() - 190) < 8 && qAbs(pixel.blue() - 80) < 8;
        }
    }
    return count;
}

TEST(WatchScreen, TheWindowShowsTheRunningGamesValuesAndHighlightsTheChangingOne)
{
    QTemporaryDir data;
    const QString game = data.filePath(QStringLiteral("toy.md"));
    ASSERT_TRUE(vcstandin::writeToyRom(QFile::encodeName(game).toStdString(), vcstandin::RomRecipe {}));
    EmulationSession session(QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), data.path());
    SessionPort port(&session);
    ScriptedPrompts prompts;
    MainWindow window(port, prompts, data.path(), true);
    ASSERT_TRUE(showAtCorner(window));
    window.openGame(game, true);
    ASSERT_TRUE(waitFor([&] { return session.isGameLoaded(); }));
    QAction* entry = menuAction(window, QStringLiteral("Наблюдение памяти…"));
    ASSERT_TRUE(waitFor([&] { return entry->isEnabled(); }));
    entry->trigger();
    auto* dialog = window.findChild<DebugWatchDialog*>();
    ASSERT_NE(dialog, nullptr);
    // The capture shows whatever lies on top of the screen, so the table must not be covered by
    // another window.
    dialog->move(660, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));

    DebugWatchEntry frames;
    frames.domain = kMainRam;
    frames.offset = vcstandin::ram::kFrameCounter;
    frames.width = 2;
    frames.format = 1;
    frames.name = QStringLiteral("frames");
    dialog->addEntry(frames);
    // The copy carries over the domain; the fields that differ are set below.
    DebugWatchEntry lives = frames;
    lives.offset = vcstandin::ram::kLives;
    lives.width = 1;
    lives.format = 0;
    lives.name = QStringLiteral("lives");
    dialog->addEntry(lives);

    auto* table = dialog->findChild<QTableView*>(QStringLiteral("debugWatchTable"));
    const QAbstractItemModel* model = table->model();
    const auto value = [&](int row) { return model->data(model->index(row, 2)).toString(); };
    // Waits for two things: a background on the frame counter's cell, and a value in the lives row
    // in place of the dash shown until one arrives.
    ASSERT_TRUE(waitFor([&] {
        return model->data(model->index(0, 2), Qt::BackgroundRole).isValid() && value(1) != QStringLiteral("\u2014");
    })) << value(0).toStdString();
    EXPECT_EQ(model->data(model->index(0, 1)).toString(), QStringLiteral("0xFF0000"));
    EXPECT_TRUE(value(1).startsWith(QStringLiteral("0x")));
    // Format 1 shows plain decimal, which toULongLong() can read. Text with an 0x prefix, as in
    // the lives row, would give 0 each time and the wait below would never end in success.
    const quint64 before = value(0).toULongLong();
    ASSERT_TRUE(waitFor([&] { return value(0).toULongLong() != before; }));

    // The frame counter changes every frame, so its cell stays highlighted.
    QImage screen;
    QRect framesCell;
    QRect livesCell;
    // Each try takes a new capture and works out the cells again, mapped from the viewport to
    // screen coordinates as the capture needs. The results stay in the outer variables, so the
    // check of the lives cell uses the same picture.
    ASSERT_TRUE(waitFor([&] {
        screen = captureRootWindow();
        framesCell = QRect(table->viewport()->mapToGlobal(table->visualRect(model->index(0, 2)).topLeft()),
                           table->visualRect(model->index(0, 2)).size());
        livesCell = QRect(table->viewport()->mapToGlobal(table->visualRect(model->index(1, 2)).topLeft()),
                          table->visualRect(model->index(1, 2)).size());
        // The digits cover part of the cell, so just over half of it has to match: more than 1000
        // pixels in a cell of 100 by 20.
        return !screen.isNull() && highlightPixels(screen, framesCell) > framesCell.width() * framesCell.height() / 2;
    }));
    EXPECT_EQ(highlightPixels(screen, livesCell), 0) << "the lives do not change by themselves";
    // The variable names a file that receives the last capture, the one both pixel checks looked
    // at.
    const QString keep = QString::fromLocal8Bit(qgetenv("VC_KEEP_CAPTURE"));
    if (!keep.isEmpty())
        screen.save(keep);
}

} // namespace

int main(int argc, char** argv)
{
    // Widgets need the application object first. It also takes Qt's own options out of argv before
    // GoogleTest reads the rest.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
