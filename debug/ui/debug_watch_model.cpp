/*
 * Shows watches as a three-column table and tracks how their values change. User rows come first
 * and script rows follow, with userRows as the border, so a row's position alone tells which kind
 * it is. Each updateValues() call matches domains and values to the rows, lets refreshRow() update
 * the value, history and highlight, and announces only the cells that differ. The rows keep raw
 * bytes, and data() formats them on demand. Ids must be unique across the rows, because values are
 * matched by them.
 */
#include "debug/ui/debug_watch_model.h"

#include "app/text_lookup.h"
#include "debug/ui/debug_watch_format.h"
#include "debug/ui/debug_watch_ids.h"
#include "debug/ui/debug_widgets.h"

#include <QColor>
#include <QFont>
#include <QHash>

#include <cstring>
#include <limits>

namespace {

constexpr int kColumns = 3;
constexpr int kValueColumn = 2;
constexpr int kAddressColumn = 1;
// How long a changed value stays highlighted, in the milliseconds the clock returns.
constexpr qint64 kHighlightMs = 1000;

// Compares the whole name array, including bytes after a NUL. A difference in any of these fields
// makes refreshRow() restart the row's history.
bool sameDomain(const InspectDomainDescriptor& a, const InspectDomainDescriptor& b)
{
    return a.id == b.id && a.size == b.size && a.base == b.base && std::memcmp(a.name, b.name, sizeof a.name) == 0;
}

// Forgets the changes but leaves the current value, which then serves as the starting point for
// the next comparison.
void clearHistory(DebugWatchRow& row)
{
    row.previous.clear();
    row.changes = 0;
    row.highlightDeadline = 0;
    row.highlighted = false;
}

// The row has no value yet, so the first one it receives is not counted as a change.
DebugWatchRow rowOf(const DebugWatchEntry& entry)
{
    DebugWatchRow row;
    row.entry = entry;
    return row;
}

} // namespace

DebugWatchModel::DebugWatchModel(QObject* parent, Clock clock)
    : QAbstractTableModel(parent)
    , clock(std::move(clock))
{
    elapsed.start();
    // The parameter hides the member and has been moved from, hence this->. The fallback measures
    // from the construction of the model.
    if (!this->clock)
        this->clock = [this] { return elapsed.elapsed(); };
}

int DebugWatchModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows.size());
}

int DebugWatchModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

// Highlighting rests on the stored flag, not on the clock, so it goes out at the first
// updateValues() call at or after the deadline rather than by itself.
QVariant DebugWatchModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows.size() || index.column() >= kColumns)
        return QVariant();
    const DebugWatchRow& row = rows.at(index.row());
    const bool script = !isUserRow(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return displayData(row, index.column(), script);
    case Qt::ToolTipRole:
        return toolTipData(row, index.column(), script);
    case Qt::BackgroundRole:
        if (index.column() == kValueColumn && row.highlighted)
            return QColor(233, 190, 80);
        return QVariant();
    case Qt::ForegroundRole:
        if (index.column() == kValueColumn && row.highlighted)
            return QColor(Qt::black);
        return QVariant();
    case Qt::FontRole:
        if (index.column() == kValueColumn && row.highlighted) {
            QFont font;
            font.setWeight(QFont::Bold);
            return font;
        }
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant DebugWatchModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return translateText(QStringLiteral("Имя"));
    case 1:
        return translateText(QStringLiteral("Адрес"));
    case 2:
        return translateText(QStringLiteral("Значение"));
    default:
        return QVariant();
    }
}

QString DebugWatchModel::valueText(const DebugWatchRow& row, const QByteArray& bytes) const
{
    return formatWatchValue(bytes, row.valueBigEndian, row.entry.format, row.entry.order);
}

QVariant DebugWatchModel::displayData(const DebugWatchRow& row, int column, bool script) const
{
    switch (column) {
    case 0:
        return script ? translateText(QStringLiteral("%1 (Lua)")).arg(row.entry.name) : row.entry.name;
    case 1:
        // Domain id 0 marks a row whose domain was not found; without a base only the offset can
        // be shown.
        return row.domain.id != 0 ? formatWatchAddress(row.domain.base, row.entry.offset)
                                  : formatWatchOffset(row.entry.offset);
    default:
        return valueText(row, row.value);
    }
}

QVariant DebugWatchModel::toolTipData(const DebugWatchRow& row, int column, bool script) const
{
    if (column == 0)
        return displayData(row, column, script);
    if (column == 1) {
        const QString console = consoleName(row.entry.instance);
        const QString domain = row.domain.id != 0
            ? translateText(watchDomainName(row.domain))
            : translateText(QStringLiteral("Область %1 (недоступна)")).arg(row.entry.domain);
        // The arguments are filled in by one call, so a "%1" inside a domain name stays plain
        // text.
        return QStringLiteral("%1 \u00B7 %2\n%3: %4")
            .arg(console, domain, translateText(QStringLiteral("Смещение (hex)")),
                 QStringLiteral("0x") + QString::number(row.entry.offset, 16).toUpper());
    }
    const QString value = valueText(row, row.value);
    if (row.changes == 0)
        return value;
    // The previous bytes are shown in the current byte order; this holds because a change of the
    // domain's order clears the history.
    return QStringLiteral("%1: %2\n%3: %4\n%5: %6")
        .arg(translateText(QStringLiteral("Значение")), value, translateText(QStringLiteral("Предыдущее")),
             valueText(row, row.previous), translateText(QStringLiteral("Изменения")),
             QString::number(row.changes));
}

QList<DebugWatchEntry> DebugWatchModel::userEntries() const
{
    QList<DebugWatchEntry> entries;
    entries.reserve(userRows);
    for (int i = 0; i < userRows; ++i)
        entries.append(rows.at(i).entry);
    return entries;
}

QList<DebugWatchEntry> DebugWatchModel::scriptEntries() const
{
    QList<DebugWatchEntry> entries;
    entries.reserve(rows.size() - userRows);
    for (qsizetype i = userRows; i < rows.size(); ++i)
        entries.append(rows.at(i).entry);
    return entries;
}

QSet<quint32> DebugWatchModel::usedIds() const
{
    QSet<quint32> ids;
    ids.reserve(rows.size());
    for (const DebugWatchRow& row : rows)
        ids.insert(row.entry.id);
    return ids;
}

// Replaces the whole table, so script rows go as well and must be set again with setScriptRows().
// Ids are taken as they come.
void DebugWatchModel::resetUserRows(const QList<DebugWatchEntry>& entries)
{
    beginResetModel();
    rows.clear();
    rows.reserve(entries.size());
    for (const DebugWatchEntry& entry : entries)
        rows.append(rowOf(entry));
    userRows = int(entries.size());
    endResetModel();
}

// Swaps only the rows after the border, so user rows keep their values and histories. The new
// script rows start without either.
void DebugWatchModel::setScriptRows(QList<DebugWatchEntry> entries)
{
    // beginRemoveRows() needs a range that is not empty, as does beginInsertRows() below.
    if (rows.size() > userRows) {
        beginRemoveRows(QModelIndex(), userRows, int(rows.size()) - 1);
        rows.resize(userRows);
        endRemoveRows();
    }
    QSet<quint32> used;
    for (const DebugWatchRow& row : rows)
        used.insert(row.entry.id);
    // Runs after the old script rows are gone, so only user ids are reserved and a script may use
    // its former ids again.
    assignScriptWatchIds(entries, used);
    if (entries.isEmpty())
        return;
    beginInsertRows(QModelIndex(), userRows, userRows + int(entries.size()) - 1);
    for (const DebugWatchEntry& entry : entries)
        rows.append(rowOf(entry));
    endInsertRows();
}

int DebugWatchModel::appendUserRow(const DebugWatchEntry& entry)
{
    // The new user row goes to the border, in front of the script rows, which move down by one.
    const int row = userRows;
    beginInsertRows(QModelIndex(), row, row);
    rows.insert(row, rowOf(entry));
    ++userRows;
    endInsertRows();
    return row;
}

void DebugWatchModel::removeUserRow(int row)
{
    if (!isUserRow(row))
        return;
    beginRemoveRows(QModelIndex(), row, row);
    rows.removeAt(row);
    --userRows;
    endRemoveRows();
}

void DebugWatchModel::replaceEntry(int row, const DebugWatchEntry& entry, bool keepHistory)
{
    if (!isUserRow(row))
        return;
    DebugWatchRow& target = rows[row];
    // Keeping the row lets the stored bytes appear in a new format at once. Replacing it drops
    // value, domain and history, and the value shows as a dash until the next update.
    if (keepHistory)
        target.entry = entry;
    else
        target = rowOf(entry);
    emit dataChanged(index(row, 0), index(row, kColumns - 1));
}

void DebugWatchModel::updateValues(const QList<DebugDomainEntry>& domains, const QList<DebugWatchValue>& values,
                                   bool reset)
{
    const qint64 now = clock();
    // Holds pointers into values and lives only for this call. If a watch id occurs twice the
    // later value wins; a row without one gets null.
    QHash<quint32, const DebugWatchValue*> byId;
    byId.reserve(values.size());
    for (const DebugWatchValue& value : values)
        byId.insert(value.watchId, &value);
    for (int i = 0; i < rows.size(); ++i) {
        DebugWatchRow& row = rows[i];
        const DebugDomainEntry* domain = findWatchDomain(domains, row.entry.instance, row.entry.domain);
        switch (refreshRow(row, domain, byId.value(row.entry.id, nullptr), reset, now)) {
        case Repaint::None:
            break;
        case Repaint::Address:
            emit dataChanged(index(i, kAddressColumn), index(i, kAddressColumn));
            break;
        case Repaint::AddressAndValue:
            // The address and value columns are neighbours, so one range covers both.
            emit dataChanged(index(i, kAddressColumn), index(i, kValueColumn));
            break;
        case Repaint::Value:
            emit dataChanged(index(i, kValueColumn), index(i, kValueColumn));
            break;
        }
    }
}

// Updates one row and tells which cells to repaint. Values 05, 05, 07 leave one change with 05 as
// the previous value, highlighted from the third update on.
DebugWatchModel::Repaint DebugWatchModel::refreshRow(DebugWatchRow& row, const DebugDomainEntry* domain, const DebugWatchValue* value,
                                bool reset, qint64 now)
{
    const quint64 width = row.entry.width;
    // The byte count must match the width exactly, so a value captured before the width was edited
    // is not shown. The end is summed in 64 bits to avoid wrapping.
    const bool valid = domain && value && quint64(value->bytes.size()) == width
        && quint64(row.entry.offset) + width <= domain->domain.size;
    const InspectDomainDescriptor found = domain ? domain->domain : InspectDomainDescriptor {};
    const bool domainChanged = !sameDomain(row.domain, found);
    // Stored even when the value is unusable, so the address column still follows the domain.
    row.domain = found;

    const QByteArray before = row.value;
    const bool orderBefore = row.valueBigEndian;
    const bool highlightBefore = row.highlighted;
    const bool hadChanges = row.changes > 0;
    bool historyCleared = false;
    const auto resetHistory = [&] {
        historyCleared = true;
        clearHistory(row);
    };

    // Clearing the value also means that the next valid one starts afresh instead of counting as a
    // change.
    if (!valid) {
        resetHistory();
        row.value.clear();
    } else {
        // After any of these the old bytes are no longer comparable, so a difference says nothing
        // about the memory having changed.
        const bool restart = reset || domainChanged || value->bigEndian != row.valueBigEndian;
        if (value->bytes == before) {
            // Unchanged bytes only let the highlight run out: a change at 5000 sets the deadline
            // 6000, so the row is still lit at 5999 and not at 6000.
            if (restart)
                resetHistory();
            else
                row.highlighted = now < row.highlightDeadline;
        } else if (!before.isEmpty() && !restart) {
            row.previous = before;
            // Stops at the maximum rather than wrapping to 0, which the tooltip and
            // resetHistories() read as no changes.
            if (row.changes < std::numeric_limits<quint64>::max())
                ++row.changes;
            row.highlighted = true;
            row.highlightDeadline = now + kHighlightMs;
        } else if (restart) {
            resetHistory();
        } else {
            // Reached for the first value after none; the deadline is 0 by then, so nothing lights
            // up.
            row.highlighted = now < row.highlightDeadline;
        }
        row.valueBigEndian = value->bigEndian;
        row.value = value->bytes;
    }

    const bool valueChanged = row.value != before || row.valueBigEndian != orderBefore;
    // Cleared changes count as well, since the tooltip loses its previous value even when the
    // shown text stays the same.
    if (valueChanged || (historyCleared && hadChanges) || row.highlighted != highlightBefore)
        return domainChanged ? Repaint::AddressAndValue : Repaint::Value;
    return domainChanged ? Repaint::Address : Repaint::None;
}

void DebugWatchModel::resetHistories()
{
    for (int i = 0; i < rows.size(); ++i) {
        DebugWatchRow& row = rows[i];
        // A highlight is only set together with a change, so a row without changes has nothing to
        // clear or repaint.
        if (row.changes == 0)
            continue;
        clearHistory(row);
        emit dataChanged(index(i, kValueColumn), index(i, kValueColumn));
    }
}
