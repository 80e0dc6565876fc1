#pragma once

#include "debug/debug_capture_types.h"
#include "debug/debug_watch_entry.h"

#include <QDialog>
#include <QModelIndex>

class DebugMemoryPageModel;
class DebugStateInspector;
class QComboBox;
class QLabel;
class QLineEdit;
class QPoint;
class QPushButton;
class QTabWidget;
class QTableView;
class QVBoxLayout;
class UserPrompts;

// The debugger's memory window: one 256-byte page of one memory domain of
// console A or B as hex cells with change marks, the value at the selected
// byte as an 8-, 16- or 32-bit number, edits of 1 to 4 bytes, a search in
// the page, copies and watches; its second tab shows the hardware state. It
// never touches the core: it states the page it wants in inspectionRequest,
// shows the snapshots handed to setInspection, and sends edits through
// writeRequested, one at a time. Its members are implemented by area: the
// window and its events (debug_memory_dialog.cpp), snapshots, navigation and
// controls (debug_memory_navigation.cpp), values, edits, search and copies
// (debug_memory_values.cpp). GUI thread only.
class DebugMemoryDialog : public QDialog {
    Q_OBJECT

public:
    // The bytes a request asks for: the page and the 3 after it, so that a
    // value starting in the page's last bytes can be read.
    static constexpr quint32 kRequestLength = 259;
    // What each item of the domain box carries beside its name.
    static constexpr int kDomainIdRole = Qt::UserRole;
    static constexpr int kDomainSizeRole = Qt::UserRole + 1;
    static constexpr int kDomainBigEndianRole = Qt::UserRole + 2;

    explicit DebugMemoryDialog(UserPrompts& prompts, QWidget* parent = nullptr);

    // What the window wants captured: the page while the memory tab is
    // shown, the hardware state while the other one is, nothing while
    // hidden; the domain, page and console always.
    DebugInspectionRequest inspectionRequest() const;

public slots:
    // Taken also while hidden; an error clears the window.
    void setInspection(const DebugInspectionSnapshot& snapshot);
    // Shows the domain at offset; a domain the snapshot does not list only
    // brings the memory tab to the front.
    void showDomain(quint32 domain, quint32 offset);
    // As showDomain on the given console (0 or 1).
    void navigateTo(quint32 console, quint32 domain, quint32 offset);
    // The answer to the last write; empty for success.
    void memoryWriteFinished(const QString& error);

signals:
    void inspectionChanged();
    void writeRequested(const DebugMemoryWrite& request);
    void watchRequested(const DebugWatchEntry& entry);
    void inspectionInstanceChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Construction (debug_memory_dialog.cpp).
    QWidget* buildMemoryPage();
    void buildDomainRow(QVBoxLayout* layout);
    void buildHexTable(QVBoxLayout* layout);
    void buildFindRow(QVBoxLayout* layout);
    void buildValueRow(QVBoxLayout* layout);
    void addShortcuts();
    void updateColumnWidths();
    void focusField(QLineEdit* field);

    // Snapshots, navigation and controls (debug_memory_navigation.cpp).
    bool acceptConsole(const DebugInspectionSnapshot& snapshot);
    void takeError(const DebugInspectionSnapshot& snapshot);
    bool rebuildDomains(const DebugInspectionSnapshot& snapshot);
    bool domainsDiffer(const InspectInfoRecord& info, int count) const;
    int preferredDomainIndex() const;
    void takeDomainItem(int index);
    void setPageBytes(const QByteArray& bytes, bool markChanges);
    void emptyPage();
    void goToOffset(quint32 offset);
    void offsetEntered();
    void domainPicked(int index);
    void setInstance(quint32 console);
    void tabChanged(int index);
    void cursorCellChanged(const QModelIndex& index);
    void updateControls();
    void updateOffsetField(bool enabled);
    void followCursor();
    void revealCurrentCell(int row, int column);
    QModelIndex cursorIndex() const;

    // Values, edits, search and copies (debug_memory_values.cpp).
    int valueWidth() const;
    bool valueSigned() const;
    bool bigEndianSelected() const;
    bool memoryTabCurrent() const;
    bool valueInPage(int width) const;
    bool canWriteValue(int width) const;
    void updateValue();
    void editValue(int width);
    void editCell(const QModelIndex& index);
    void findOnPage();
    void addWatch();
    void copyBytes();
    void copyAddress();
    void showContextMenu(const QPoint& position);

    UserPrompts& prompts;

    QTabWidget* tabs = nullptr;
    QComboBox* consoleBox = nullptr;
    QLabel* status = nullptr;
    QComboBox* domainBox = nullptr;
    QLineEdit* offsetField = nullptr;
    QPushButton* previousButton = nullptr;
    QPushButton* nextButton = nullptr;
    QTableView* hexTable = nullptr;
    DebugMemoryPageModel* pageModel = nullptr;
    QLineEdit* findField = nullptr;
    QPushButton* findButton = nullptr;
    QLabel* findResult = nullptr;
    QComboBox* widthBox = nullptr;
    QComboBox* orderBox = nullptr;
    QLabel* valueLabel = nullptr;
    QPushButton* editButton = nullptr;
    QPushButton* watchButton = nullptr;
    QLabel* writeStatus = nullptr;
    DebugStateInspector* stateInspector = nullptr;

    quint64 generation = 0;
    quint32 domain = 2;
    quint32 domainSize = 0;
    quint32 cursor = 0;
    quint32 pageStart = 0;
    quint32 console = 0;
    bool editsAllowed = false;
    bool domainWritable = false;
    bool writePending = false;
    bool domainBigEndian = false;
    bool hasSnapshot = false;
};
