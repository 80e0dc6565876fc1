// The graphics window on its own: the layer and backdrop controls and their
// signals, and which pages take the snapshots it is handed.
#include "debug/ui/debug_graphics_dialog.h"
#include "debug/ui/debug_heading_text.h"
#include "debug/ui/debug_video_view.h"
#include "video_snapshot_fixture.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace video_fixture;

namespace {

// Drives the graphics window through its public calls and its child widgets, and records the
// signals that come back. Control data goes in through setHardware(), which sets the layer boxes,
// the backdrop buttons and the frame tab without being reported as a user's change; clicks are
// what produce the mask and backdrop signals. Snapshots go in through setInspection() and reach
// only the page on view, so the tests depend on the current tab and on whether the window is
// shown. Magenta serves as the backdrop colour that counts as the default: with it, there is
// nothing to reset.
const QColor kMagenta(255, 0, 255);

// Bundles one dialog with spies on its signals. The spies are declared after the dialog because
// they connect to it as they are built, so they also count signals from the first show. Widgets
// are looked up by object name on each call, which suits the colour picker that is not there until
// it is first opened.
struct Window {
    Window() { dialog.move(0, 0); }

    bool show()
    {
        dialog.show();
        return QTest::qWaitForWindowExposed(&dialog);
    }
    QCheckBox* box(int layer) const { return dialog.findChild<QCheckBox*>(QStringLiteral("debugVideo%1").arg(layer)); }
    QPushButton* button(const char* name) const { return dialog.findChild<QPushButton*>(QString::fromLatin1(name)); }
    QTabWidget* tabs() const { return dialog.findChild<QTabWidget*>(QStringLiteral("debugGraphicsTabs")); }
    QColorDialog* picker() const { return dialog.findChild<QColorDialog*>(QStringLiteral("debugBackdropPicker")); }
    // The video pages in the order of their tabs.
    QList<DebugVideoInspector*> pages() const
    {
        QList<DebugVideoInspector*> found;
        for (int i = 0; i < tabs()->count(); ++i) {
            // Tabs that are not video pages are skipped, so positions here differ from tab
            // numbers: the first entry is the tile page, which is tab 1.
            if (auto* page = qobject_cast<DebugVideoInspector*>(tabs()->widget(i)))
                found.append(page);
        }
        return found;
    }
    // The heading of a page: a video page's heading line, else its first
    // unnamed plain label.
    static QString heading(const QWidget* page)
    {
        // The video heading is tried first. The fallback relies on the order of the child labels
        // and takes the first plain-text one without an object name, so a new unnamed label ahead
        // of it would be picked instead.
        if (const auto* line = page->findChild<DebugHeadingText*>(QStringLiteral("debugVideoHeading")))
            return line->text();
        for (QLabel* label : page->findChildren<QLabel*>()) {
            if (label->objectName().isEmpty() && label->textFormat() == Qt::PlainText)
                return label->text();
        }
        return {};
    }
    // Tab 5 is the register page. It is not in pages(), so its heading is read through the tab
    // number.
    QString registersHeading() const { return heading(tabs()->widget(5)); }

    DebugGraphicsDialog dialog;
    QSignalSpy masks {&dialog, &DebugGraphicsDialog::maskChanged};
    QSignalSpy backdrops {&dialog, &DebugGraphicsDialog::backdropChanged};
    QSignalSpy changes {&dialog, &DebugGraphicsDialog::inspectionChanged};
};

TEST(GraphicsDialog, StartsDisabledWithTheControlPageAndItsTabsInOrder)
{
    Window window;
    EXPECT_EQ(window.dialog.windowTitle(), QStringLiteral("Графика"));
    EXPECT_EQ(window.dialog.size(), QSize(610, 450));
    QTabWidget* tabs = window.tabs();
    const QStringList titles {QStringLiteral("Управление"), QStringLiteral("Тайлы"), QStringLiteral("Карта"),
                              QStringLiteral("Спрайты"), QStringLiteral("Палитра"), QStringLiteral("Регистры"),
                              QStringLiteral("Буфер 32X")};
    ASSERT_EQ(tabs->count(), titles.size());
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_EQ(tabs->tabText(i), titles.at(i));
    // The frame buffer tab is hidden and not removed, so the tab count stays at seven and the
    // other numbers do not shift.
    EXPECT_FALSE(tabs->isTabVisible(6));
    EXPECT_FALSE(window.dialog.findChild<QLabel*>(QStringLiteral("debugGraphicsEmpty"))->isHidden());
    // isHidden() tells whether a widget was hidden itself. isVisible() would be false for all of
    // them here, because the window has not been shown.
    for (int layer = 0; layer < 6; ++layer)
        EXPECT_TRUE(window.box(layer)->isHidden()) << layer;
    EXPECT_FALSE(window.button("debugRestoreVideo")->isEnabled());
    EXPECT_FALSE(window.button("debugBackdropColor")->isEnabled());
    EXPECT_FALSE(window.button("debugBackdropReset")->isEnabled());
    EXPECT_EQ(window.pages().size(), 5);
}

TEST(GraphicsDialog, SetHardwareShowsTheOfferedLayersAndNeverReportsAMask)
{
    // Bit n of the masks stands for layer n. The frame tab appears when bit 5 (0x20) is offered or
    // the Firecore flag is set, and that flag also changes its title.
    const struct {
        quint32 available;
        quint32 hidden;
        bool firecore;
        bool frameTab;
        const char* frameTitle;
    } cases[] = {
        {0x1F, 0, false, false, "Буфер 32X"},
        {0x3F, 0, false, true, "Буфер 32X"},
        {0x1F, 0, true, true, "Растр Firecore"},
        {0x1F, 0x30, false, false, "Буфер 32X"},
    };
    Window window;
    // One window takes all cases in turn, so the order matters: the last one has to hide the tab
    // and restore the title that the Firecore case before it changed.
    for (const auto& c : cases) {
        window.dialog.setHardware(c.available, c.hidden, false, true, kMagenta, c.firecore);
        EXPECT_EQ(window.tabs()->isTabVisible(6), c.frameTab) << c.available;
        EXPECT_EQ(window.tabs()->tabText(6), QString::fromUtf8(c.frameTitle));
        for (int layer = 0; layer < 6; ++layer) {
            const bool offered = c.available & (1u << layer);
            EXPECT_EQ(window.box(layer)->isHidden(), !offered) << layer;
            EXPECT_TRUE(window.box(layer)->isEnabled());
            // Only offered layers stay hidden: 0x30 of 0x1F keeps 0x10.
            EXPECT_EQ(window.box(layer)->isChecked(), !(c.hidden & c.available & (1u << layer))) << layer;
        }
        // Restore is offered only if an available layer is hidden. In the last case 0x30 & 0x1F =
        // 0x10, so it is enabled for layer 4 alone.
        EXPECT_EQ(window.button("debugRestoreVideo")->isEnabled(), (c.hidden & c.available) != 0);
        EXPECT_TRUE(window.button("debugBackdropColor")->isEnabled());
        EXPECT_FALSE(window.button("debugBackdropReset")->isEnabled());
        EXPECT_TRUE(window.dialog.findChild<QLabel*>(QStringLiteral("debugGraphicsEmpty"))->isHidden());
    }
    // The boxes were checked and unchecked by setHardware() above without a signal. If they
    // reported it, the window would send back as a user's choice the state it had just been given.
    EXPECT_EQ(window.masks.size(), 0);
    // After 0x30 of 0x1F, showing every layer again reports nothing hidden.
    window.button("debugRestoreVideo")->click();
    ASSERT_EQ(window.masks.size(), 1);
    EXPECT_EQ(window.masks.at(0).at(0).toUInt(), 0u);
}

TEST(GraphicsDialog, TogglingALayerReportsTheHiddenLayers)
{
    Window window;
    window.dialog.setHardware(0x1F, 0, false, true, kMagenta, false);
    window.box(4)->click();
    ASSERT_EQ(window.masks.size(), 1);
    // A set bit means hidden, so unchecking layer 4 reports 0x10. Each report carries the whole
    // mask and not just the change: layer 0 then makes it 0x11.
    EXPECT_EQ(window.masks.at(0).at(0).toUInt(), 0x10u);
    EXPECT_TRUE(window.button("debugRestoreVideo")->isEnabled());
    window.box(0)->click();
    EXPECT_EQ(window.masks.at(1).at(0).toUInt(), 0x11u);
    window.box(0)->click();
    window.box(4)->click();
    EXPECT_EQ(window.masks.at(3).at(0).toUInt(), 0u);
    EXPECT_FALSE(window.button("debugRestoreVideo")->isEnabled());
}

TEST(GraphicsDialog, HardcoreAndLoadingDisableEveryControlAndCloseThePicker)
{
    Window window;
    ASSERT_TRUE(window.show());
    // Blue is not the default backdrop, so the reset button starts enabled and its being disabled
    // below means something.
    window.dialog.setHardware(0x1F, 0x01, false, true, QColor(0, 0, 255), false);
    EXPECT_TRUE(window.button("debugBackdropReset")->isEnabled());
    window.button("debugBackdropColor")->click();
    ASSERT_NE(window.picker(), nullptr);
    EXPECT_TRUE(window.picker()->isVisible());
    // With Qt's own dialog the picker is an ordinary widget whose visibility and colour can be
    // checked on every platform.
    EXPECT_TRUE(window.picker()->testOption(QColorDialog::DontUseNativeDialog));
    EXPECT_EQ(window.picker()->currentColor(), QColor(0, 0, 255));

    // Hardcore mode, then a game being loaded.
    const struct {
        bool hardcore;
        bool enabled;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        // Opens the picker again for the second case, since the first one closed it.
        window.button("debugBackdropColor")->click();
        window.dialog.setHardware(0x1F, 0, c.hardcore, c.enabled, QColor(0, 0, 255), false);
        EXPECT_FALSE(window.picker()->isVisible());
        for (int layer = 0; layer < 5; ++layer) {
            // The boxes stay in view but cannot be used: blocking the controls does not withdraw
            // the layers.
            EXPECT_FALSE(window.box(layer)->isHidden());
            EXPECT_FALSE(window.box(layer)->isEnabled());
        }
        EXPECT_FALSE(window.button("debugRestoreVideo")->isEnabled());
        EXPECT_FALSE(window.button("debugBackdropColor")->isEnabled());
        EXPECT_FALSE(window.button("debugBackdropReset")->isEnabled());
        // A colour arriving from the picker now changes nothing.
        emit window.picker()->colorSelected(QColor(255, 0, 0));
        EXPECT_EQ(window.backdrops.size(), 0);
        // Returns to a usable state, because click() on a disabled button would not open the
        // picker for the next case.
        window.dialog.setHardware(0x1F, 0, false, true, QColor(0, 0, 255), false);
    }
    EXPECT_EQ(window.masks.size(), 0);
}

TEST(GraphicsDialog, ThePickerAndTheResetReportTheBackdropColour)
{
    Window window;
    ASSERT_TRUE(window.show());
    window.dialog.setHardware(0x1F, 0, false, true, kMagenta, false);
    window.button("debugBackdropColor")->click();
    QColorDialog* picker = window.picker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("Цвет подложки"));
    EXPECT_EQ(picker->windowFlags(), window.dialog.windowFlags());
    EXPECT_FALSE(picker->isModal());

    picker->setCurrentColor(QColor(0x12, 0x34, 0x56));
    // Accepting a QColorDialog emits colorSelected with the current colour, the same path as its
    // OK button.
    picker->accept();
    ASSERT_EQ(window.backdrops.size(), 1);
    // The colour is reported as 0xRRGGBB without alpha bits.
    EXPECT_EQ(window.backdrops.at(0).at(0).toUInt(), 0x123456u);
    EXPECT_TRUE(window.button("debugBackdropReset")->isEnabled());

    window.button("debugBackdropColor")->click();
    // The picker is created once and reused. Each opening sets it to the backdrop in use, here the
    // colour accepted before.
    EXPECT_EQ(window.picker(), picker);
    EXPECT_EQ(picker->currentColor(), QColor(0x12, 0x34, 0x56));
    picker->setCurrentColor(kMagenta);
    picker->accept();
    EXPECT_EQ(window.backdrops.at(1).at(0).toUInt(), 0xFF00FFu);
    // Choosing the default colour by hand is still reported, but it leaves nothing to reset.
    EXPECT_FALSE(window.button("debugBackdropReset")->isEnabled());

    // Green makes the backdrop differ from the default and so enables the reset button; without
    // this the click below would do nothing. The reset then reports magenta like any other choice.
    emit picker->colorSelected(QColor(0, 255, 0));
    window.button("debugBackdropReset")->click();
    ASSERT_EQ(window.backdrops.size(), 4);
    EXPECT_EQ(window.backdrops.at(2).at(0).toUInt(), 0x00FF00u);
    EXPECT_EQ(window.backdrops.at(3).at(0).toUInt(), 0xFF00FFu);
    EXPECT_FALSE(window.button("debugBackdropReset")->isEnabled());
}

TEST(GraphicsDialog, TheRequestAsksForVideoOnlyWhileAnInspectionPageIsShown)
{
    Window window;
    window.tabs()->setCurrentIndex(1);
    // An inspection page is selected, but the window is not shown yet, so no capture is asked for.
    // Both conditions are needed.
    EXPECT_EQ(window.dialog.inspectionRequest().captureMask, 0u);
    ASSERT_TRUE(window.show());
    EXPECT_EQ(window.dialog.inspectionRequest().captureMask, quint32(DebugInspectionPage::Video));
    // A starting count is taken because the number of signals from showing is only known to be at
    // least two. The checks below count from here.
    const qsizetype shown = window.changes.size();
    EXPECT_GE(shown, 2); // the tab change and the showing
    window.tabs()->setCurrentIndex(0);
    EXPECT_EQ(window.changes.size(), shown + 1);
    const DebugInspectionRequest request = window.dialog.inspectionRequest();
    EXPECT_EQ(request.captureMask, 0u);
    EXPECT_EQ(request.pageLength, 256u);
    window.tabs()->setCurrentIndex(5);
    EXPECT_EQ(window.dialog.inspectionRequest().captureMask, quint32(DebugInspectionPage::Video));
    window.dialog.hide();
    // Three changes since then: to tab 0, to tab 5 and the hiding. Whoever listens has to ask for
    // the request again after each one.
    EXPECT_EQ(window.changes.size(), shown + 3);
    EXPECT_EQ(window.dialog.inspectionRequest().captureMask, 0u);
}

TEST(GraphicsDialog, DataGoesToTheCurrentPageAndErrorsAndHidingClearEveryPage)
{
    Window window;
    ASSERT_TRUE(window.show());
    window.tabs()->setCurrentIndex(1);
    // The list is kept for the whole test, since switching tabs clears pages but does not replace
    // them.
    const QList<DebugVideoInspector*> pages = window.pages();
    window.dialog.setInspection(mode5Snapshot());
    EXPECT_EQ(Window::heading(pages.at(0)), QStringLiteral("Mega Drive · Снимок кадра 100 · Mode 5"));
    EXPECT_EQ(Window::heading(pages.at(1)), QStringLiteral("Нет данных снимка"));
    EXPECT_EQ(window.registersHeading(), QStringLiteral("Нет данных снимка"));

    // A snapshot for another window changes nothing.
    DebugInspectionSnapshot memory = mode5Snapshot(300);
    memory.captureMask = DebugInspectionPage::Memory;
    window.dialog.setInspection(memory);
    EXPECT_EQ(Window::heading(pages.at(0)), QStringLiteral("Mega Drive · Снимок кадра 100 · Mode 5"));

    // Another page: the tiles are cleared, the registers take the next one.
    window.tabs()->setCurrentIndex(5);
    // Leaving a page clears it at once, so that an old frame is not seen there on the way back.
    // The new page stays empty until the next snapshot.
    EXPECT_EQ(Window::heading(pages.at(0)), QStringLiteral("Нет данных снимка"));
    window.dialog.setInspection(mode5Snapshot(101));
    EXPECT_EQ(window.registersHeading(), QStringLiteral("Mega Drive · Снимок кадра 101"));
    EXPECT_EQ(Window::heading(pages.at(0)), QStringLiteral("Нет данных снимка"));

    // Only the error text is set. Unlike data, an error goes to all pages, including those not on
    // view.
    DebugInspectionSnapshot failed;
    failed.errorText = QStringLiteral("Просмотр состояния недоступен в Hardcore.");
    window.dialog.setInspection(failed);
    for (DebugVideoInspector* page : pages)
        EXPECT_EQ(Window::heading(page), failed.errorText);
    EXPECT_EQ(window.registersHeading(), failed.errorText);

    // Data is accepted again after an error, which gives the hiding below something to clear.
    window.dialog.setInspection(mode5Snapshot(102));
    window.dialog.hide();
    EXPECT_EQ(window.registersHeading(), QStringLiteral("Нет данных снимка"));
    for (DebugVideoInspector* page : pages)
        EXPECT_EQ(Window::heading(page), QStringLiteral("Нет данных снимка"));
    // While hidden, data is not taken.
    window.dialog.setInspection(mode5Snapshot(103));
    EXPECT_EQ(window.registersHeading(), QStringLiteral("Нет данных снимка"));
}

TEST(GraphicsDialog, APagesMemoryLinkIsForwarded)
{
    Window window;
    ASSERT_TRUE(window.show());
    window.tabs()->setCurrentIndex(1);
    window.dialog.setInspection(mode5Snapshot());
    QSignalSpy requests(&window.dialog, &DebugGraphicsDialog::memoryRequested);
    QWidget* image = window.pages().at(0)->findChild<QWidget*>(QStringLiteral("debugVideoSnapshotImage"));
    // The point (33, 17) falls in column 2, row 1 of the 16-pixel tile cells. With sixteen tiles
    // to a row that is tile 18, and at 32 bytes per Mode 5 tile it starts at 18 * 32 = 576.
    QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(2 * 16 + 1, 1 * 16 + 1));
    auto* selection = window.pages().at(0)->findChild<QLabel*>(QStringLiteral("debugVideoSelection"));
    ASSERT_TRUE(selection->text().contains(QStringLiteral("href=\"4/576\"")));
    // The link is activated by signal, since its position within the label's text is not known.
    // Its target holds two numbers, the second in decimal: 576 arrives as 0x240.
    emit selection->linkActivated(QStringLiteral("4/576"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.at(0).at(0).toUInt(), 4u);
    EXPECT_EQ(requests.at(0).at(1).toUInt(), 0x240u);
}

} // namespace
