// The windows in the states where users found cuts, each a named case that
// the fit check (tests/support/window_fit.h) must find whole, in the
// language and under the fonts the test program runs with.
#include "app/text_lookup.h"
#include "debug/ui/cpu_debugger_dialog.h"
#include "debug/ui/debug_audio_dialog.h"
#include "debug/ui/debug_graphics_dialog.h"
#include "net/invitation_link.h"
#include "net/session_secret.h"
#include "netplay/netplay_join_dialog.h"
#include "netplay/netplay_lobby.h"
#include "tests/debug/ui/video_snapshot_fixture.h"
#include "tests/netplay/lobby_states.h"
#include "tests/support/window_fit.h"
#include "tests/ui/scripted_prompts.h"
#include "tests/ui/window_tour.h"
#include "ui/cheat_search_dialog.h"
#include "ui/lua_api_hints.h"
#include "ui/lua_scripts_dialog.h"
#include "ui/settings_dialog.h"
#include "ui/tas_editor_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>

namespace {

struct ReportedState {
    const char* name;
    // The window in that state, shown at its first size.
    std::function<std::unique_ptr<QWidget>(ScriptedPrompts&)> open;
    // The application font's size in points while the window is open and
    // checked, where it is not the test's default (KDE's 10 pt).
    int pointSize = 0;
};

template<typename Window>
std::unique_ptr<QWidget> shown(std::unique_ptr<Window> window)
{
    window->show();
    QTest::qWait(50);
    return window;
}

// The host's lobby in state, with its network quality.
std::unique_ptr<QWidget> hostLobby(const QJsonObject& state)
{
    auto lobby = std::make_unique<NetplayLobby>();
    lobby->setInvitationSource(&lobby_states::invitation);
    lobby->setState(state);
    lobby->setQuality(lobby_states::hostQuality());
    return shown(std::move(lobby));
}

std::unique_ptr<QWidget> hostLobbyWithThreeParticipants(ScriptedPrompts&)
{
    using namespace lobby_states;
    return hostLobby(hostState({hostRecord(), participant(QStringLiteral("1"), QStringLiteral("Bob"), QStringLiteral("player2"),
                                                          QStringLiteral("syncing"), 48),
                                participant(QStringLiteral("2"), QStringLiteral("Eve"), QStringLiteral("spectator"),
                                            QStringLiteral("ready"), 35)}));
}

std::unique_ptr<QWidget> debuggerStoppedInTheLongestInstructions(ScriptedPrompts& prompts)
{
    std::unique_ptr<QWidget> debugger = shown(std::make_unique<CpuDebuggerDialog>(prompts));
    static_cast<CpuDebuggerDialog&>(*debugger).setDebuggerView(stoppedCodeView());
    QTest::qWait(50);
    return debugger;
}

// The scripts window with its editor open and the longest API hint chosen.
std::unique_ptr<QWidget> scriptsWindowWithTheLongestHint(ScriptedPrompts& prompts)
{
    auto scripts = shown(std::make_unique<LuaScriptsDialog>(prompts, nullptr));
    scripts->findChild<QToolButton*>(QStringLiteral("luaEditorToggle"))->click();
    const QStringList& hints = luaApiHints();
    const QString longest = *std::max_element(hints.begin(), hints.end(),
                                              [](const QString& a, const QString& b) { return a.size() < b.size(); });
    for (QAction* hint : scripts->findChild<QToolButton*>(QStringLiteral("luaApiHints"))->menu()->actions()) {
        if (longest.section(u'(', 0, 0).trimmed() == hint->text())
            hint->trigger();
    }
    QTest::qWait(50);
    EXPECT_EQ(scripts->findChild<QLabel*>(QStringLiteral("luaApiHint"))->text(), longest);
    return scripts;
}

std::unique_ptr<QWidget> scriptsWindowWithTheLongestHintReopened(ScriptedPrompts& prompts)
{
    std::unique_ptr<QWidget> scripts = scriptsWindowWithTheLongestHint(prompts);
    scripts->hide();
    QTest::qWait(20);
    scripts->show();
    QTest::qWait(50);
    return scripts;
}

std::unique_ptr<QWidget> joinDialog(ScriptedPrompts&)
{
    return shown(std::make_unique<NetplayJoinDialog>());
}

// The warning of a link without a host key, after the first OK.
std::unique_ptr<QWidget> joinDialogWarningOfNoHostKey(ScriptedPrompts& prompts)
{
    std::unique_ptr<QWidget> join = joinDialog(prompts);
    join->findChild<QLineEdit*>(QStringLiteral("netplayJoinInvite"))
        ->setText(vimo::net::makeInvitationLink(QStringLiteral("192.0.2.1"), 33445, vimo::net::generateSessionSecret()));
    join->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    QTest::qWait(50);
    EXPECT_TRUE(join->isVisible());
    return join;
}

// The map page of the graphics window with its first cell selected: a cell
// without flips or priority.
std::unique_ptr<QWidget> graphicsMapSelection(ScriptedPrompts&)
{
    auto graphics = shown(std::make_unique<DebugGraphicsDialog>());
    auto* tabs = graphics->findChild<QTabWidget*>();
    for (int tab = 0; tab < tabs->count(); ++tab) {
        if (tabs->tabText(tab) == translateText(QStringLiteral("Карта")))
            tabs->setCurrentIndex(tab);
    }
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), translateText(QStringLiteral("Карта")));
    DebugInspectionSnapshot snapshot = video_fixture::mode5Snapshot();
    video_fixture::putWord(snapshot.domainCaptures[VdpDomain::Vram], 0xC000, 0x0012);
    static_cast<DebugGraphicsDialog&>(*graphics).setInspection(snapshot);
    QTest::qWait(50);
    return graphics;
}

// Hosting when the search for the external address has ended without one:
// the status below the field says why in full.
std::unique_ptr<QWidget> lobbyHostingWithoutAnExternalAddress(ScriptedPrompts&)
{
    QJsonObject state = lobby_states::hostWithThreeParticipants();
    state[QStringLiteral("inviteReady")] = false;
    state[QStringLiteral("invitePassword")] = false;
    state[QStringLiteral("addressStatus")] = QStringLiteral(
        "Не удалось определить внешний адрес. Можно повторить или указать его в дополнительных параметрах при создании "
        "лобби.");
    state[QStringLiteral("addressRetry")] = true;
    return hostLobby(state);
}

std::unique_ptr<QWidget> cheatSearch(ScriptedPrompts&)
{
    return shown(std::make_unique<CheatSearchDialog>());
}

std::unique_ptr<QWidget> scriptsWindow(ScriptedPrompts& prompts)
{
    return shown(std::make_unique<LuaScriptsDialog>(prompts, nullptr));
}

// The TAS editor with its project and players menus.
std::unique_ptr<QWidget> tasEditor(ScriptedPrompts& prompts)
{
    return shown(std::make_unique<TasEditorDialog>(prompts));
}

// The channels of a Mega Drive game: PSG, YM2612 and the DAC.
std::unique_ptr<QWidget> soundChannelsOfAMegaDriveGame(ScriptedPrompts&)
{
    auto channels = std::make_unique<DebugAudioDialog>();
    DebugAudioDialog::Gains gains;
    gains.fill(100);
    channels->setChannels(0x3FF | (quint64(1) << 36), 0, true, gains);
    return shown(std::move(channels));
}

void PrintTo(const ReportedState& state, std::ostream* out)
{
    *out << state.name;
}

class ReportedCut : public ::testing::TestWithParam<ReportedState> {
protected:
    ScriptedPrompts prompts;
};

TEST_P(ReportedCut, IsWhole)
{
    const QFont font = QApplication::font();
    if (GetParam().pointSize > 0) {
        QFont sized = font;
        sized.setPointSize(GetParam().pointSize);
        QApplication::setFont(sized);
    }
    std::unique_ptr<QWidget> window = GetParam().open(prompts);
    const QStringList cuts = window_fit::cutsIn(*window);
    const QString where = QStringLiteral("under %1 at %2×%3")
                              .arg(QFontInfo(QApplication::font()).family())
                              .arg(window->width())
                              .arg(window->height());
    window.reset();
    QApplication::setFont(font);
    EXPECT_TRUE(cuts.isEmpty()) << where.toStdString() << ":\n" << cuts.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Listed, ReportedCut,
    ::testing::Values(ReportedState {"HostLobbyWithThreeParticipants", hostLobbyWithThreeParticipants},
                      ReportedState {"DebuggerStoppedInTheLongestInstructions", debuggerStoppedInTheLongestInstructions},
                      ReportedState {"ScriptsWindowWithTheLongestHint", scriptsWindowWithTheLongestHint},
                      ReportedState {"ScriptsWindowWithTheLongestHintReopened", scriptsWindowWithTheLongestHintReopened},
                      ReportedState {"JoinDialog", joinDialog},
                      ReportedState {"JoinDialogWarningOfNoHostKey", joinDialogWarningOfNoHostKey},
                      ReportedState {"GraphicsMapSelection", graphicsMapSelection},
                      ReportedState {"LobbyHostingWithoutAnExternalAddress", lobbyHostingWithoutAnExternalAddress},
                      ReportedState {"CheatSearch", cheatSearch},
                      ReportedState {"ScriptsWindow", scriptsWindow},
                      ReportedState {"TasEditor", tasEditor},
                      ReportedState {"SoundChannelsOfAMegaDriveGame", soundChannelsOfAMegaDriveGame},
                      ReportedState {"SoundChannelsOfAMegaDriveGameAtTenPoints", soundChannelsOfAMegaDriveGame, 10}),
    [](const ::testing::TestParamInfo<ReportedState>& info) { return std::string(info.param.name); });

// The cheat search's add button, whose text is the widest of its row in
// Russian, keeps the style's button margin clear of its frame on each side.
TEST(ReportedButtonCut, TheCheatSearchsAddButtonKeepsItsTextClearOfItsFrame)
{
    const std::unique_ptr<QWidget> window = shown(std::make_unique<CheatSearchDialog>());
    const auto* button = window->findChild<QPushButton*>(QStringLiteral("cheatSearchAdd"));
    ASSERT_NE(button, nullptr);
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    if (button->autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const qreal text = QFontMetricsF(button->font(), button).horizontalAdvance(button->text());
    const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
    EXPECT_GE((contents.width() - text) / 2, margin)
        << "\"" << button->text().toStdString() << "\" is " << text << " px in " << contents.width() << " px inside "
        << button->width() << " px";
}

// The settings pages in the states where users found cuts, checked inside
// the modal dialog.
class ReportedSettingsCut : public WindowFixture {
protected:
    // The cuts on page after prepare ran on the shown dialog.
    QStringList cutsOnPage(int page, const std::function<void(SettingsDialog&)>& prepare)
    {
        createWindow();
        window->show();
        QStringList cuts;
        prompts.dialogHandler = [&](QDialog& shown) {
            auto& dialog = static_cast<SettingsDialog&>(shown);
            dialog.show();
            QTest::qWait(20);
            prepare(dialog);
            QTest::qWait(20);
            window_fit::Allowances allowances;
            allowances.scrollingDown.append(dialog.pages()->currentWidget());
            cuts = window_fit::cutsIn(*dialog.pages()->currentWidget(), allowances);
            return int(QDialog::Rejected);
        };
        window->showSettingsDialog(page);
        prompts.dialogHandler = nullptr;
        return cuts;
    }
};

// The output device combo shows the system default's name and a long device
// name whole: the page has room for them.
TEST_F(ReportedSettingsCut, SoundOutputDevicesAreShownWhole)
{
    constexpr int soundPage = 5;
    QStringList cuts;
    const QStringList found = cutsOnPage(soundPage, [&](SettingsDialog& dialog) {
        auto* device = dialog.findChild<QComboBox*>(QStringLiteral("audioOutputDevice"));
        ASSERT_NE(device, nullptr);
        device->addItem(QStringLiteral("Built-in Audio Analog Stereo (HDA Intel PCH, ALC3246 Analog)"), QByteArray("long"));
        for (int item = 0; item < device->count(); ++item) {
            device->setCurrentIndex(item);
            QTest::qWait(20);
            cuts += window_fit::cutsIn(*dialog.pages()->currentWidget(), {{dialog.pages()->currentWidget()}, {}});
        }
    });
    cuts += found;
    cuts.removeDuplicates();
    EXPECT_TRUE(cuts.isEmpty()) << "under " << QFontInfo(QApplication::font()).family().toStdString() << ":\n"
                                << cuts.join(u'\n').toStdString();
}

// The binding cell waiting for a key is painted bold: its text is whole in
// that font.
TEST_F(ReportedSettingsCut, TheBindingWaitingForAKeyIsWhole)
{
    loadGame(writeFile(QStringLiteral("toy.md")), QStringLiteral("toy.md"));
    const QStringList cuts = cutsOnPage(SettingsDialog::controlsPage, [](SettingsDialog& dialog) {
        auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("gameMappingTable"));
        ASSERT_NE(table, nullptr);
        table->setCurrentCell(0, 1);
        dialog.findChild<QPushButton*>(QStringLiteral("assignBinding"))->click();
    });
    EXPECT_TRUE(cuts.isEmpty()) << "under " << QFontInfo(QApplication::font()).family().toStdString() << ":\n"
                                << cuts.join(u'\n').toStdString();
}

} // namespace
