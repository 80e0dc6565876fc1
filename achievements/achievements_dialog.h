#pragma once

#include "achievements/achievements_types.h"

#include <QDialog>
#include <QSet>

#include <optional>

class AchievementModel;
class AchievementSortProxy;
class QLabel;
class QTableView;

// The achievements of the loaded game as the client last described them:
// account and game lines, a status line and a sortable table that follows
// every state. Only the rows on screen ask for their badges, each URL once
// while it is pending.
class AchievementsDialog : public QDialog {
    Q_OBJECT

public:
    explicit AchievementsDialog(QWidget* parent = nullptr);

    const AchievementModel& model() const { return *m_model; }
    QTableView* table() const { return m_table; }

public slots:
    void setState(const AchievementsState& state);
    void setBadge(const QString& url, const QImage& image);
    // The cache was cleared: no badges are shown or asked for any more.
    void clearBadges();

signals:
    void badgeRequested(const QString& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleBadgeRequests();
    void requestVisibleBadges();

    AchievementModel* m_model = nullptr;
    AchievementSortProxy* m_proxy = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_accountLabel = nullptr;
    QLabel* m_gameLabel = nullptr;
    QLabel* m_statusLabel = nullptr;
    std::optional<QSet<QString>> m_pendingBadges;
    quint32 m_currentGameId = 0;
    bool m_badgePassScheduled = false;
    bool m_badgesCleared = false;
};
