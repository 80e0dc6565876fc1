/*
 * Shows the player's nickname and the list of permanent bans, and reports the user's edits through
 * signals. Text from the field passes through nickname(), which cleans it before
 * finishNicknameEdit writes it back and announces it. Each ban row carries its full fingerprint as
 * item data; that key restores the current row when the list is rebuilt and names the ban to lift.
 * Filling the page from outside runs with the widgets' signals blocked, so it is not mistaken for
 * user input.
 */
#include "ui/netplay_settings_page.h"

#include "app/text_lookup.h"
#include "netplay/peer_nickname.h"
#include "app/plain_tool_tip.h"

#include <QFont>
#include <QFormLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

constexpr qsizetype kShortFingerprint = 12;

// The field's length limit cuts typed or pasted text by UTF-16 units and
// can leave half of a surrogate pair behind; such halves are dropped.
QString withoutHalfPairs(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        // A complete pair is copied whole, and the extra increment steps over its low half. A lone
        // half matches neither branch and disappears: "a" followed by a single high half becomes
        // "a".
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            kept += unit;
            kept += text.at(++i);
        } else if (!unit.isSurrogate()) {
            kept += unit;
        }
    }
    return kept;
}

// With a nickname, a long fingerprint is cut to 12 characters: "Ann" and "0123456789abcdef" give
// "Ann — 0123456789ab…". Without one, the fingerprint is the row's only identification and stays
// whole.
QString banText(const QString& nickname, const QString& fingerprint)
{
    if (nickname.isEmpty())
        return fingerprint;
    const QString shown = fingerprint.size() <= kShortFingerprint
                              ? fingerprint
                              : fingerprint.left(kShortFingerprint) + QStringLiteral("…");
    return nickname + QStringLiteral(" — ") + shown;
}

QLabel* headingLabel(QWidget* parent)
{
    auto* heading = new QLabel(translateText(QStringLiteral("Сетевая игра")), parent);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() + 3);
    font.setWeight(QFont::Bold);
    heading->setFont(font);
    return heading;
}

} // namespace

NetplaySettingsPage::NetplaySettingsPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("netplaySettingsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(14);
    layout->addWidget(headingLabel(this));
    auto* description = new QLabel(translateText(QStringLiteral(
                                       "Подключения напрямую по адресу и порту. Никнейм и постоянные запреты "
                                       "сохраняются на этом компьютере.")),
                                   this);
    description->setWordWrap(true);
    layout->addWidget(description);

    auto* form = new QFormLayout;
    nicknameEdit = new QLineEdit(this);
    nicknameEdit->setObjectName(QStringLiteral("netplayNickname"));
    nicknameEdit->setMaxLength(PeerNickname::maxOwnLength);
    form->addRow(translateText(QStringLiteral("Никнейм:")), nicknameEdit);
    layout->addLayout(form);

    layout->addWidget(new QLabel(translateText(QStringLiteral("Постоянно заблокированные участники:")), this));
    banList = new QListWidget(this);
    banList->setObjectName(QStringLiteral("netplayPermanentBans"));
    layout->addWidget(banList, 1);
    unbanButton = new QPushButton(translateText(QStringLiteral("Снять запрет")), this);
    unbanButton->setObjectName(QStringLiteral("netplayUnban"));
    unbanButton->setEnabled(false);
    layout->addWidget(unbanButton);

    // editingFinished comes on Return or loss of focus, so half-typed names are not announced.
    connect(nicknameEdit, &QLineEdit::editingFinished, this, &NetplaySettingsPage::finishNicknameEdit);
    // Selection and current item can change separately in a list widget, so both signals update
    // the button.
    connect(banList, &QListWidget::itemSelectionChanged, this, &NetplaySettingsPage::followCurrentBan);
    connect(banList, &QListWidget::currentItemChanged, this, &NetplaySettingsPage::followCurrentBan);
    connect(unbanButton, &QPushButton::clicked, this, &NetplaySettingsPage::requestUnban);
}

void NetplaySettingsPage::setNickname(const QString& nickname)
{
    // Setting equal text again would still move the cursor to the end of the field.
    if (nicknameEdit->text() == nickname)
        return;
    const QSignalBlocker blocker(nicknameEdit);
    nicknameEdit->setText(nickname);
}

QString NetplaySettingsPage::nickname() const
{
    return PeerNickname::ownNickname(withoutHalfPairs(nicknameEdit->text()));
}

// The cleaned name replaces what was typed, so the field shows exactly what is announced. An empty
// result is written back too, but no signal follows it.
void NetplaySettingsPage::finishNicknameEdit()
{
    const QString finished = nickname();
    setNickname(finished);
    if (!finished.isEmpty())
        emit nicknameChanged(finished);
}

void NetplaySettingsPage::setBans(const QJsonArray& bans)
{
    // The fingerprint is copied out before clear(), which deletes the items and leaves currentItem
    // dangling.
    const QListWidgetItem* currentItem = banList->currentItem();
    const QString current = currentItem ? currentItem->data(Qt::UserRole).toString() : QString();
    {
        // The blocker keeps clearing and refilling from firing followCurrentBan for each step. It
        // also hides the final state from the button, hence the explicit call after this scope.
        const QSignalBlocker blocker(banList);
        banList->clear();
        for (const QJsonValue& entry : bans) {
            if (entry.isObject())
                addBan(entry.toObject(), current);
        }
    }
    followCurrentBan();
}

void NetplaySettingsPage::addBan(const QJsonObject& ban, const QString& current)
{
    const QString fingerprint = ban.value(QStringLiteral("fingerprint")).toString();
    // An entry without a fingerprint could not be named in unbanRequested, so it is skipped along
    // with the non-persistent ones. A missing "persistent" key reads as false.
    if (!ban.value(QStringLiteral("persistent")).toBool() || fingerprint.isEmpty())
        return;
    const QString nickname = ban.value(QStringLiteral("nickname")).toString().trimmed();
    // Passing the list as parent appends the item, so rows keep the order of the array.
    auto* item = new QListWidgetItem(banText(nickname, fingerprint), banList);
    item->setData(Qt::UserRole, fingerprint);
    // The row may show a shortened fingerprint; the tooltip gives it in full.
    item->setToolTip(plainToolTip(fingerprint));
    if (fingerprint == current)
        banList->setCurrentItem(item);
}

void NetplaySettingsPage::followCurrentBan()
{
    unbanButton->setEnabled(banList->currentItem() != nullptr);
}

void NetplaySettingsPage::requestUnban()
{
    // Sends the full fingerprint, not the row's text. The row stays until setBans is called with a
    // new list.
    if (const QListWidgetItem* item = banList->currentItem())
        emit unbanRequested(item->data(Qt::UserRole).toString());
}
