// The netplay settings page on its own: how bans are listed and lifted, and
// when the nickname is reported.
#include "ui/netplay_settings_page.h"

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

QJsonObject ban(const QString& fingerprint, const QString& nickname, bool persistent = true)
{
    return {{QStringLiteral("fingerprint"), fingerprint},
            {QStringLiteral("nickname"), nickname},
            {QStringLiteral("persistent"), persistent}};
}

QString shownToolTip(const QString& toolTip)
{
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

class NetplaySettingsPageTest : public ::testing::Test {
protected:
    NetplaySettingsPage page;
    QLineEdit* nickname = page.findChild<QLineEdit*>(QStringLiteral("netplayNickname"));
    QListWidget* bans = page.findChild<QListWidget*>(QStringLiteral("netplayPermanentBans"));
    QPushButton* unban = page.findChild<QPushButton*>(QStringLiteral("netplayUnban"));

    void SetUp() override
    {
        ASSERT_TRUE(nickname && bans && unban);
    }

    QStringList listed() const
    {
        QStringList texts;
        for (int row = 0; row < bans->count(); ++row)
            texts.append(bans->item(row)->text());
        return texts;
    }

    QString currentFingerprint() const
    {
        return bans->currentItem() ? bans->currentItem()->data(Qt::UserRole).toString() : QString();
    }

    // Pastes text into the emptied field and presses Enter.
    void enterNickname(const QString& text)
    {
        nickname->clear();
        nickname->insert(text);
        QTest::keyClick(nickname, Qt::Key_Return);
    }
};

TEST_F(NetplaySettingsPageTest, BuildsTheNamedEmptyPage)
{
    EXPECT_EQ(page.objectName(), QStringLiteral("netplaySettingsPage"));
    QStringList labels;
    for (const QLabel* label : page.findChildren<QLabel*>())
        labels.append(label->text());
    for (const QString& text : {QStringLiteral("Сетевая игра"),
                                QStringLiteral("Подключения напрямую по адресу и порту. Никнейм и постоянные запреты "
                                               "сохраняются на этом компьютере."),
                                QStringLiteral("Никнейм:"), QStringLiteral("Постоянно заблокированные участники:")})
        EXPECT_TRUE(labels.contains(text)) << text.toStdString();
    EXPECT_EQ(nickname->maxLength(), 32);
    EXPECT_EQ(unban->text(), QStringLiteral("Снять запрет"));
    EXPECT_FALSE(unban->isEnabled());
    EXPECT_EQ(bans->count(), 0);
}

TEST_F(NetplaySettingsPageTest, ListsOnlyPersistentBansWithAShortFingerprint)
{
    const QString twelve = QStringLiteral("0123456789ab");
    const QString thirteen = twelve + QLatin1Char('c');
    const QString long64 = QString(64, QLatin1Char('f'));
    const QString markup = QStringLiteral("<b>x</b>&amp;");
    page.setBans({ban(twelve, QStringLiteral("Ann")), ban(thirteen, QStringLiteral("  Bob  ")),
                  ban(long64, QString()), ban(QStringLiteral("abcdef0123456789"), QStringLiteral("   ")),
                  ban(QStringLiteral("5e55"), QStringLiteral("Session"), false),
                  QJsonObject {{QStringLiteral("fingerprint"), QStringLiteral("6e55")}},
                  ban(QString(), QStringLiteral("NoPrint")), QStringLiteral("not an object"), 7,
                  ban(markup, QString())});
    EXPECT_EQ(listed(), (QStringList {QStringLiteral("Ann — 0123456789ab"), QStringLiteral("Bob — 0123456789ab…"),
                                      long64, QStringLiteral("abcdef0123456789"), markup}));
    const QString fingerprints[] = {twelve, thirteen, long64, QStringLiteral("abcdef0123456789"), markup};
    for (int row = 0; row < bans->count(); ++row) {
        EXPECT_EQ(bans->item(row)->data(Qt::UserRole).toString(), fingerprints[row]);
        EXPECT_EQ(shownToolTip(bans->item(row)->toolTip()), fingerprints[row]) << "shown literally";
    }
    EXPECT_EQ(bans->currentItem(), nullptr);
    EXPECT_FALSE(unban->isEnabled());
}

TEST_F(NetplaySettingsPageTest, RefillingKeepsTheCurrentBanAndLiftingRemovesIt)
{
    const QJsonArray both {ban(QStringLiteral("aaaa"), QStringLiteral("Ann")),
                           ban(QStringLiteral("bbbb"), QStringLiteral("Bob"))};
    page.setBans(both);
    QSignalSpy requests(&page, &NetplaySettingsPage::unbanRequested);
    unban->setEnabled(true);
    unban->click();
    EXPECT_TRUE(requests.isEmpty()) << "nothing is current";

    bans->setCurrentRow(1);
    EXPECT_TRUE(unban->isEnabled());
    page.setBans({ban(QStringLiteral("cccc"), QStringLiteral("Cid")), both.at(0), both.at(1)});
    EXPECT_EQ(currentFingerprint(), QStringLiteral("bbbb")) << "kept by fingerprint, not by row";
    EXPECT_EQ(bans->currentRow(), 2);
    EXPECT_TRUE(unban->isEnabled());

    unban->click();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().first().toString(), QStringLiteral("bbbb"));

    page.setBans({ban(QStringLiteral("cccc"), QStringLiteral("Cid")), both.at(0)});
    EXPECT_EQ(listed(), (QStringList {QStringLiteral("Cid — cccc"), QStringLiteral("Ann — aaaa")}));
    EXPECT_EQ(bans->currentItem(), nullptr) << "no other ban is made current";
    EXPECT_FALSE(unban->isEnabled());

    bans->setCurrentRow(0);
    page.setBans({});
    EXPECT_EQ(bans->count(), 0);
    EXPECT_FALSE(unban->isEnabled());
    EXPECT_EQ(requests.size(), 1);
}

TEST_F(NetplaySettingsPageTest, NicknameIsReportedTrimmedOnlyWhenEditingFinishes)
{
    QSignalSpy changes(&page, &NetplaySettingsPage::nicknameChanged);
    QTest::keyClicks(nickname, QStringLiteral("Ann"));
    EXPECT_TRUE(changes.isEmpty()) << "typing alone reports nothing";
    QTest::keyClick(nickname, Qt::Key_Return);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.takeFirst().first().toString(), QStringLiteral("Ann"));

    const struct {
        QString typed;
        QString shown;
        int reports;
    } cases[] = {
        {QStringLiteral("  Bob  "), QStringLiteral("Bob"), 1},
        {QStringLiteral("   "), QString(), 0},
        {QStringLiteral(" Ann Lee "), QStringLiteral("Ann Lee"), 1},
    };
    for (const auto& c : cases) {
        enterNickname(c.typed);
        EXPECT_EQ(nickname->text(), c.shown) << c.typed.toStdString();
        EXPECT_EQ(page.nickname(), c.shown);
        ASSERT_EQ(changes.size(), c.reports) << c.typed.toStdString();
        if (c.reports) {
            EXPECT_EQ(changes.takeFirst().first().toString(), c.shown);
        }
    }

    page.setNickname(QStringLiteral("  Cid "));
    EXPECT_EQ(nickname->text(), QStringLiteral("  Cid ")) << "shown as given";
    EXPECT_EQ(page.nickname(), QStringLiteral("Cid"));
    QSignalSpy edits(nickname, &QLineEdit::textChanged);
    page.setNickname(QStringLiteral("  Cid "));
    page.setNickname(QStringLiteral("Dan"));
    EXPECT_TRUE(edits.isEmpty()) << "the field's signals are blocked";
    EXPECT_TRUE(changes.isEmpty());
}

// The field's limit of 32 UTF-16 units may cut a surrogate pair; the
// nickname never holds half of one.
TEST_F(NetplaySettingsPageTest, NicknameKeepsWholeCharactersAtTheLimit)
{
    const QString smile = QStringLiteral("\U0001F600");
    const struct {
        QString given;
        QString nickname;
    } cases[] = {
        {QString(31, QLatin1Char('a')) + smile, QString(31, QLatin1Char('a'))},
        {QString(30, QLatin1Char('a')) + smile, QString(30, QLatin1Char('a')) + smile},
        {QStringLiteral(" ") + QString(30, QLatin1Char('a')) + smile, QString(30, QLatin1Char('a'))},
    };
    for (const auto& c : cases) {
        page.setNickname(c.given);
        EXPECT_EQ(page.nickname(), c.nickname) << c.given.toStdString();
    }

    QSignalSpy changes(&page, &NetplaySettingsPage::nicknameChanged);
    enterNickname(QString(31, QLatin1Char('b')) + smile);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first().first().toString(), QString(31, QLatin1Char('b')));
    EXPECT_EQ(nickname->text(), QString(31, QLatin1Char('b'))) << "the field shows what is reported";
}

} // namespace
