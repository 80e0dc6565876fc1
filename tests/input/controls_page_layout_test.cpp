// The controls page's lists, tabs, tables and port panel as the edited
// state gives them, and what the page writes without OK.
#include "tests/input/controls_page_fixture.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QSlider>

namespace {

// Title of the tab that closes each expected tab list below, after whatever player tabs the state
// gives.
const QString kCommands = QStringLiteral("Команды");

class ControlsPageLayoutTest : public ControlsPageFixture {};

// The choices change only the page's edited state, and the tabs must follow it at once. The J-Cart
// flag is set on the manager itself while the page is open, so the page also has to react to a
// change it did not make.
TEST_F(ControlsPageLayoutTest, PlayerTabsFollowProfileAdapterJcartAndSecondGun)
{
    createPage();
    // These two profiles give one player tab. The profile number goes into the failure message,
    // because both rounds run the same line.
    for (int profile : {InputProfile::GameGear, InputProfile::Pico}) {
        choose("profileBox", profile);
        EXPECT_EQ(tabTexts(), (QStringList {QStringLiteral("Порт 1"), kCommands})) << profile;
    }
    choose("profileBox", InputProfile::Sg1000);
    EXPECT_EQ(tabTexts(), (QStringList {QStringLiteral("Порт 1"), QStringLiteral("Порт 2"), kCommands}));

    choose("profileBox", InputProfile::MegaDrive);
    choose("adapterBox", ControllerAdapter::FourWayPlay);
    EXPECT_EQ(tabTexts(), (QStringList {"P1", "P2", "P3", "P4", kCommands}));
    choose("adapterBox", ControllerAdapter::TeamPlayerBothPorts);
    // Eight players and the command tab make nine; index 7 is therefore the last player, P8.
    EXPECT_EQ(tabTexts().size(), 9);
    EXPECT_EQ(tabTexts()[7], QStringLiteral("P8"));

    // With the J-Cart on, the both-ports entry leaves the list, so findData gives -1. Nothing was
    // applied before, so the stored adapter is still None and becomes the selection.
    input->setJcartEnabled(true);
    EXPECT_EQ(child("adapterBox")->findData(ControllerAdapter::TeamPlayerBothPorts), -1);
    EXPECT_EQ(child("adapterBox")->currentData().toInt(), ControllerAdapter::None)
        << "the unapplied both-ports choice gives way to the stored adapter";
    choose("adapterBox", ControllerAdapter::TeamPlayerPort1);
    // mid(5) skips the tabs P1 to P5 at indices 0 to 4. The J-Cart pads are numbered on from
    // there, as P6 and P7.
    EXPECT_EQ(tabTexts().mid(5),
              (QStringList {QStringLiteral("J-Cart 1 · P6"), QStringLiteral("J-Cart 2 · P7"), kCommands}));
}

// The second gun occupies player index 2, so the J-Cart pads start at P4 instead of P3.
TEST_F(ControlsPageLayoutTest, SecondJustifierGunAddsItsTabAndMovesTheJcartPads)
{
    // Both entries are stored before the page is created, so that it starts from them. Entry 1 is
    // the Justifier on the second port; entry 2 carries the second gun's own connected flag.
    storePlayer(0, 1, [](PlayerConfig& config) {
        config.connected = true;
        config.controllerType = DeviceKind::Justifier;
    });
    storePlayer(0, 2, [](PlayerConfig& config) { config.connected = true; });
    input->setJcartEnabled(true);
    createPage();
    EXPECT_EQ(tabTexts(), (QStringList {QStringLiteral("Порт 1"), QStringLiteral("Порт 2"),
                                        QStringLiteral("Второй пистолет"), QStringLiteral("J-Cart 1 · P4"),
                                        QStringLiteral("J-Cart 2 · P5"), kCommands}));
    // Index 2 is the gun's tab here, not a J-Cart pad.
    showTab(2);
    EXPECT_FALSE(child("deviceTypeBox")->isVisible()) << "the second gun has no controller list";
    showTab(1);
    EXPECT_TRUE(child<QCheckBox>("secondJustifierBox")->isVisible());
    // Clearing the box is again an edit without OK, yet the gun's tab goes away at once.
    child<QCheckBox>("secondJustifierBox")->setChecked(false);
    EXPECT_FALSE(tabTexts().contains(QStringLiteral("Второй пистолет")));
}

TEST_F(ControlsPageLayoutTest, UnpluggedGamepadIsListedByItsLastName)
{
    // This identity matches no attached pad. The page has to list it all the same, or the stored
    // choice would have nothing to stand on.
    storePlayer(0, 0, [](PlayerConfig& config) { config.device = QStringLiteral("0123|gone"); });
    createPage();
    // The box is found by its content: it is the one whose item 0 has "auto" as data. In other
    // boxes findData gives -1 or another index.
    QComboBox* gamepads = nullptr;
    for (QComboBox* box : page->findChildren<QComboBox*>()) {
        if (box->findData(QStringLiteral("auto")) == 0)
            gamepads = box;
    }
    ASSERT_NE(gamepads, nullptr);
    EXPECT_EQ(gamepads->currentText(), QStringLiteral("Отключено: 0123|gone"));
    // The label has a prefix for the user, while the item's data keeps the bare identity.
    EXPECT_EQ(gamepads->currentData().toString(), QStringLiteral("0123|gone"));
    EXPECT_EQ(itemTexts(gamepads).mid(0, 2),
              (QStringList {QStringLiteral("Автоматически"), QStringLiteral("Без геймпада")}));
}

TEST_F(ControlsPageLayoutTest, PadAndGunTablesAndCellTexts)
{
    // Three edge cases in one player: button 0 has two keys, button 1 has neither key nor pad
    // element, and the dead zone lies above the slider's end.
    storePlayer(0, 0, [](PlayerConfig& config) {
        config.key[0] = Qt::Key_A;
        config.keySecondary[0] = Qt::Key_B;
        config.key.remove(1);
        config.pad[1] = PadBinding {};
        config.deadzone = 80;
    });
    createPage();
    EXPECT_TRUE(gameTable()->isColumnHidden(3));
    EXPECT_EQ(gameTable()->rowHeight(0), 30);
    // Primary and secondary key share one cell, joined by a slash; a lone dash stands for no
    // binding.
    EXPECT_EQ(cell(gameTable(), 0, 1), QStringLiteral("A / B"));
    EXPECT_EQ(cell(gameTable(), 1, 1), QStringLiteral("—"));
    EXPECT_EQ(cell(gameTable(), 1, 2), QStringLiteral("—"));
    EXPECT_EQ(commandTable()->rowCount(), 20);
    bool deadzoneShown = false;
    // The slider is recognised by its maximum of 60. The flag is gathered with "or" over the whole
    // loop, so a later slider cannot undo a match.
    for (QSlider* slider : page->findChildren<QSlider*>())
        deadzoneShown = deadzoneShown || (slider->maximum() == 60 && slider->value() == 60);
    EXPECT_TRUE(deadzoneShown) << "a stored dead zone of 80 shows 60";

    showTab(1);
    choose("deviceTypeBox", DeviceKind::Menacer);
    // Column 3 holds the mouse bindings, which a gun has and the pad does not. Its cell is a
    // widget with two boxes, and the row height goes from 30 to 52.
    EXPECT_FALSE(gameTable()->isColumnHidden(3));
    EXPECT_EQ(gameTable()->rowHeight(0), 52);
    QWidget* mouse = gameTable()->cellWidget(0, 3);
    ASSERT_NE(mouse, nullptr);
    EXPECT_NE(mouse->findChild<QComboBox*>(QStringLiteral("mouseBinding0")), nullptr);
    EXPECT_NE(mouse->findChild<QComboBox*>(QStringLiteral("mouseBinding1")), nullptr);
}

// The capture mark is checked twice: as the flag under UserRole + 1 in the item, and as pixels,
// since a set flag alone does not prove that the cell is painted differently.
TEST_F(ControlsPageLayoutTest, CaptureCellIsDrawnBoldWhiteOnRed)
{
    createPage();
    startAssign(gameTable(), 0, 1);
    // The row is looked up from id 0 instead of assuming that ids and rows agree.
    const int row = rowOf(gameTable(), 0);
    EXPECT_TRUE(gameTable()->item(row, 1)->data(Qt::UserRole + 1).toBool());
    EXPECT_FALSE(gameTable()->item(row, 2)->data(Qt::UserRole + 1).toBool());
    // The viewport is grabbed, not the whole table, because visualItemRect answers in viewport
    // coordinates and the headers would shift them.
    const QImage shot = gameTable()->viewport()->grab().toImage();
    const QRect rect = gameTable()->visualItemRect(gameTable()->item(row, 1));
    EXPECT_EQ(shot.pixelColor(rect.right() - 2, rect.center().y()), QColor(169, 45, 49));
    bool white = false;
    // The exact place of the glyphs depends on the font, so 36 columns from the left edge are
    // searched. One pure white pixel is enough, and both loops stop at it.
    for (int x = rect.left() + 4; x < rect.left() + 40 && !white; ++x) {
        for (int y = rect.top(); y <= rect.bottom() && !white; ++y)
            white = shot.pixelColor(x, y) == QColor(Qt::white);
    }
    EXPECT_TRUE(white) << "the key text is drawn in white";
    page->cancelCapture();
    EXPECT_FALSE(gameTable()->item(row, 1)->data(Qt::UserRole + 1).toBool());
}

TEST_F(ControlsPageLayoutTest, HardwareLockDisablesExactlyTheFourHardwareWidgets)
{
    createPage();
    // Some widgets may be disabled for other reasons, so the state before the lock is kept and
    // only differences count.
    QMap<QWidget*, bool> before;
    for (QWidget* widget : page->findChildren<QWidget*>())
        before.insert(widget, widget->isEnabled());
    page->setHardwareLocked(true);
    const QString notice = QStringLiteral("Тип и подключение контроллеров заданы записью ввода до её остановки.");
    const QStringList hardware {"adapterBox", "deviceTypeBox", "controllerTypeBox", "secondJustifierBox"};
    QStringList changed;
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        if (widget->isEnabled() != before.value(widget))
            changed.append(widget->objectName());
        if (hardware.contains(widget->objectName())) {
            EXPECT_EQ(widget->toolTip(), notice);
        }
    }
    // Disabling a widget also disables its children, and these enter the list too. Those without
    // an object name are dropped here. Sorting both lists then makes the comparison independent of
    // the order of findChildren.
    changed.removeAll(QString());
    changed.sort();
    QStringList expected = hardware;
    expected.sort();
    EXPECT_EQ(changed, expected);
    EXPECT_TRUE(gameTable()->isEnabled());
    page->setHardwareLocked(false);
    EXPECT_TRUE(child("adapterBox")->isEnabled());
    EXPECT_TRUE(child("adapterBox")->toolTip().isEmpty());
}

TEST_F(ControlsPageLayoutTest, ViewStateRoundTripsAndUnknownPartsKeepTheSelection)
{
    createPage();
    choose("profileBox", InputProfile::MasterSystem);
    showTab(1);
    const ControlsPage::ViewState state = page->viewState();
    EXPECT_EQ(state.profile, InputProfile::MasterSystem);
    EXPECT_EQ(state.player, 1);
    EXPECT_FALSE(state.commandTab);
    // The first page is destroyed before the second is made, so what the new one shows after
    // restoring can come only from the saved state.
    page.reset();
    createPage();
    page->restoreViewState(state);
    EXPECT_EQ(child("profileBox")->currentData().toInt(), InputProfile::MasterSystem);
    EXPECT_EQ(tabs()->currentIndex(), 1);
    // The Game Gear has a single player tab, so player 6 does not exist. The parts are taken one
    // by one: the profile changes, the player stays at 0, and the command tab is still opened.
    page->restoreViewState({InputProfile::GameGear, 6, true});
    EXPECT_EQ(child("profileBox")->currentData().toInt(), InputProfile::GameGear);
    EXPECT_EQ(child("playerBox")->currentData().toInt(), 0);
    EXPECT_TRUE(page->viewState().commandTab);
}

TEST_F(ControlsPageLayoutTest, EmbeddedPageHidesOnlyTheStatusLineAndStillReports)
{
    createPage();
    page->setEmbedded(true);
    startAssign(gameTable(), 0, 1);
    EXPECT_EQ(lastFeedback, QStringLiteral("Назначение «B»: нажмите клавишу. Esc — отмена."));
    // A label may hold the feedback text as long as it is hidden; only text and visibility
    // together fail the check.
    for (QLabel* label : page->findChildren<QLabel*>())
        EXPECT_FALSE(label->text() == lastFeedback && label->isVisible());
    EXPECT_TRUE(button(QStringLiteral("Назначить всё"))->isVisible());
}

TEST_F(ControlsPageLayoutTest, EditsWithoutApplyLeaveSettingsUntouched)
{
    // Storing a player first gives a settings file to compare with; the open below is asserted for
    // that reason.
    storePlayer(0, 0, [](PlayerConfig& config) { config.key[0] = Qt::Key_A; });
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    createPage();
    startAssign(gameTable(), 0, 1);
    press(Qt::Key_T);
    choose("adapterBox", ControllerAdapter::FourWayPlay);
    choose("profileBox", InputProfile::MasterSystem);
    choose("deviceTypeBox", DeviceKind::SportsPad);
    // The page is destroyed before the second read, so a write made while closing would show as
    // well. Comparing raw bytes also catches keys that were added, not only values that changed.
    page.reset();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

} // namespace
