// The lobby's create and join dialogs: the shape check of the advertised
// address and of the invitation, what each request carries, the connection
// entries, and the dialogs' life (non-modal, several at once, deleted when
// closed, Cancel emits nothing).
#include "net/invitation_link.h"
#include "net/session_secret.h"
#include "netplay/netplay_create_dialog.h"
#include "netplay/netplay_join_dialog.h"
#include "netplay/netplay_lobby.h"
#include "support/wait_until.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

// These texts are compared with a label's whole text, so a change of wording in a dialog must be
// repeated here. The address error also serves to find the error label itself in the
// advanced-section test.
const QString kAddressError = QStringLiteral("Укажите только IP-адрес или имя хоста, без схемы и порта.");
const QString kInviteError = QStringLiteral("Вставьте приглашение от хоста.");

// Looks through the dialog's whole widget tree by object name and yields null when the name or the
// type does not match. The object names are therefore a contract between the dialogs and these
// tests. The default type is enough where visibility or focus alone is asked for.
template <typename T = QWidget>
T* part(QWidget* dialog, const char* name)
{
    return dialog->findChild<T*>(QLatin1String(name));
}

// Finds the button by its standard role, so the tests do not depend on its Russian caption. It
// expects the dialog to have a button box that holds that button.
QPushButton* button(QWidget* dialog, QDialogButtonBox::StandardButton which)
{
    return dialog->findChild<QDialogButtonBox*>()->button(which);
}

// The labels of the dialog's own texts; the error label is the one that
// starts empty, so the test finds it by the text it is to show.
bool showsText(QWidget* dialog, const QString& text)
{
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        // isVisible() also needs every ancestor up to the window to be shown, so a text set in a
        // hidden dialog or a closed section does not count.
        if (label->text() == text && label->isVisible())
            return true;
    }
    return false;
}

// The last argument is a raw JSON value and not a bool, so that a test can also pass a value of
// the wrong type, such as the string "true".
QJsonObject connectionEntry(const QString& id, const QString& name, const QString& ipv4, const QJsonValue& physical)
{
    QJsonObject entry {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("ipv4"), ipv4}};
    // Undefined leaves the key out altogether, which gives the lobby an entry that says nothing
    // about being physical.
    if (!physical.isUndefined())
        entry.insert(QStringLiteral("physical"), physical);
    return entry;
}

// GoogleTest builds a new fixture for every test, so the lobby's state and the recorded requests
// do not leak from one test to the next; loops inside a test have to clear them themselves. The
// lobby is not shown here, which lets tests read its visibility as a result.
class NetplayDialogs : public ::testing::Test {
protected:
    NetplayCreateDialog* openCreate()
    {
        lobby.openCreateDialog();
        return newest<NetplayCreateDialog>();
    }

    NetplayJoinDialog* openJoin()
    {
        lobby.openJoinDialog();
        return newest<NetplayJoinDialog>();
    }

    // Children are listed in the order they were added, so the last one is the dialog opened last.
    // If opening made nothing, an older dialog still alive would be returned, which is why tests
    // with two dialogs also compare the pointers.
    template <typename T>
    T* newest()
    {
        const QList<T*> dialogs = lobby.findChildren<T*>(Qt::FindDirectChildrenOnly);
        T* dialog = dialogs.isEmpty() ? nullptr : dialogs.last();
        if (dialog) {
            // Visibility and geometry checks need a window that is really on screen. The
            // expectation is not fatal, so the dialog is returned even after a timeout.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        }
        return dialog;
    }

    // Until the dialog has deleted itself; false when it is still there.
    static bool gone(const QPointer<QDialog>& dialog)
    {
        // Closing merely schedules the deletion, which then happens in the event loop. Callers may
        // thus pass a plain pointer right after the click: the object still exists when the
        // QPointer is made, and the QPointer turns null once it is destroyed.
        return waitUntil([&] { return dialog.isNull(); });
    }

    // Declared before the spies because they connect to it as they are built; in reverse order the
    // spies are destroyed first.
    NetplayLobby lobby;
    // Recorded arguments by index: 0 port, 1 advertised address, 2 password, 3 connection id.
    QSignalSpy creates {&lobby, &NetplayLobby::createRequested};
    // Recorded arguments by index: 0 invitation, 1 password.
    QSignalSpy joins {&lobby, &NetplayLobby::joinRequested};
};

// The emitted text is compared for accepted input alone; refused cases leave it empty.
struct AddressCase {
    QString typed;
    bool accepted;
    QString emitted;
};

QString repeated(char letter, int count)
{
    return QString(count, QLatin1Char(letter));
}

TEST_F(NetplayDialogs, AdvertisedAddressesAreCheckedForShapeOnly)
{
    const QString label63 = repeated('a', 63);
    // Three labels of 63 with a dot after each make 192 characters; 61 more give 253, the longest
    // name accepted. The next name has one letter more, 254, and must be refused although each of
    // its labels is within 63.
    const QString name253 = label63 + '.' + label63 + '.' + label63 + '.' + repeated('b', 61);
    const QString name254 = label63 + '.' + label63 + '.' + label63 + '.' + repeated('b', 62);
    // Blank input is accepted and emitted as an empty string. An octet of 300 passes because
    // numbers are not judged. An underscore may stand inside a label but not open it, and colons
    // pass in fe80::1 but not as a port in host:80. The line break cases show that trimming comes
    // first: at the end it disappears, in the middle it spoils the name.
    const QList<AddressCase> cases {
        {QString(), true, QString()},
        {QStringLiteral("   "), true, QString()},
        {QStringLiteral(" 1.2.3.4 "), true, QStringLiteral("1.2.3.4")},
        {QStringLiteral("fe80::1"), true, QStringLiteral("fe80::1")},
        {QStringLiteral("192.168.1.300"), true, QStringLiteral("192.168.1.300")},
        {QStringLiteral("a_b"), true, QStringLiteral("a_b")},
        {QStringLiteral("Host-1.example.org"), true, QStringLiteral("Host-1.example.org")},
        {label63, true, label63},
        {name253, true, name253},
        {QStringLiteral("host."), false, {}},
        {QStringLiteral(".host"), false, {}},
        {QStringLiteral("a..b"), false, {}},
        {QStringLiteral("_ab"), false, {}},
        {QStringLiteral("ab-"), false, {}},
        {repeated('a', 64), false, {}},
        {name254, false, {}},
        {QStringLiteral("host:80"), false, {}},
        {QStringLiteral("1.2.3.4:33445"), false, {}},
        {QStringLiteral("http://x"), false, {}},
        {QStringLiteral("my host"), false, {}},
        {QStringLiteral("пример.рф"), false, {}},
        {QStringLiteral("ab\n.cd"), false, {}},
        {QStringLiteral("ab.cd\n"), true, QStringLiteral("ab.cd")},
    };
    for (const AddressCase& test : cases) {
        SCOPED_TRACE(test.typed.toStdString());
        creates.clear();
        NetplayCreateDialog* dialog = openCreate();
        ASSERT_TRUE(dialog);
        auto* address = part<QLineEdit>(dialog, "netplayAdvertisedAddress");
        address->setText(test.typed);
        button(dialog, QDialogButtonBox::Ok)->click();
        if (test.accepted) {
            // The request is emitted while click() runs, so it can be counted at once without
            // waiting.
            ASSERT_EQ(creates.size(), 1);
            EXPECT_EQ(creates.at(0).at(1).toString(), test.emitted);
            // Waiting for the deletion here keeps the next turn's newest() from meeting a leftover
            // dialog.
            EXPECT_TRUE(gone(dialog));
            continue;
        }
        EXPECT_TRUE(creates.isEmpty());
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(showsText(dialog, kAddressError));
        // The section was closed when OK was pressed, so the refusal itself has to open it; a
        // hidden field could not show the user what to correct.
        EXPECT_TRUE(part<QToolButton>(dialog, "netplayAdvancedOptions")->isChecked());
        EXPECT_TRUE(address->isVisible()) << "the advanced section is open";
        // focusWidget() tells which child of the dialog holds its focus even when the window is
        // not the active one, so the check does not depend on a window manager.
        EXPECT_EQ(dialog->focusWidget(), address);
        EXPECT_EQ(address->text(), test.typed) << "the field is left to correct";
        // A refused dialog stays open and has to be dismissed before the next case.
        dialog->reject();
        EXPECT_TRUE(gone(dialog));
    }
}

TEST_F(NetplayDialogs, CreateCarriesPortPasswordAsTypedAndConnection)
{
    // The state has to be set before the dialog opens, because the connection list is taken at
    // that moment.
    lobby.setState({{QStringLiteral("connections"),
                     QJsonArray {connectionEntry(QStringLiteral("eth0"), QStringLiteral("LAN"),
                                                 QStringLiteral("192.168.1.5"), true),
                                 connectionEntry(QStringLiteral("tun0"), QStringLiteral("VPN"),
                                                 QStringLiteral("10.8.0.2"), false)}}});
    NetplayCreateDialog* dialog = openCreate();
    ASSERT_TRUE(dialog);
    part<QLineEdit>(dialog, "netplayCreatePassword")->setText(QStringLiteral("  secret pass "));
    // Index 0 is the automatic choice, so index 2 is the second entry, tun0.
    part<QComboBox>(dialog, "netplayCreateConnection")->setCurrentIndex(2);
    part<QSpinBox>(dialog, "netplayCreatePort")->setValue(40000);
    // The outer spaces are to vanish from the address but stay in the password, where they may be
    // part of the secret.
    part<QLineEdit>(dialog, "netplayAdvertisedAddress")->setText(QStringLiteral(" play.example.net "));
    EXPECT_FALSE(lobby.isVisible());
    button(dialog, QDialogButtonBox::Ok)->click();
    ASSERT_EQ(creates.size(), 1);
    const QList<QVariant> request = creates.at(0);
    EXPECT_EQ(request.at(0).value<quint16>(), 40000);
    EXPECT_EQ(request.at(1).toString(), QStringLiteral("play.example.net"));
    EXPECT_EQ(request.at(2).toString(), QStringLiteral("  secret pass "));
    EXPECT_EQ(request.at(3).toString(), QStringLiteral("tun0"));
    EXPECT_TRUE(gone(dialog));

    // The defaults: no password, the automatic connection, port 33445.
    creates.clear();
    // The first dialog is gone by now, so this one is the only create dialog. The lobby still
    // lists two connections, yet the untouched choice sends an empty id.
    dialog = openCreate();
    button(dialog, QDialogButtonBox::Ok)->click();
    ASSERT_EQ(creates.size(), 1);
    EXPECT_EQ(creates.at(0), (QList<QVariant> {QVariant::fromValue(quint16(33445)), QString(), QString(), QString()}));
}

TEST_F(NetplayDialogs, PortStaysInRangeAndEveryNewDialogStartsAfresh)
{
    NetplayCreateDialog* first = openCreate();
    ASSERT_TRUE(first);
    auto* port = part<QSpinBox>(first, "netplayCreatePort");
    EXPECT_EQ(port->value(), 33445);
    // Out-of-range values are clamped to the nearest end and not ignored: 0 becomes 1 and 70000
    // becomes 65535.
    port->setValue(0);
    EXPECT_EQ(port->value(), 1);
    port->setValue(70000);
    EXPECT_EQ(port->value(), 65535);
    port->setFocus();
    port->selectAll();
    // A step up at the maximum must stay there; a wrapping spin box would jump from 65535 to 1.
    QTest::keyClick(port, Qt::Key_Up);
    EXPECT_EQ(port->value(), 65535);
    // The first dialog is left open with every one of these fields altered, so any value shared
    // between dialogs or remembered by the lobby would show up in the second.
    part<QLineEdit>(first, "netplayCreatePassword")->setText(QStringLiteral("p"));
    part<QLineEdit>(first, "netplayAdvertisedAddress")->setText(QStringLiteral("x y"));
    part<QToolButton>(first, "netplayAdvancedOptions")->setChecked(true);

    NetplayCreateDialog* second = openCreate();
    ASSERT_TRUE(second && second != first);
    EXPECT_EQ(part<QSpinBox>(second, "netplayCreatePort")->value(), 33445);
    EXPECT_TRUE(part<QLineEdit>(second, "netplayCreatePassword")->text().isEmpty());
    EXPECT_TRUE(part<QLineEdit>(second, "netplayAdvertisedAddress")->text().isEmpty());
    EXPECT_EQ(part<QComboBox>(second, "netplayCreateConnection")->currentIndex(), 0);
    EXPECT_FALSE(part<QToolButton>(second, "netplayAdvancedOptions")->isChecked());
    // The port field lives in the advanced section, so its visibility stands for the section's.
    EXPECT_FALSE(part(second, "netplayCreatePort")->isVisible());
    EXPECT_EQ(second->focusWidget(), part(second, "netplayCreatePassword"));
    EXPECT_TRUE(first->isVisible());
}

TEST_F(NetplayDialogs, AdvancedToggleShowsSectionAndTurnsArrow)
{
    NetplayCreateDialog* dialog = openCreate();
    ASSERT_TRUE(dialog);
    auto* toggle = part<QToolButton>(dialog, "netplayAdvancedOptions");
    auto* port = part(dialog, "netplayCreatePort");
    EXPECT_EQ(toggle->text(), QStringLiteral("Дополнительные параметры"));
    EXPECT_EQ(toggle->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(toggle->arrowType(), Qt::RightArrow);
    EXPECT_FALSE(port->isVisible());
    // The section starts closed, so three clicks open, close and open it again. The last one
    // leaves it open for the refusal checked below.
    for (const bool open : {true, false, true}) {
        QTest::mouseClick(toggle, Qt::LeftButton);
        EXPECT_EQ(toggle->isChecked(), open);
        EXPECT_EQ(port->isVisible(), open);
        EXPECT_EQ(toggle->arrowType(), open ? Qt::DownArrow : Qt::RightArrow);
        if (open) {
            // The window is resized some time after the click, so the height is waited for. A
            // field lower than its minimum hint would mean that the section was squeezed into the
            // old window size.
            EXPECT_TRUE(waitUntil([&] { return port->height() >= port->minimumSizeHint().height(); }, 2000))
                << "the dialog grows to hold the section, " << port->height() << " px";
        }
    }

    // A refusal with the section already open: the wrapped error fits too.
    part<QLineEdit>(dialog, "netplayAdvertisedAddress")->setText(QStringLiteral("host:80"));
    button(dialog, QDialogButtonBox::Ok)->click();
    // The label can be found only after the refusal, since it has no text of its own before that.
    QLabel* error = nullptr;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->text() == kAddressError)
            error = label;
    }
    ASSERT_TRUE(error);
    // The height a wrapped label needs depends on its width, so it is asked for again at every
    // poll, while the layout may still be changing.
    EXPECT_TRUE(waitUntil([&] { return error->height() >= error->heightForWidth(error->width()); }, 2000))
        << error->height() << " px of " << error->heightForWidth(error->width());
    // The error must gain its room from a taller window and not by squeezing the port field.
    EXPECT_TRUE(waitUntil([&] { return port->height() >= port->minimumSizeHint().height(); }, 2000));
}

TEST_F(NetplayDialogs, ConnectionEntriesComeFromTheLobbyState)
{
    const QString vpn = QStringLiteral(" (VPN / виртуальное)");
    // The entries vary one thing at a time: spaces around name and address are trimmed, an entry
    // without an id is dropped, an empty name leaves the address alone, a name equal to the
    // address is shown once, and an empty address leaves the name alone. The last element is no
    // object and is dropped too. Nothing but a real JSON true avoids the VPN suffix; a missing
    // key, the string "true" and false all get it.
    const QJsonArray connections {
        connectionEntry(QStringLiteral("eth0"), QStringLiteral(" Ethernet "), QStringLiteral(" 192.168.1.5 "), true),
        connectionEntry(QString(), QStringLiteral("skipped"), QStringLiteral("1.1.1.1"), true),
        connectionEntry(QStringLiteral("wg0"), QString(), QStringLiteral("10.0.0.1"), QJsonValue::Undefined),
        connectionEntry(QStringLiteral("lo"), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), true),
        connectionEntry(QStringLiteral("wlan0"), QStringLiteral("Wi-Fi"), QString(), QStringLiteral("true")),
        connectionEntry(QStringLiteral("tun0"), QStringLiteral("Tunnel"), QStringLiteral("10.8.0.2"), false),
        QJsonValue(QStringLiteral("not an object")),
    };
    lobby.setState({{QStringLiteral("connections"), connections}});
    NetplayCreateDialog* dialog = openCreate();
    ASSERT_TRUE(dialog);
    // A state sent while the dialog is open does not change its list.
    lobby.setState({});
    auto* box = part<QComboBox>(dialog, "netplayCreateConnection");
    // Seven elements minus the two dropped leave five, and the automatic choice with its empty id
    // comes first, which makes six rows in the order of the state.
    const QList<std::pair<QString, QString>> expected {
        {QStringLiteral("Автоматически — Ethernet / Wi-Fi"), QString()},
        {QStringLiteral("Ethernet · 192.168.1.5"), QStringLiteral("eth0")},
        {QStringLiteral("10.0.0.1") + vpn, QStringLiteral("wg0")},
        {QStringLiteral("127.0.0.1"), QStringLiteral("lo")},
        {QStringLiteral("Wi-Fi") + vpn, QStringLiteral("wlan0")},
        {QStringLiteral("Tunnel · 10.8.0.2") + vpn, QStringLiteral("tun0")},
    };
    // Fatal on a mismatch, because the loop below reads the expected list by the box's own
    // indexes.
    ASSERT_EQ(box->count(), expected.size());
    for (int index = 0; index < box->count(); ++index) {
        EXPECT_EQ(box->itemText(index), expected.at(index).first) << index;
        EXPECT_EQ(box->itemData(index).toString(), expected.at(index).second) << index;
    }

    // The lobby's state is empty by now, so a dialog opened after the change has just the
    // automatic choice, while the earlier one kept its six rows.
    NetplayCreateDialog* withoutList = openCreate();
    ASSERT_TRUE(withoutList);
    EXPECT_EQ(part<QComboBox>(withoutList, "netplayCreateConnection")->count(), 1);
}

TEST_F(NetplayDialogs, AtMostSixtyFourConnectionsAreListed)
{
    // The entry without an id comes first to show that dropped entries do not use up the limit: if
    // it were counted, the list would end at if62 and not at if63.
    QJsonArray connections {connectionEntry(QString(), QStringLiteral("no id"), QString(), true)};
    for (int index = 0; index < 70; ++index)
        connections.append(connectionEntry(QStringLiteral("if%1").arg(index), QStringLiteral("n%1").arg(index),
                                           QString(), true));
    lobby.setState({{QStringLiteral("connections"), connections}});
    NetplayCreateDialog* dialog = openCreate();
    ASSERT_TRUE(dialog);
    auto* box = part<QComboBox>(dialog, "netplayCreateConnection");
    // 64 connections and the automatic choice; the last six of the 70, if64 to if69, are left out.
    ASSERT_EQ(box->count(), 65);
    EXPECT_EQ(box->itemData(1).toString(), QStringLiteral("if0"));
    EXPECT_EQ(box->itemData(64).toString(), QStringLiteral("if63"));
}

struct InviteCase {
    QString invite;
    QString password;
    bool accepted;
    QString emitted;
};

// A link without a host key names a host nobody can verify: the first OK
// warns, a second OK on the same text joins; another text is warned of anew.
TEST_F(NetplayDialogs, JoinWarnsOfALinkWithoutAHostKeyUntilConfirmed)
{
    const QString warning = QStringLiteral("В приглашении нет ключа хоста: подлинность хоста проверить нельзя. "
                                           "Нажмите «Присоединиться» ещё раз, чтобы всё равно подключиться.");
    const vimo::net::SecretBytes secret = vimo::net::generateSessionSecret();
    // The three links share one secret, so the two without a key differ in the address alone, and
    // that is enough to count as another link.
    const QString bound = vimo::net::makeInvitationLink(QStringLiteral("192.0.2.1"), 33445, secret, QByteArray(32, 'h'));
    const QString plain = vimo::net::makeInvitationLink(QStringLiteral("192.0.2.1"), 33445, secret);
    const QString otherPlain = vimo::net::makeInvitationLink(QStringLiteral("192.0.2.2"), 33445, secret);
    struct Case {
        const char* name;
        QStringList typedBeforeEachOk;
        int oksBeforeJoin; // 0: never joins
    };
    // In the last case the first link is warned of at OK 1, the other link at OK 2, and its
    // repetition joins at OK 3.
    const Case cases[] = {
        {"with a host key", {bound}, 1},
        {"without one, confirmed", {plain, plain}, 2},
        {"without one, then another", {plain, otherPlain, otherPlain}, 3},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        joins.clear();
        NetplayJoinDialog* dialog = openJoin();
        ASSERT_TRUE(dialog);
        for (int ok = 1; ok <= int(test.typedBeforeEachOk.size()); ++ok) {
            // The text is set again even when it is the same, so putting the same link back must
            // not cancel the confirmation.
            part<QLineEdit>(dialog, "netplayJoinInvite")->setText(test.typedBeforeEachOk.at(ok - 1));
            button(dialog, QDialogButtonBox::Ok)->click();
            // Every OK before the joining one must leave the dialog open with the warning and no
            // request; the joining one is checked after the loop.
            if (ok < test.oksBeforeJoin) {
                EXPECT_TRUE(joins.isEmpty()) << ok;
                EXPECT_TRUE(showsText(dialog, warning)) << ok;
            }
        }
        ASSERT_EQ(joins.size(), 1);
        EXPECT_EQ(joins.at(0).at(0).toString(), test.typedBeforeEachOk.last());
        EXPECT_TRUE(gone(dialog));
    }
}

// The link the user was warned about is held only while the dialog is open:
// shown again after closing, the same link is warned of anew.
TEST_F(NetplayDialogs, JoinForgetsTheWarnedLinkWhenItCloses)
{
    const vimo::net::SecretBytes secret = vimo::net::generateSessionSecret();
    const QString plain = vimo::net::makeInvitationLink(QStringLiteral("192.0.2.1"), 33445, secret);
    NetplayJoinDialog dialog;
    // The dialog lives on the stack and is shown again after closing, so it must not delete
    // itself.
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    QSignalSpy joined(&dialog, &NetplayJoinDialog::joinRequested);
    // Rejecting and closing are separate calls, and both have to clear the remembered link.
    for (const auto& close : {std::function<void()>([&] { dialog.reject(); }), std::function<void()>([&] { dialog.close(); })}) {
        dialog.show();
        part<QLineEdit>(&dialog, "netplayJoinInvite")->setText(plain);
        button(&dialog, QDialogButtonBox::Ok)->click();
        ASSERT_TRUE(dialog.isVisible()) << "warned";
        close();
        dialog.show();
        // Nothing is typed between the two showings. A dialog that still remembered the link would
        // take this OK for the confirmation and emit the request.
        button(&dialog, QDialogButtonBox::Ok)->click();
        EXPECT_TRUE(joined.isEmpty()) << "warned again after closing";
        EXPECT_TRUE(dialog.isVisible());
        close();
    }
}

TEST_F(NetplayDialogs, JoinNeedsAnInvitationAndKeepsThePasswordAsTyped)
{
    // Tabs and spaces alone count as no invitation. Any other text is trimmed and passed on, even
    // a lone "x", since its form is not judged here; neither accepted text raises the host key
    // warning, so both join at the first OK.
    const QList<InviteCase> cases {
        {QString(), QStringLiteral("pw"), false, {}},
        {QStringLiteral(" \t  "), QString(), false, {}},
        {QStringLiteral("  vimo://join/abc  "), QStringLiteral(" p w "), true, QStringLiteral("vimo://join/abc")},
        {QStringLiteral("x"), QString(), true, QStringLiteral("x")},
    };
    for (const InviteCase& test : cases) {
        SCOPED_TRACE(test.invite.toStdString());
        joins.clear();
        NetplayJoinDialog* dialog = openJoin();
        ASSERT_TRUE(dialog);
        auto* invite = part<QLineEdit>(dialog, "netplayJoinInvite");
        EXPECT_EQ(dialog->focusWidget(), invite);
        invite->setText(test.invite);
        part<QLineEdit>(dialog, "netplayJoinPassword")->setText(test.password);
        // The invitation field has the focus from the start, so the focus is moved away first;
        // finding it back there after a refusal then proves that the dialog returned it.
        part(dialog, "netplayJoinPassword")->setFocus();
        button(dialog, QDialogButtonBox::Ok)->click();
        if (test.accepted) {
            ASSERT_EQ(joins.size(), 1);
            EXPECT_EQ(joins.at(0), (QList<QVariant> {test.emitted, test.password}));
            EXPECT_TRUE(gone(dialog));
            continue;
        }
        EXPECT_TRUE(joins.isEmpty());
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(showsText(dialog, kInviteError));
        EXPECT_EQ(dialog->focusWidget(), invite);
        dialog->reject();
        EXPECT_TRUE(gone(dialog));
    }
}

TEST_F(NetplayDialogs, BothDialogsAreNonModalWindowsWithTheirTexts)
{
    NetplayCreateDialog* create = openCreate();
    NetplayJoinDialog* join = openJoin();
    ASSERT_TRUE(create && join);
    // The flags are compared as a whole, so a window of type Qt::Dialog or one with minimise or
    // maximise buttons would not match.
    const Qt::WindowFlags frame = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    for (QDialog* dialog : {static_cast<QDialog*>(create), static_cast<QDialog*>(join)}) {
        // The lobby owns both dialogs although it is hidden; as windows of their own they are
        // visible without it.
        EXPECT_EQ(dialog->parentWidget(), &lobby);
        EXPECT_EQ(dialog->windowFlags(), frame);
        EXPECT_EQ(dialog->windowModality(), Qt::NonModal);
        EXPECT_FALSE(dialog->isModal());
        EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    }
    EXPECT_EQ(create->windowTitle(), QStringLiteral("Создать сетевой сеанс"));
    EXPECT_EQ(button(create, QDialogButtonBox::Ok)->text(), QStringLiteral("Создать"));
    EXPECT_EQ(part<QLineEdit>(create, "netplayCreatePassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(part<QLineEdit>(create, "netplayAdvertisedAddress")->placeholderText(),
              QStringLiteral("Автоматически"));
    EXPECT_EQ(join->windowTitle(), QStringLiteral("Присоединиться к сетевой игре"));
    EXPECT_EQ(button(join, QDialogButtonBox::Ok)->text(), QStringLiteral("Присоединиться"));
    // The invitation is masked like a password because the link is made from the session secret.
    EXPECT_EQ(part<QLineEdit>(join, "netplayJoinInvite")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(part<QLineEdit>(join, "netplayJoinInvite")->placeholderText(),
              QStringLiteral("Вставьте приглашение от хоста"));
    EXPECT_EQ(part<QLineEdit>(join, "netplayJoinPassword")->echoMode(), QLineEdit::Password);
}

// An accepted dialog brings the lobby to the front when its request left a
// session (the controller made the lobby state active); a refused request,
// whose reason the controller told, leaves the lobby as it was.
TEST_F(NetplayDialogs, AnAcceptedDialogShowsTheLobbyOnlyWhenItsRequestLeftASession)
{
    const QJsonObject session {{QStringLiteral("active"), true}, {QStringLiteral("host"), true}};
    const struct {
        const char* name;
        bool join;
        bool sessionLeft;
    } cases[] = {
        {"created", false, true},
        {"creation refused", false, false},
        {"joined", true, true},
        {"joining refused", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lobby.hide();
        lobby.setState({});
        // Plays the controller's part: it runs inside the emission of the request, so the lobby's
        // state is already settled when the emission returns to the dialog's acceptance.
        const auto answer = [&] { lobby.setState(c.sessionLeft ? session : QJsonObject()); };
        const QMetaObject::Connection created = QObject::connect(&lobby, &NetplayLobby::createRequested, answer);
        const QMetaObject::Connection joined = QObject::connect(&lobby, &NetplayLobby::joinRequested, answer);
        QDialog* dialog = c.join ? static_cast<QDialog*>(openJoin()) : openCreate();
        ASSERT_TRUE(dialog);
        if (c.join)
            part<QLineEdit>(dialog, "netplayJoinInvite")->setText(QStringLiteral("invite"));
        button(dialog, QDialogButtonBox::Ok)->click();
        EXPECT_TRUE(gone(dialog));
        EXPECT_EQ(lobby.isVisible(), c.sessionLeft);
        // Without this the answers of earlier cases would run again in later turns and set their
        // own states too.
        QObject::disconnect(created);
        QObject::disconnect(joined);
    }
    // The spies are not cleared between the turns, so these totals show that a refused request is
    // still emitted once, just like an accepted one.
    EXPECT_EQ(creates.size(), 2);
    EXPECT_EQ(joins.size(), 2);
}

TEST_F(NetplayDialogs, SeveralDialogsAtOnceEachActOnItsOwn)
{
    NetplayCreateDialog* first = openCreate();
    NetplayCreateDialog* second = openCreate();
    NetplayJoinDialog* join = openJoin();
    ASSERT_TRUE(first && second && join && first != second);
    // Different ports tell which dialog a request came from.
    part<QSpinBox>(first, "netplayCreatePort")->setValue(1000);
    part<QSpinBox>(second, "netplayCreatePort")->setValue(2000);
    part<QLineEdit>(join, "netplayJoinInvite")->setText(QStringLiteral("invite"));

    // The newer dialog is accepted first, so a request taken from the oldest one would carry 1000
    // and be noticed.
    button(second, QDialogButtonBox::Ok)->click();
    ASSERT_EQ(creates.size(), 1);
    EXPECT_EQ(creates.at(0).at(0).value<quint16>(), 2000);
    EXPECT_TRUE(gone(second));
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(join->isVisible());
    EXPECT_TRUE(joins.isEmpty());

    button(join, QDialogButtonBox::Ok)->click();
    EXPECT_EQ(joins.size(), 1);
    button(first, QDialogButtonBox::Ok)->click();
    ASSERT_EQ(creates.size(), 2);
    EXPECT_EQ(creates.at(1).at(0).value<quint16>(), 1000);
}

TEST_F(NetplayDialogs, CancelEscapeAndCloseEmitNothing)
{
    // Three ways to dismiss a dialog: the Cancel button, the Escape key and closing the window.
    const QList<std::function<void(QDialog*)>> dismissals {
        [](QDialog* dialog) { button(dialog, QDialogButtonBox::Cancel)->click(); },
        [](QDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); },
        [](QDialog* dialog) { dialog->close(); },
    };
    for (int way = 0; way < dismissals.size(); ++way) {
        SCOPED_TRACE(way);
        // Both are held as QPointer because waiting for the first dialog to go may delete the
        // second as well; its pointer then reads null and does not dangle.
        const QPointer<QDialog> create = openCreate();
        const QPointer<QDialog> join = openJoin();
        ASSERT_TRUE(create && join);
        // Both dialogs are filled with input that OK would accept, so a dismissal wrongly treated
        // as acceptance would emit a request.
        part<QLineEdit>(create, "netplayAdvertisedAddress")->setText(QStringLiteral("1.2.3.4"));
        part<QLineEdit>(join, "netplayJoinInvite")->setText(QStringLiteral("invite"));
        dismissals.at(way)(create);
        dismissals.at(way)(join);
        EXPECT_TRUE(gone(create));
        EXPECT_TRUE(gone(join));
    }
    EXPECT_TRUE(creates.isEmpty());
    EXPECT_TRUE(joins.isEmpty());
    EXPECT_FALSE(lobby.isVisible()) << "the lobby is left as it was";
}

} // namespace
