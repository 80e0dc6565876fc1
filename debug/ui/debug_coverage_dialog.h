#pragma once

#include "debug/debug_coverage_types.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <utility>

class CoveragePageModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTableView;
class UserPrompts;

// The coverage window: which bytes of the console's memory sources were
// executed and read, page by page, with counts per source, a jump to the
// memory window and an export of the whole map. It never touches the map:
// every request leaves as a command, and the main window hands in the
// snapshots that answer them while the window is shown. Recording runs
// only while the window is shown; hiding it stops the recording and keeps
// the map. An export never replaces a file. GUI thread only.
class CoverageDialog : public QDialog {
    Q_OBJECT

public:
    explicit CoverageDialog(UserPrompts& prompts, QWidget* parent = nullptr);
    ~CoverageDialog() override;

    // A page request of the current selection, for the main window's poll.
    DebugCoverageCommand currentCommand() const;
    // Ignored while the window is hidden.
    void setCoverageData(const CoverageSnapshot& snapshot);

signals:
    void commandRequested(const DebugCoverageCommand& command);
    // A byte in the memory window: the map's console, the inspection domain
    // and the offset inside it.
    void navigateRequested(uint instance, uint domain, uint offset);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    using ComboItems = QList<std::pair<QString, QVariant>>;

    void buildSelectionRow();
    void buildButtonRow();
    void buildTextLines();
    void buildPageRow();
    void buildPageTable();
    void connectWidgets();

    bool takeConsoles();
    void takeCpus();
    void takeSources();
    bool takePageSelection(quint64 previousMapId);
    static void syncCombo(QComboBox* combo, const ComboItems& items, const QVariant& wanted);

    void updateControls();
    void updateRecordBoxes(bool configurable);
    void updateButtons();
    void updatePageControls();
    void updateStatus();
    void updateSummary();
    void refreshPage();
    void sendCommand(qint32 kind, const QString& path = QString());
    void goToOffset(quint32 offset);
    void goToTypedOffset();
    void exportCoverage();
    void openInMemory();
    bool canOpenMemory() const;
    void setFeedback(const QString& text);
    const DebugCoverageSource* selectedSource() const;
    void updateColumnWidths();
    void moveCursorTo(const QModelIndex& index);
    void openByteInMemory(const QModelIndex& index);
    quint32 shownCpuMask() const;

    UserPrompts& prompts;
    QComboBox* consoleCombo = nullptr;
    QComboBox* cpuCombo = nullptr;
    QCheckBox* executionBox = nullptr;
    QCheckBox* readsBox = nullptr;
    QPushButton* startButton = nullptr;
    QPushButton* stopButton = nullptr;
    QPushButton* clearButton = nullptr;
    QPushButton* exportButton = nullptr;
    QLabel* statusLabel = nullptr;
    QLabel* summaryLabel = nullptr;
    QLabel* feedbackLabel = nullptr;
    QComboBox* sourceCombo = nullptr;
    QPushButton* previousButton = nullptr;
    QLineEdit* offsetEdit = nullptr;
    QPushButton* nextButton = nullptr;
    QPushButton* openMemoryButton = nullptr;
    QTableView* pageTable = nullptr;
    CoveragePageModel* pageModel = nullptr;

    CoverageSnapshot held;
    qint32 selectedConsole = 0;
    quint32 selectedCpuMask = 0; // 0: all processors
    quint32 selectedSourceId = 0;
    quint32 pageOffset = 0; // a multiple of 256
    quint32 cursor = 0; // absolute byte offset in the source
    bool recordExecution = true;
    bool recordReads = true;
    bool pending = false; // a start, stop, clear or export awaits its snapshot
};
