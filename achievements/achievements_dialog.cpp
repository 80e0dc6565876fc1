/*
 * Shows the achievements of one game in a sortable table and fetches their badges on demand. Each
 * state goes to the model and the labels and then schedules a badge pass, as do scrolling, sorting
 * and resizing. The pass emits badgeRequested for visible rows whose image is neither present nor
 * pending, and setBadge takes the answer into the model. The set of pending URLs links the two
 * sides and is dropped when the game changes.
 */
#include "achievements/achievements_dialog.h"

#include "achievements/achievement_model.h"
#include "app/text_lookup.h"
#include "ui/symbol_delegate.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A new request finding more than this many URLs pending starts a fresh set, so the set holds at
// most 256.
constexpr qsizetype kPendingBadgeLimit = 255;

} // namespace

AchievementsDialog::AchievementsDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("achievementsDialog"));
    setWindowTitle(translateText(QStringLiteral("Достижения — Vimo Corvisio")));
    setMinimumSize(780, 460);
    resize(1120, 670);
    setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);
    m_accountLabel = new QLabel(this);
    m_accountLabel->setObjectName(QStringLiteral("achievementsAccount"));
    m_gameLabel = new QLabel(this);
    m_gameLabel->setObjectName(QStringLiteral("achievementsGame"));
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("achievementsStatus"));
    m_statusLabel->setWordWrap(true);
    // User names, game titles and status texts come from outside the dialog; plain text keeps
    // markup in them from being rendered.
    for (QLabel* label : {m_accountLabel, m_gameLabel, m_statusLabel})
        label->setTextFormat(Qt::PlainText);

    m_model = new AchievementModel(this);
    m_proxy = new AchievementSortProxy(this);
    m_proxy->setSourceModel(m_model);
    m_proxy->setSortRole(Qt::UserRole);
    // Changed data does not move rows by itself; the order changes when a sort is requested.
    m_proxy->setDynamicSortFilter(false);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("achievementsTable"));
    m_table->setModel(m_proxy);
    m_table->setItemDelegate(new UiSymbol::Delegate(m_table));
    m_table->setSortingEnabled(true);
    m_table->setAlternatingRowColors(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(true);
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    // Column 1 takes the width the others leave, while those stay adjustable by the user.
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(68);
    const std::pair<int, int> widths[] = {{0, 60}, {2, 54}, {3, 80}, {4, 80}, {5, 84}, {6, 74}, {7, 110}};
    // Never narrower than the header's label and sort arrow: longer
    // translations would be cut.
    for (const auto& [column, width] : widths)
        m_table->setColumnWidth(column, std::max(width, header->sectionSizeHint(column)));
    // A taller viewport shows more rows without moving the scroll bar, so its resize events are
    // watched too.
    m_table->viewport()->installEventFilter(this);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(translateText(QStringLiteral("Закрыть")));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    layout->addWidget(m_accountLabel);
    layout->addWidget(m_gameLabel);
    layout->addWidget(m_statusLabel);
    layout->addWidget(m_table, 1);
    layout->addWidget(buttons);

    connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scheduleBadgeRequests(); });
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this] { scheduleBadgeRequests(); });
    // Column -1 restores the model's own order and hides the sort arrow, since enabling sorting
    // above has already sorted the table.
    m_table->sortByColumn(-1, Qt::AscendingOrder);
}

void AchievementsDialog::setState(const AchievementsState& state)
{
    // Late answers for the previous game's badges are then ignored by setBadge, and the new game
    // may ask for the same URL again.
    if (state.gameId != m_currentGameId) {
        m_pendingBadges.reset();
        m_currentGameId = state.gameId;
    }
    m_model->setState(state);
    if (state.loggedIn) {
        m_accountLabel->setText(QStringLiteral("RetroAchievements: %1%2")
                                    .arg(state.userName, state.hardcore ? QStringLiteral(" · Hardcore")
                                                                        : QStringLiteral(" · Softcore")));
    } else {
        m_accountLabel->setText(translateText(QStringLiteral("Войдите в RetroAchievements в настройках.")));
    }
    if (state.gameId != 0) {
        m_gameLabel->setText(translateText(QStringLiteral("%1 · открыто %2 из %3 · %4 очков"))
                                 .arg(state.gameTitle)
                                 .arg(state.unlockedCount)
                                 .arg(state.achievementCount)
                                 .arg(state.unlockedPoints));
    } else {
        m_gameLabel->setText(translateText(QStringLiteral("Игра с достижениями не загружена.")));
    }
    m_statusLabel->setText(state.statusMessage);
    scheduleBadgeRequests();
}

void AchievementsDialog::setBadge(const QString& url, const QImage& image)
{
    // An image is taken once per request: one that was not asked for, or comes a second time, is
    // dropped. A null image leaves its URL pending, so the badge is not requested again until the
    // set is reset.
    if (image.isNull() || !m_pendingBadges || !m_pendingBadges->remove(url))
        return;
    m_model->setBadge(url, image);
}

void AchievementsDialog::clearBadges()
{
    // Nothing in the dialog sets this back, so badge requests stay off for the rest of its life.
    m_badgesCleared = true;
    m_pendingBadges.reset();
    m_model->clearBadges();
}

bool AchievementsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        scheduleBadgeRequests();
    return QDialog::eventFilter(watched, event);
}

void AchievementsDialog::scheduleBadgeRequests()
{
    if (m_badgePassScheduled)
        return;
    m_badgePassScheduled = true;
    // A zero timer runs the pass from the event loop, after the current change is done, so a burst
    // of scroll and state signals costs one pass. With this as context, the call is dropped if the
    // dialog is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_badgePassScheduled = false;
        requestVisibleBadges();
    });
}

void AchievementsDialog::requestVisibleBadges()
{
    if (m_badgesCleared || !isVisible())
        return;
    const int rows = m_proxy->rowCount();
    if (rows == 0)
        return;
    const int first = std::max(0, m_table->rowAt(0));
    int last = m_table->rowAt(m_table->viewport()->height() - 1);
    // rowAt gives -1 below the last row. Three rows of 68 pixels end at 204, so in a viewport 400
    // pixels high rowAt(399) is -1 and the last row becomes 2.
    if (last < 0)
        last = rows - 1;
    last = std::min(last, rows - 1);
    for (int row = first; row <= last; ++row) {
        // The table's rows are in sorted order, the model's in source order, hence the mapping.
        const QString url = m_model->badgeUrlOf(m_proxy->mapToSource(m_proxy->index(row, 0)).row());
        if (url.isEmpty() || m_model->hasBadge(url) || (m_pendingBadges && m_pendingBadges->contains(url)))
            continue;
        // With 256 URLs pending, the next one empties the set and becomes its single entry.
        // Answers to the forgotten requests are ignored, and their rows can ask again.
        if (!m_pendingBadges || m_pendingBadges->size() > kPendingBadgeLimit)
            m_pendingBadges.emplace();
        // Entered before the signal, so a slot that answers at once through setBadge finds the URL
        // pending.
        m_pendingBadges->insert(url);
        emit badgeRequested(url);
    }
}
