// The Pico windows on an X server, with a stand-in for the session that
// keeps every record sent and answers the console page.
#include "input/pico_surface.h"
#include "input/pico_windows.h"
#include "tests/support/button_clicks.h"

#include "media/qt_printers.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The SHA-256 of any text serves as a book's identity. Its hex form names both the zones file and
// the page pack's folder.
const QByteArray kHash = QCryptographicHash::hash("pico book", QCryptographicHash::Sha256);
const QByteArray kOtherHash = QCryptographicHash::hash("other book", QCryptographicHash::Sha256);

// Runs PicoWindows against folders in a temporary directory. Each record it sends goes into
// records and may change consolePage, which it reads back through the second function of the link.
// Tests act on widgets found by object name, then look at the last record or at the labels.
// Loading a book or a picture finishes later, so tests wait for its visible result.
class PicoWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zones = QDir(data.path()).filePath(QStringLiteral("zones"));
        pages = QDir(data.path()).filePath(QStringLiteral("pages"));
        QDir().mkpath(zones);
        QDir().mkpath(pages);
        QSettings settings(QDir(data.path()).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("folders/windows/pico-zones"), zones);
        settings.setValue(QStringLiteral("folders/windows/pico-pages"), pages);
        // Puts the two folder paths on disk before PicoWindows is built with the same data folder.
        settings.sync();
        main.resize(400, 300);
        main.show();
        // If this fails, GoogleTest skips the test body, so no test runs with windows unset.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        // Like the console, the session turns to a requested page.
        PicoSessionLink link {[this](const QByteArray& record) {
                                  records.append(record);
                                  // 255 asks for no page and must not be taken for one. With
                                  // consoleTurns off the request is still recorded but the console
                                  // stays where it is.
                                  if (consoleTurns && quint8(record[1]) != 255)
                                      consolePage = quint8(record[1]);
                              },
                              [this] { return consolePage; }};
        windows = std::make_unique<PicoWindows>(std::move(link), data.path(), &main);
    }

    // Destroys the windows while main, records and consolePage, which the link's functions use
    // through this, are still alive.
    void TearDown() override { windows.reset(); }

    // Writes a book whose only listed page is 3, shown by the console as page3Hardware. The bounds
    // run from (60, 760) to (413, 1011), the same 353 x 251 raw area the surface maps to. An empty
    // coverage leaves the key out altogether. The file replaces an earlier one for the same hash,
    // which the reload tests use.
    void writeZones(const QByteArray& hash, const QString& title, const QString& coverage = QString(),
                    int lastPage = 6, int page3Hardware = 3) const
    {
        QJsonObject object {{"version", 1},
                            {"coordinate_space", "raw-pen-10bit"},
                            {"title", title},
                            {"book", QJsonObject {{"bounds", QJsonArray {60, 760, 413, 1011}}, {"last_page", lastPage}}},
                            {"pages", QJsonArray {QJsonObject {{"page", 3}, {"hardware_page", page3Hardware}}}}};
        if (!coverage.isEmpty())
            object.insert("coverage", coverage);
        QFile file(QDir(zones).filePath(QString::fromLatin1(hash.toHex()) + QStringLiteral(".pico-zones.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(object).toJson());
    }

    // A pack whose page n has a picture of width 100 + n.
    void writePack(const QByteArray& hash, int pictures) const
    {
        const QString digest = QString::fromLatin1(hash.toHex());
        const QDir pack(QDir(pages).filePath(digest));
        QDir().mkpath(pack.path());
        QByteArray ini = "[pack]\nversion=2\nrom_sha256=" + digest.toLatin1() + "\n";
        for (int page = 0; page < pictures; ++page) {
            QImage image(100 + page, 80, QImage::Format_RGB32);
            image.fill(QColor(40 * page, 120, 200));
            const QString name = QStringLiteral("page%1.png").arg(page);
            image.save(pack.filePath(name));
            ini += QStringLiteral("[page.%1]\nimage=%2\n").arg(page).arg(name).toLatin1();
        }
        QFile file(pack.filePath(QStringLiteral("pack.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ini);
    }

    // Searches all descendants of main, so it also reaches widgets inside the Pico windows. It
    // returns null when no widget of type T has that name.
    template <typename T = QWidget>
    T* child(const QString& name) const
    {
        return main.findChild<T*>(name);
    }

    QDialog* pageWindow() const { return child<QDialog>(QStringLiteral("picoPageWindow")); }
    QDialog* tabletWindow() const { return child<QDialog>(QStringLiteral("picoTabletWindow")); }
    QDialog* devicesWindow() const { return child<QDialog>(QStringLiteral("picoDevicesWindow")); }
    QString pageText() const { return child<QLabel>(QStringLiteral("picoPageLabel"))->text(); }
    QString statusText() const { return child<QLabel>(QStringLiteral("picoStatusLabel"))->text(); }
    PicoWindows::Surface* pageSurface() const
    {
        return dynamic_cast<PicoWindows::Surface*>(child(QStringLiteral("picoPageSurface")));
    }
    // The next button becomes enabled once a book with pages after the cover has loaded. A book
    // with last_page 0 never enables it, so such a test has to wait for something else.
    bool bookShown() const { return child<QPushButton>(QStringLiteral("picoNextPage"))->isEnabled(); }
    // Needs at least one record. The cast gives 255 where a signed char would give -1.
    quint8 lastByte(int index) const { return quint8(records.last()[index]); }

    QTemporaryDir data;
    QString zones;
    QString pages;
    QMainWindow main;
    QList<QByteArray> records;
    // The hardware page number the console reports, which need not equal the book's page number.
    qint32 consolePage = 0;
    bool consoleTurns = true;
    std::unique_ptr<PicoWindows> windows;
};

TEST_F(PicoWindowsTest, TelephoneProfileShowsTwoWindowsSideBySide)
{
    windows->setGame(kHash, 0x0B);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pageWindow()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tabletWindow()));
    EXPECT_EQ(pageWindow()->size(), QSize(580, 450));
    EXPECT_EQ(tabletWindow()->size(), QSize(500, 370));
    const QRect page = pageWindow()->frameGeometry();
    const QRect tablet = tabletWindow()->frameGeometry();
    // QRect::right() is the last column inside the frame, so 1 more is the first free one, and 8
    // is the gap between the windows.
    EXPECT_EQ(tablet.left(), page.right() + 1 + 8);
    EXPECT_EQ(tablet.top(), page.top());
    const QRect screen = main.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(page)) << page.x() << "," << page.y();
    EXPECT_TRUE(screen.contains(tablet));
    EXPECT_FALSE(devicesWindow()->isVisible());

    QStringList captions;
    for (int index = 0; index < 24; ++index) {
        auto* button = child<QPushButton>(QStringLiteral("picoAccessory%1").arg(index));
        // The devices window is not open yet, so isVisible() would be false for every button.
        // isVisibleTo() asks whether the button would show if that window did.
        if (button->isVisibleTo(devicesWindow()))
            captions.append(button->text());
        // A button that takes no focus leaves the keyboard focus where it was when clicked.
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(captions, QStringList({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "#", "Звонить"}));
    EXPECT_TRUE(child(QStringLiteral("picoMicrophone"))->isVisibleTo(devicesWindow()));
    EXPECT_FALSE(child(QStringLiteral("picoMouseHint"))->isVisibleTo(devicesWindow()));
    // Each key button is named after its code in two hex digits, such as picoKey76 for Esc, and
    // there must be one for each of the 66 table entries.
    const QList<QPushButton*> keys = main.findChildren<QPushButton*>(QRegularExpression(QStringLiteral("^picoKey[0-9a-f]{2}$")));
    EXPECT_EQ(keys.size(), 66);
    for (QPushButton* key : keys)
        EXPECT_EQ(key->focusPolicy(), Qt::NoFocus) << key->objectName().toStdString();

    // The same book with another profile must swap the groups at once, without reloading anything
    // the test waits for. The keypad is checked through its parent, since the whole group is
    // hidden.
    windows->setGame(kHash, 0x500);
    EXPECT_TRUE(child(QStringLiteral("picoKeyboardLegends"))->isVisibleTo(devicesWindow()));
    EXPECT_TRUE(child(QStringLiteral("picoMouseHint"))->isVisibleTo(devicesWindow()));
    EXPECT_FALSE(child(QStringLiteral("picoAccessory0"))->parentWidget()->isVisibleTo(devicesWindow()));
    windows->setGame(kHash, 0x200);
    EXPECT_FALSE(child(QStringLiteral("picoKeyboardLegends"))->isVisibleTo(devicesWindow()));
    EXPECT_FALSE(child(QStringLiteral("picoMicrophone"))->isVisibleTo(devicesWindow()));
    EXPECT_TRUE(child(QStringLiteral("picoMouseHint"))->isVisibleTo(devicesWindow()));
    EXPECT_TRUE(windows->usesMouse());
}

TEST_F(PicoWindowsTest, ProfileZeroHidesAllAndTheNextGameKeepsPositions)
{
    windows->setGame(kHash, 0x80000000u);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pageWindow()));
    // setGame leaves this window closed, so it is opened here to make its hiding below a real
    // check.
    windows->showAccessoryWindow();
    pageWindow()->move(20, 30);
    tabletWindow()->move(700, 40);
    // Gives the window manager time to carry out the moves. The places are then read back because
    // it may not have put the windows exactly where asked.
    QTest::qWait(50);
    const QPoint pagePlace = pageWindow()->pos();
    const QPoint tabletPlace = tabletWindow()->pos();
    const int sent = records.size();
    // Profile 0 ends the game: one last record releases its input, and all three windows close.
    windows->setGame(QByteArray(), 0);
    EXPECT_EQ(records.size(), sent + 1) << "the old game's input is released once";
    EXPECT_FALSE(pageWindow()->isVisible());
    EXPECT_FALSE(tabletWindow()->isVisible());
    EXPECT_FALSE(devicesWindow()->isVisible());
    EXPECT_FALSE(windows->isActive());
    windows->showPageWindow();
    EXPECT_FALSE(pageWindow()->isVisible()) << "nothing to show without a game";
    // click() works on a hidden button too, so this shows that the record is held back by the
    // missing game and not by the hidden window.
    child<QPushButton>(QStringLiteral("picoRedButton"))->click();
    child<QPushButton>(QStringLiteral("picoWord1"))->click();
    EXPECT_EQ(records.size(), sent + 1) << "nothing is sent without a Pico game";

    // A different book, so the places belong to the windows and not to a game.
    windows->setGame(kOtherHash, 0x80000000u);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pageWindow()));
    EXPECT_EQ(pageWindow()->pos(), pagePlace);
    EXPECT_EQ(tabletWindow()->pos(), tabletPlace);
}

TEST_F(PicoWindowsTest, BookPagesLabelsAndStatus)
{
    writeZones(kHash, QStringLiteral("<b>Story</b>"), QStringLiteral("partial"));
    windows->setGame(kHash, 0x80000000u);
    // Read straight after setGame: the cover is shown without waiting for the book to load.
    EXPECT_EQ(pageText(), QStringLiteral("Обложка"));
    ASSERT_TRUE(waitUntil([&] { return bookShown(); }));
    EXPECT_EQ(statusText(), QStringLiteral("Зоны разобраны частично · <b>Story</b>"));
    // The title comes from a file, so its tags must appear as text and not turn it bold.
    EXPECT_EQ(child<QLabel>(QStringLiteral("picoStatusLabel"))->textFormat(), Qt::PlainText);
    EXPECT_FALSE(child<QPushButton>(QStringLiteral("picoPreviousPage"))->isEnabled());
    for (int k = 0; k < 3; ++k)
        QTest::mouseClick(child<QPushButton>(QStringLiteral("picoNextPage")), Qt::LeftButton);
    // The cover is page 0 and is not counted, so three turns from it reach page 3 of 6.
    EXPECT_EQ(pageText(), QStringLiteral("3 / 6"));

    // "Partial" with a capital is not the known coverage value, so the status is the bare title.
    // With last page 0 the window has to fall back from page 3 to the cover, and neither button
    // has anywhere to go.
    writeZones(kHash, QStringLiteral("Cover only"), QStringLiteral("Partial"), 0);
    windows->clearPageCache();
    ASSERT_TRUE(waitUntil([&] { return statusText() == QStringLiteral("Cover only"); }));
    EXPECT_EQ(pageText(), QStringLiteral("Обложка"));
    EXPECT_FALSE(child<QPushButton>(QStringLiteral("picoNextPage"))->isEnabled());
    EXPECT_FALSE(child<QPushButton>(QStringLiteral("picoPreviousPage"))->isEnabled());
}

TEST_F(PicoWindowsTest, OnlyTheLatestBookAndPictureAreApplied)
{
    writeZones(kHash, QStringLiteral("First"));
    writeZones(kOtherHash, QStringLiteral("Second"));
    // The second game follows while the first book may still be loading. The wait after
    // bookShown() gives a late first result time to arrive and wrongly replace the title.
    windows->setGame(kHash, 0x80000000u);
    windows->setGame(kOtherHash, 0x80000000u);
    ASSERT_TRUE(waitUntil([&] { return bookShown(); }));
    QTest::qWait(100);
    EXPECT_EQ(statusText(), QStringLiteral("Second"));

    writeZones(kOtherHash, QStringLiteral("Reloaded"));
    writePack(kOtherHash, 4);
    // Two reloads in a row: the result of the earlier one must not disturb the later.
    windows->clearPageCache();
    windows->clearPageCache();
    ASSERT_TRUE(waitUntil([&] { return statusText() == QStringLiteral("Reloaded") && bookShown(); }));
    ASSERT_TRUE(waitUntil([&] { return !pageSurface()->pageImage.isNull(); }));
    EXPECT_EQ(pageSurface()->pageImage.width(), 100);
    // Turns faster than pictures load, so requests for pages 1 and 2 may still be open when page 3
    // is asked for.
    for (int k = 0; k < 3; ++k)
        QTest::mouseClick(child<QPushButton>(QStringLiteral("picoNextPage")), Qt::LeftButton);
    // The loading flag is checked as well, because an image alone might be one from before the
    // turns.
    ASSERT_TRUE(waitUntil([&] { return !pageSurface()->pageImage.isNull() && !pageSurface()->loading; }));
    QTest::qWait(100);
    EXPECT_EQ(pageText(), QStringLiteral("3 / 6"));
    EXPECT_EQ(pageSurface()->pageImage.width(), 103) << "the pages flipped past are dropped";
}

TEST_F(PicoWindowsTest, FollowsTheConsolePageWhileShown)
{
    // Page 3 of this book sits on hardware page 5, so following the console must show 3 and not 5.
    writeZones(kHash, QStringLiteral("Follow"), QString(), 6, 5);
    windows->setGame(kHash, 0x80000000u);
    ASSERT_TRUE(waitUntil([&] { return bookShown(); }));
    auto* timer = windows->findChild<QTimer*>(QStringLiteral("picoPageTimer"));
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    QElapsedTimer clock;
    clock.start();
    consolePage = 5;
    // The wait allows a second so that a slow change is reported by the clock check below, which
    // accepts 200 ms at most.
    ASSERT_TRUE(waitUntil([&] { return pageText() == QStringLiteral("3 / 6"); }, 1000));
    EXPECT_LE(clock.elapsed(), 200);
    consolePage = 7;
    QTest::qWait(300);
    EXPECT_EQ(pageText(), QStringLiteral("3 / 6")) << "no page carries hardware page 7";

    // A turn waits for the console before the window follows it back.
    consolePage = 5;
    // The console now ignores the request. The window keeps page 4 through the first 300 ms so
    // that a slow console does not make it flicker, then gives in and returns to the console's
    // page.
    consoleTurns = false;
    QTest::mouseClick(child<QPushButton>(QStringLiteral("picoNextPage")), Qt::LeftButton);
    EXPECT_EQ(pageText(), QStringLiteral("4 / 6"));
    QTest::qWait(300);
    EXPECT_EQ(pageText(), QStringLiteral("4 / 6"));
    ASSERT_TRUE(waitUntil([&] { return pageText() == QStringLiteral("3 / 6"); }, 1500)) << "the console stayed";

    // The timer needs to run only while the page window can be seen. The window system reports
    // minimising later, hence the waits, while close() takes effect before it returns.
    pageWindow()->showMinimized();
    ASSERT_TRUE(waitUntil([&] { return !timer->isActive(); }, 2000)) << "minimised";
    pageWindow()->showNormal();
    ASSERT_TRUE(waitUntil([&] { return timer->isActive(); }, 2000));
    pageWindow()->close();
    EXPECT_FALSE(timer->isActive()) << "hidden";
}

TEST_F(PicoWindowsTest, RecordsFromButtonsPenAndPages)
{
    writeZones(kHash, QStringLiteral("Record"));
    windows->setGame(kHash, 0x80000800u | 1);
    ASSERT_TRUE(waitUntil([&] { return bookShown(); }));
    windows->showAccessoryWindow();
    records.clear();

    auto* red = child<QPushButton>(QStringLiteral("picoRedButton"));
    QTest::mousePress(red, Qt::LeftButton);
    EXPECT_EQ(lastByte(2) & 0x08, 0x08);
    PicoWindows::Surface* surface = pageSurface();
    // Both holders of the red bit are now down, one in each window. Releasing either alone must
    // leave it set, and the second release clears it.
    QTest::mousePress(surface, Qt::RightButton, Qt::NoModifier, surface->targetRect().center().toPoint());
    QTest::mouseRelease(red, Qt::LeftButton);
    EXPECT_EQ(lastByte(2) & 0x08, 0x08) << "the right button still holds red";
    QTest::mouseRelease(surface, Qt::RightButton, Qt::NoModifier, surface->targetRect().center().toPoint());
    EXPECT_EQ(lastByte(2) & 0x08, 0);

    QTest::mouseClick(child<QPushButton>(QStringLiteral("picoWord4")), Qt::LeftButton);
    EXPECT_EQ(lastByte(19), 4);
    const QPointF inside = surface->targetRect().center() + QPointF(3, 3);
    // Built by hand to hover with no button at a fractional position. It only has to cause one
    // more record, in which the word byte is 0 again.
    QMouseEvent move(QEvent::MouseMove, inside, surface->mapToGlobal(inside), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
    EXPECT_EQ(lastByte(19), 0) << "the word is sent once";

    records.clear();
    QTest::mouseClick(child<QPushButton>(QStringLiteral("picoNextPage")), Qt::LeftButton);
    ASSERT_FALSE(records.isEmpty());
    // A turn sends the page request first, with byte 2 at 0 so that no pen is down on the new
    // page. The lift that follows carries 255, as a second request would ask the console to turn
    // again.
    EXPECT_EQ(quint8(records.first()[1]), 1);
    EXPECT_EQ(quint8(records.first()[2]), 0);
    EXPECT_EQ(lastByte(1), 255) << "the lift after the turn carries no page";
    for (const QByteArray& record : records)
        EXPECT_EQ(quint8(record[0]), 1);

    // Button 0 is bit 0 of byte 8, set only while the mouse holds it.
    QTest::mousePress(child<QPushButton>(QStringLiteral("picoAccessory0")), Qt::LeftButton);
    EXPECT_EQ(lastByte(8), 1);
    QTest::mouseRelease(child<QPushButton>(QStringLiteral("picoAccessory0")), Qt::LeftButton);
    EXPECT_EQ(lastByte(8), 0);
}

TEST_F(PicoWindowsTest, PcKeyboardCapture)
{
    windows->setGame(kHash, 0x80000100u);
    windows->showAccessoryWindow();
    QDialog* devices = devicesWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(devices));
    devices->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(devices));
    // Counts each change of state: on by the click, off by Esc, on by setChecked and off by
    // deactivation, which makes 4 at the end.
    QSignalSpy changed(windows.get(), &PicoWindows::keyboardCaptureChanged);
    auto* capture = child<QCheckBox>(QStringLiteral("picoKeyboardCapture"));
    clickButton(capture);
    ASSERT_TRUE(windows->keyboardCaptured());
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(lastByte(20), 1);

    QWidget* target = devices;
    QTest::keyPress(target, Qt::Key_Q);
    EXPECT_EQ(lastByte(17), 0x15);
    // Q is still down, but the newest key wins; when 1 is released further on, byte 17 returns to
    // 0x15.
    QTest::keyPress(target, Qt::Key_1);
    EXPECT_EQ(lastByte(17), 0x16);
    const int sent = records.size();
    // The final true marks the event as auto-repeat. W has not been pressed before, so if repeats
    // were let through this one would change byte 17.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(target, &repeat);
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(target, &f5);
    EXPECT_EQ(records.size(), sent) << "auto-repeat and keys without a Pico key send nothing";
    QTest::keyRelease(target, Qt::Key_1);
    EXPECT_EQ(lastByte(17), 0x15);
    QTest::keyPress(target, Qt::Key_Shift);
    EXPECT_EQ(lastByte(18), 18);
    QTest::keyRelease(target, Qt::Key_Shift);
    EXPECT_EQ(lastByte(18), 0);

    // Esc ends the capture instead of being sent as 0x76. Q was never released, so byte 17 becomes
    // 0 only because the capture lets go of everything held.
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_FALSE(windows->keyboardCaptured());
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(lastByte(17), 0) << "ending the capture releases the held keys";
    EXPECT_NE(lastByte(17), 0x76);

    QTest::mousePress(child<QPushButton>(QStringLiteral("picoKey76")), Qt::LeftButton);
    EXPECT_EQ(lastByte(17), 0x76) << "the on-screen Esc still sends";
    QTest::mouseRelease(child<QPushButton>(QStringLiteral("picoKey76")), Qt::LeftButton);

    capture->setChecked(true);
    // Direction 2 is bit 2, hence 4. The mouse button is deliberately not released before the next
    // step.
    QTest::mousePress(child<QPushButton>(QStringLiteral("picoDirection2")), Qt::LeftButton);
    EXPECT_EQ(lastByte(3), 4);
    // Stands for the user switching to another program, after which key and button releases may
    // never reach this one. Both the capture and the held direction must therefore end here.
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QApplication::sendEvent(qApp, &deactivate);
    EXPECT_FALSE(windows->keyboardCaptured());
    EXPECT_EQ(lastByte(3), 0);
    EXPECT_EQ(changed.size(), 4);
}

} // namespace

// Replaces GoogleTest's stock main because widgets need a QApplication, which must exist before
// the first test and outlive the last.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The result has to be returned, as it becomes the exit code that tells the test runner of a
    // failure.
    return RUN_ALL_TESTS();
}
