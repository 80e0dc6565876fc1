#pragma once

#include "debug/debug_trace_types.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QSpinBox;
class QTableView;
class TraceTableModel;
class UserPrompts;

// The trace window: which events to record, an optional new TSV file for
// every recorded event, start, stop, clear and export of the buffer, the
// stop at 68000 exceptions, and the newest 256 events. It never touches the
// emulation: requests leave through commandRequested, and the main window
// hands it the published snapshots while it is visible. Showing it asks for
// a refresh, hiding it stops a running capture. No trace file it names ever
// replaces an existing one. GUI thread only.
class TraceDialog : public QDialog {
    Q_OBJECT

public:
    // The event groups of DebugTraceCommand::events, one checkbox each.
    static constexpr quint32 kAllEvents = 127;

    explicit TraceDialog(UserPrompts& prompts, QWidget* parent = nullptr);

    // Adopts a snapshot; ignored while the window is hidden.
    void setTraceData(const TraceSnapshot& snapshot);

signals:
    void commandRequested(DebugTraceCommand command);
    // cpu: console * 256 + CPU bit of the double-clicked EXEC record.
    void navigateRequested(uint cpu, uint address);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildSettings(QGridLayout* grid);
    void buildButtons(QHBoxLayout* row);
    void buildTable();
    void fitClockColumn();
    void updateControls();
    void updateException();
    void updateFilters(bool idle, quint32 events);
    QString statusText() const;
    QString exceptionText() const;
    bool isIdle() const;

    void restoreView(quint64 currentSequence, quint64 topSequence, bool atBottom, bool sameCapture);
    void selectSequence(quint64 sequence);
    void updateCpus(const QList<TraceCpuRecord>& cpus);
    quint64 sequenceAt(int row) const;

    void requestCommand(DebugTraceCommand::Action action);
    void send(const DebugTraceCommand& command);
    void startTrace();
    void exportBuffer();
    void pickCaptureFile();
    void toggleExceptionStop(bool armed);
    void openRecord(const QModelIndex& index);
    QString chooseTsvFile(const QString& caption, const QString& startPath);
    void setFeedback(const QString& text);

    UserPrompts& prompts;
    // The last adopted snapshot without its rows, which live in the model.
    TraceSnapshot trace;
    quint32 filterMask = kAllEvents;
    // A command that changes the trace awaits its snapshot.
    bool pending = false;

    QLabel* exceptionLine = nullptr;
    QComboBox* cpuBox = nullptr;
    QSpinBox* memoryBox = nullptr;
    QCheckBox* filterBoxes[7] = {};
    QCheckBox* captureFileBox = nullptr;
    QLineEdit* filePath = nullptr;
    QPushButton* filePick = nullptr;
    QCheckBox* exceptionBox = nullptr;
    QPushButton* startButton = nullptr;
    QPushButton* stopButton = nullptr;
    QPushButton* clearButton = nullptr;
    QPushButton* exportButton = nullptr;
    QLabel* status = nullptr;
    QLabel* feedback = nullptr;
    QTableView* table = nullptr;
    TraceTableModel* model = nullptr;
};
