#pragma once

#include "achievements/achievements_types.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QPixmap>
#include <QSortFilterProxyModel>

// The rows of the achievements window: one per achievement of the state,
// eight columns, with badge pixmaps (at most 48 × 48) in an 8 MiB cache.
class AchievementModel : public QAbstractTableModel {
public:
    static constexpr int kColumnCount = 8;
    static constexpr qint64 kBadgeCacheCost = 8388608;

    explicit AchievementModel(QObject* parent = nullptr);

    // In place (changed rows only) while the game and the ids stay, else
    // a reset; another game drops the badges.
    void setState(const AchievementsState& state);
    void setBadge(const QString& url, const QImage& image);
    void clearBadges();
    const AchievementsState& state() const { return m_state; }
    // The badge URL of source row row; empty outside the list.
    QString badgeUrlOf(int row) const;
    bool hasBadge(const QString& url) const { return m_badgeCache.contains(url); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    AchievementsState m_state;
    mutable QCache<QString, QPixmap> m_badgeCache;
};

// Sorts by the UserRole keys: text columns by the locale, the others as
// numbers; ties keep the source order.
class AchievementSortProxy : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

// "Недоступно", "Пропускаемое", "Прогресс", "Победа" or an em dash.
QString achievementTypeText(const AchievementEntry& entry);
// The picture an entry shows: the unlocked badge once unlocked or when
// there is no locked one.
QString shownBadgeUrl(const AchievementEntry& entry);
