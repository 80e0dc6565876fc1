#pragma once

#include "debug/debug_capture_types.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QSet>

#include <functional>

// One row of the watch table: the watch, its latest value and its history.
struct DebugWatchRow {
    DebugWatchEntry entry;
    QByteArray value;
    QByteArray previous;
    // The domain found at the last refresh (console left out); all zero
    // when it was missing.
    InspectDomainDescriptor domain;
    quint64 changes = 0;
    qint64 highlightDeadline = 0;
    bool valueBigEndian = false;
    bool highlighted = false;
};

// The watch window's table: the user's rows, then the scripts' rows. It
// tracks each value's changes against its clock; a changed value stays
// highlighted for 1000 ms, switched off by the first refresh after that.
// Only the cells whose look changed are reported to the view.
class DebugWatchModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // Milliseconds on a monotonic clock; the default is an elapsed timer
    // started with the model.
    using Clock = std::function<qint64()>;

    explicit DebugWatchModel(QObject* parent = nullptr, Clock clock = {});

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    int userRowCount() const { return userRows; }
    bool isUserRow(int row) const { return row >= 0 && row < userRows; }
    const DebugWatchRow& rowAt(int row) const { return rows.at(row); }
    QList<DebugWatchEntry> userEntries() const;
    QList<DebugWatchEntry> scriptEntries() const;
    // Every id of every row.
    QSet<quint32> usedIds() const;

    // The user rows become exactly these (ids assigned), without values;
    // the script rows go.
    void resetUserRows(const QList<DebugWatchEntry>& entries);
    // Replaces the script rows; their ids are made unique after the user rows.
    void setScriptRows(QList<DebugWatchEntry> entries);
    // A new last user row (before the script rows); its row number.
    int appendUserRow(const DebugWatchEntry& entry);
    void removeUserRow(int row);
    // The watch of a user row changes; with keepHistory its value and
    // history stay, else they start over.
    void replaceEntry(int row, const DebugWatchEntry& entry, bool keepHistory);

    // Matches the values to the rows by id and tracks their changes; reset
    // starts every history over.
    void updateValues(const QList<DebugDomainEntry>& domains, const QList<DebugWatchValue>& values, bool reset);
    // Forgets previous values, change counts and highlights.
    void resetHistories();

private:
    QString valueText(const DebugWatchRow& row, const QByteArray& bytes) const;
    QVariant displayData(const DebugWatchRow& row, int column, bool script) const;
    QVariant toolTipData(const DebugWatchRow& row, int column, bool script) const;
    // The cells of a row whose look a refresh changed.
    enum class Repaint { None, Address, AddressAndValue, Value };
    Repaint refreshRow(DebugWatchRow& row, const DebugDomainEntry* domain, const DebugWatchValue* value, bool reset,
                   qint64 now);

    QList<DebugWatchRow> rows;
    int userRows = 0;
    QElapsedTimer elapsed;
    Clock clock;
};
