// The create and join dialogs as the X server shows them, side by side,
// judged by root-window captures; each is saved as a PNG file for a person
// to look at.
#include "netplay/netplay_create_dialog.h"
#include "netplay/netplay_join_dialog.h"
#include "netplay/netplay_lobby.h"
#include "support/root_capture.h"
#include "support/screen_ink.h"
#include "support/wait_until.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// What a drawn dialog shows: its window colour over most of it, and ink in
// its OK button, its first text and the masked field.
struct DrawnDialog {
    QDialog* dialog;
    QWidget* text;
    QWidget* field;

    bool isDrawn(const QImage& screen) const
    {
        const QRect frame = onScreen(*dialog);
        const QWidget* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        return commonestColour(screen, frame) == dialog->palette().color(QPalette::Window).rgb()
            && inkPixels(screen, onScreen(*ok)) > 20 && inkPixels(screen, onScreen(*text)) > 40
            && inkPixels(screen, onScreen(*field)) > 5;
    }

    void save(const QImage& screen, const QString& name) const
    {
        EXPECT_TRUE(saveTestScreen(screen.copy(dialog->frameGeometry()), name));
    }
};

TEST(NetplayDialogScreen, BothDialogsAreDrawn)
{
    NetplayLobby lobby;
    lobby.setState({{QStringLiteral("connections"),
                     QJsonArray {QJsonObject {{QStringLiteral("id"), QStringLiteral("eth0")},
                                              {QStringLiteral("name"), QStringLiteral("Ethernet")},
                                              {QStringLiteral("ipv4"), QStringLiteral("192.168.1.5")},
                                              {QStringLiteral("physical"), true}}}}});
    lobby.openCreateDialog();
    lobby.openJoinDialog();
    auto* create = lobby.findChild<NetplayCreateDialog*>();
    auto* join = lobby.findChild<NetplayJoinDialog*>();
    ASSERT_TRUE(create && join);
    create->findChild<QToolButton*>(QStringLiteral("netplayAdvancedOptions"))->setChecked(true);
    create->move(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(create));
    join->move(640, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(join));
    auto* password = create->findChild<QLineEdit*>(QStringLiteral("netplayCreatePassword"));
    auto* invite = join->findChild<QLineEdit*>(QStringLiteral("netplayJoinInvite"));
    password->setText(QStringLiteral("secret"));
    invite->setText(QStringLiteral("vimo-invitation"));

    QLabel* note = nullptr;
    for (QLabel* label : create->findChildren<QLabel*>()) {
        if (label->wordWrap() && !label->text().isEmpty())
            note = label;
    }
    ASSERT_TRUE(note);
    auto* inviteLabel = qobject_cast<QLabel*>(join->findChild<QFormLayout*>()->labelForField(invite));
    ASSERT_TRUE(inviteLabel);
    const DrawnDialog drawnCreate {create, note, password};
    const DrawnDialog drawnJoin {join, inviteLabel, invite};

    // Until two captures in a row agree, so that the typed texts are painted.
    QImage screen;
    QImage previous;
    const bool drawn = waitUntil([&] {
        previous = screen;
        screen = captureRootWindow();
        return !screen.isNull() && screen == previous && drawnCreate.isDrawn(screen) && drawnJoin.isDrawn(screen);
    }, 20000);
    ASSERT_FALSE(screen.isNull()) << "xwd captured the root window";
    EXPECT_TRUE(drawn) << "create " << drawnCreate.isDrawn(screen) << ", join " << drawnJoin.isDrawn(screen);
    drawnCreate.save(screen, QStringLiteral("netplay-create-sample.png"));
    drawnJoin.save(screen, QStringLiteral("netplay-join-sample.png"));
}

} // namespace
