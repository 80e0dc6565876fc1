#pragma once

#include "debug/debug_trace_types.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>

// A processor's name as the trace shows it: the core's name through the
// text lookup, with the console ahead ("Консоль B · Main 68000") when asked.
QString traceCpuName(const TraceCpuRecord& target, bool withConsole);
// The name of a trace record's device; "—" for none or an unknown one.
QString traceDeviceName(quint32 device);

// What the table shows for one processor: its name and the hex digits of
// its addresses.
struct TraceCpuLabel {
    QString text;
    int addressDigits = 1;

    bool operator==(const TraceCpuLabel&) const = default;
};

// The event table of the trace window: the newest 256 rows of the last
// snapshot that changed anything visible, in seven columns, with the row of
// the 68000 exception stop highlighted. A snapshot whose ends, processor
// labels and identities match the shown ones leaves the model untouched,
// so that the view keeps its selection and scroll position.
class TraceTableModel : public QAbstractTableModel {
public:
    static constexpr int kMaxRows = 256;
    static constexpr int kColumns = 7;

    explicit TraceTableModel(QObject* parent = nullptr);
    ~TraceTableModel() override;

    // True when the model was reset, false when nothing visible changed.
    bool setSnapshot(const TraceSnapshot& snapshot);
    // The record behind a row, 0 <= row < rowCount().
    const DebugTraceRow& rowAt(int row) const;
    // The first row holding sequence, or -1.
    int rowOfSequence(quint64 sequence) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // first: the snapshot's first row that would be shown.
    bool unchanged(const TraceSnapshot& snapshot, qsizetype first,
                   const QHash<quint32, TraceCpuLabel>& newLabels, bool newShowConsole) const;
    QString displayText(const DebugTraceRow& row, int column) const;
    QString sourceText(const DebugTraceRow& row) const;
    QString addressText(const DebugTraceRow& row) const;
    QString toolTipText(const DebugTraceRow& row) const;
    const TraceCpuLabel* labelOf(const DebugTraceRow& row) const;
    bool highlighted(const DebugTraceRow& row) const;

    QList<DebugTraceRow> rows;
    QHash<quint32, TraceCpuLabel> labels;
    quint64 captureId = 0;
    quint64 highlightSequence = 0;
    quint32 epoch = 0;
    bool showConsole = false;
};
