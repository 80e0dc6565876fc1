/*
 * Turns the achievements state into an eight-column table and supplies its sort order. setState
 * compares the new state with the old one and reports either the changed rows or a full reset;
 * badge images arrive separately through setBadge, keyed by URL, and data looks them up when a
 * cell is painted. Each column also gives a raw value under UserRole, which the sort proxy
 * compares in place of the displayed text. Column numbers are therefore shared by the headers,
 * data and lessThan and must change together.
 */
#include "achievements/achievement_model.h"

#include "app/text_lookup.h"
#include "ui/symbol_delegate.h"

#include <QStringList>
#include <QTextDocument>

#include <cmath>

namespace {

constexpr int kTickGlyph = 4;
constexpr int kDashGlyph = 5;

// Decides whether setState announces a row. A displayed field missing from this list could change
// without its row being repainted.
bool sameRow(const AchievementEntry& a, const AchievementEntry& b)
{
    return a.id == b.id && a.points == b.points && a.title == b.title && a.description == b.description
        && a.badgeUrl == b.badgeUrl && a.lockedBadgeUrl == b.lockedBadgeUrl && a.rarity == b.rarity
        && a.rarityHardcore == b.rarityHardcore && a.unlockedSoftcore == b.unlockedSoftcore
        && a.unlockedHardcore == b.unlockedHardcore && a.unsupported == b.unsupported && a.type == b.type;
}

const QStringList& headerLabels()
{
    // Built and translated once, at the first call. The order is the column order of data(), and
    // there must be kColumnCount labels because headerData indexes the list directly.
    static const QStringList labels {translateText(QStringLiteral("Значок")),
                                     translateText(QStringLiteral("Достижение")),
                                     translateText(QStringLiteral("Очки")),
                                     QStringLiteral("Softcore"),
                                     QStringLiteral("Hardcore"),
                                     translateText(QStringLiteral("Открыли %")),
                                     QStringLiteral("Hard %"),
                                     translateText(QStringLiteral("Тип"))};
    return labels;
}

QString percent(double value)
{
    // Fixed notation with two decimals: 12.5 becomes "12.50%".
    return QStringLiteral("%1%").arg(value, 0, 'f', 2);
}

} // namespace

QString achievementTypeText(const AchievementEntry& entry)
{
    // Being unsupported outranks the type, so such an entry never shows its type. The result is
    // also the sort key of the last column.
    if (entry.unsupported)
        return translateText(QStringLiteral("Недоступно"));
    switch (entry.type) {
    case 1:
        return translateText(QStringLiteral("Пропускаемое"));
    case 2:
        return translateText(QStringLiteral("Прогресс"));
    case 3:
        return translateText(QStringLiteral("Победа"));
    default:
        return QStringLiteral("—");
    }
}

QString shownBadgeUrl(const AchievementEntry& entry)
{
    // An unlock in either mode is enough for the unlocked picture.
    if (entry.unlockedSoftcore || entry.unlockedHardcore || entry.lockedBadgeUrl.isEmpty())
        return entry.badgeUrl;
    return entry.lockedBadgeUrl;
}

AchievementModel::AchievementModel(QObject* parent)
    : QAbstractTableModel(parent)
    , m_badgeCache(kBadgeCacheCost)
{
}

void AchievementModel::setState(const AchievementsState& state)
{
    // In place needs the same ids at the same positions; two swapped achievements already cause a
    // reset. The ids are compared only after the sizes match, which keeps the indexing in range.
    bool inPlace = state.gameId == m_state.gameId && state.achievements.size() == m_state.achievements.size();
    for (qsizetype i = 0; inPlace && i < state.achievements.size(); ++i)
        inPlace = state.achievements[i].id == m_state.achievements[i].id;
    if (!inPlace) {
        beginResetModel();
        // After a reset within the same game the badges remain valid, as they are keyed by URL and
        // not by row.
        if (state.gameId != m_state.gameId)
            m_badgeCache.clear();
        m_state = state;
        endResetModel();
        return;
    }
    // Differences are collected while the old state is still there, and the signals go out after
    // the assignment so that views read the new values.
    QList<int> changed;
    for (qsizetype i = 0; i < state.achievements.size(); ++i) {
        if (!sameRow(state.achievements[i], m_state.achievements[i]))
            changed.append(int(i));
    }
    m_state = state;
    const QList<int> roles {Qt::DisplayRole, Qt::DecorationRole, Qt::ToolTipRole, Qt::UserRole,
                            UiSymbol::SymbolRole, Qt::AccessibleTextRole};
    for (int row : changed)
        emit dataChanged(index(row, 0), index(row, kColumnCount - 1), roles);
}

void AchievementModel::setBadge(const QString& url, const QImage& image)
{
    if (image.isNull())
        return;
    // Scaled to fit 48 × 48 with its proportions kept, small images upwards too: 96 × 64 becomes
    // 48 × 32 and costs 48 · 32 · 4 = 6144 bytes. A full square costs 9216, so the cache holds 910
    // of them.
    const QPixmap pixmap
        = QPixmap::fromImage(image).scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_badgeCache.insert(url, new QPixmap(pixmap), qint64(pixmap.width()) * pixmap.height() * 4);
    // Several rows may share one URL, so the search does not stop at the first match.
    for (int row = 0; row < rowCount(); ++row) {
        if (badgeUrlOf(row) == url)
            emit dataChanged(index(row, 0), index(row, 0), {Qt::DecorationRole});
    }
}

void AchievementModel::clearBadges()
{
    m_badgeCache.clear();
    // Without rows there is no valid index to announce.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

QString AchievementModel::badgeUrlOf(int row) const
{
    if (row < 0 || row >= m_state.achievements.size())
        return QString();
    return shownBadgeUrl(m_state.achievements[row]);
}

int AchievementModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_state.achievements.size());
}

int AchievementModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant AchievementModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_state.achievements.size() || index.column() >= kColumnCount)
        return QVariant();
    const AchievementEntry& entry = m_state.achievements[index.row()];
    const int column = index.column();
    // Server text, shown as it is: a tool tip would take markup as rich text.
    if (role == Qt::ToolTipRole)
        return Qt::convertFromPlainText(entry.title + QLatin1Char('\n') + entry.description);
    if (role == Qt::TextAlignmentRole)
        return column == 1 ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
    // Meaningful only for columns 3 and 4, softcore and hardcore.
    const bool unlocked = column == 3 ? entry.unlockedSoftcore : entry.unlockedHardcore;
    switch (column) {
    case 0:
        // The badge column has no text to compare, so it sorts by id.
        if (role == Qt::UserRole)
            return entry.id;
        if (role == Qt::DecorationRole) {
            const QString url = shownBadgeUrl(entry);
            // A badge not loaded yet, or dropped from the cache, leaves the cell empty until
            // setBadge announces it.
            if (const QPixmap* pixmap = url.isEmpty() ? nullptr : m_badgeCache.object(url))
                return *pixmap;
        }
        return QVariant();
    case 1:
        if (role == Qt::DisplayRole)
            return entry.title + QLatin1Char('\n') + entry.description;
        if (role == Qt::UserRole)
            return entry.title;
        return QVariant();
    case 2:
        if (role == Qt::DisplayRole || role == Qt::UserRole)
            return entry.points;
        return QVariant();
    case 3:
    case 4:
        // The sort key is a number, which puts locked entries before unlocked ones in ascending
        // order.
        if (role == Qt::UserRole)
            return unlocked ? 1 : 0;
        if (role == UiSymbol::SymbolRole)
            return unlocked ? kTickGlyph : kDashGlyph;
        if (role == Qt::AccessibleTextRole)
            return translateText(unlocked ? QStringLiteral("Да") : QStringLiteral("Нет"));
        return QVariant();
    case 5:
    case 6: {
        const double rarity = column == 5 ? entry.rarity : entry.rarityHardcore;
        if (role == Qt::DisplayRole)
            return percent(rarity);
        // The unrounded value, so two rarities that both display as "1.23%" can still be told
        // apart when sorting.
        if (role == Qt::UserRole)
            return rarity;
        return QVariant();
    }
    default:
        if (role == Qt::DisplayRole || role == Qt::UserRole)
            return achievementTypeText(entry);
        return QVariant();
    }
}

QVariant AchievementModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount)
        return QVariant();
    return headerLabels().at(section);
}

bool AchievementSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QVariant a = sourceModel()->data(left, Qt::UserRole);
    const QVariant b = sourceModel()->data(right, Qt::UserRole);
    const int column = left.column();
    // Title and type are the text keys; the other columns convert to double.
    if (column == 1 || column == 7) {
        const int order = QString::localeAwareCompare(a.toString(), b.toString());
        if (order != 0)
            return order < 0;
    } else {
        const double x = a.toDouble();
        const double y = b.toDouble();
        if (x != y)
            return !std::isnan(x) && !std::isnan(y) && x < y;
    }
    // Equal keys fall back to the source row, giving a definite order: with 5 points each, row 2
    // is less than row 7.
    return left.row() < right.row();
}
