// The lobby and the join dialog laid out in the current font (run under
// both pinned font sets): every group whole with three participants, the
// join dialog's placeholder whole and its host-key warning clear of the rows
// and buttons it follows.
#include "net/invitation_link.h"
#include "net/session_secret.h"
#include "netplay/netplay_join_dialog.h"
#include "netplay/netplay_lobby.h"
#include "tests/netplay/lobby_states.h"
#include "tests/support/window_fit.h"
#include "tests/ui/laid_out.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace lobby_states;

TEST(NetplayWindowRoom, TheHostLobbyWithThreeParticipantsIsWhole)
{
    // Shown by itself, without a controller: the state and the quality figures come from the
    // lobby_states helpers, and both are set before show() so that the first layout already holds
    // the three participants.
    NetplayLobby lobby;
    lobby.setInvitationSource(&invitation);
    lobby.setState(hostWithThreeParticipants());
    lobby.setQuality(hostQuality());
    lobby.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lobby));
    // Being exposed does not mean that queued layout requests have run, so they are handled here
    // before anything is measured.
    QCoreApplication::processEvents();
    const QStringList cuts = window_fit::cutsIn(lobby);
    EXPECT_TRUE(cuts.isEmpty()) << cuts.join(u'\n').toStdString();
    for (const QWidget* button : lobby.findChildren<QPushButton*>()) {
        // Hidden buttons are skipped, as they have no place in the layout to check.
        if (button->isVisible()) {
            EXPECT_TRUE(laid_out::insideWindow(*button)) << button->objectName().toStdString();
        }
    }
}

TEST(NetplayWindowRoom, TheJoinDialogShowsItsPlaceholderAndItsWarningWhole)
{
    NetplayLobby lobby;
    lobby.openJoinDialog();
    // The dialog is looked up as a child of the lobby, which is itself never shown in this test.
    auto* join = lobby.findChild<NetplayJoinDialog*>();
    ASSERT_TRUE(join);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(join));
    auto* invite = join->findChild<QLineEdit*>(QStringLiteral("netplayJoinInvite"));
    auto* password = join->findChild<QLineEdit*>(QStringLiteral("netplayJoinPassword"));
    auto* buttons = join->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(invite && password && buttons);
    // Checked before any text is set, because a line edit draws its placeholder only while it is
    // empty.
    EXPECT_TRUE(laid_out::placeholderWhole(*invite))
        << invite->width() << " px for " << invite->fontMetrics().horizontalAdvance(invite->placeholderText());

    const vimo::net::SecretBytes secret = vimo::net::generateSessionSecret();
    // No host key is passed to makeInvitationLink here, and the click on OK below is what brings
    // up the warning.
    invite->setText(vimo::net::makeInvitationLink(QStringLiteral("192.0.2.1"), 33445, secret));
    buttons->button(QDialogButtonBox::Ok)->click();
    QCoreApplication::processEvents();
    const QLabel* warning = nullptr;
    for (const QLabel* label : join->findChildren<QLabel*>()) {
        // The warning is recognised by its traits, a wrapping label with text. The last match
        // wins, so another such label in the dialog could be measured in its place.
        if (label->wordWrap() && !label->text().isEmpty())
            warning = label;
    }
    ASSERT_TRUE(warning) << "the host-key warning is shown";
    EXPECT_TRUE(laid_out::wrappedTextWhole(*warning))
        << warning->height() << " px for " << warning->heightForWidth(warning->width());
    EXPECT_FALSE(laid_out::overlap(*warning, *password));
    EXPECT_FALSE(laid_out::overlap(*warning, *buttons));
    EXPECT_TRUE(laid_out::insideWindow(*buttons));
    const QStringList cuts = window_fit::cutsIn(*join);
    EXPECT_TRUE(cuts.isEmpty()) << cuts.join(u'\n').toStdString();
}

} // namespace
