#pragma once

#include "debug/debug_capture_types.h"
#include "debug/ui/debug_watch_editor.h"
#include "debug/ui/debug_watch_model.h"

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QPoint;
class QPushButton;
class QTableView;

// The memory watch window: the user's watches (at most 128) and, after
// them, the running scripts' watches, each with its value in the latest
// inspection snapshot, the value before its last change, its change count
// and a highlight after a change. The main window hands it snapshots while
// it is visible and puts its two watch lists into each inspection request.
// Only watches a debug project can store are taken. GUI thread only.
class DebugWatchDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kMaxUserWatches = 128;

    explicit DebugWatchDialog(QWidget* parent = nullptr, DebugWatchModel::Clock clock = {});

    // Ignored while the window is hidden.
    void setInspection(const DebugInspectionSnapshot& snapshot);
    // Replaces the user watches: the first 128 well-formed entries.
    void setEntries(const QList<DebugWatchEntry>& entries);
    void setScriptEntries(const QList<DebugWatchEntry>& entries);
    // Appends one user watch with an id of the window's; a malformed entry
    // is ignored, one beyond the limit refused in the feedback line.
    void addEntry(const DebugWatchEntry& entry);
    QList<DebugWatchEntry> entries() const;
    // With the ids the window gave them.
    QList<DebugWatchEntry> scriptEntries() const;

    // Opens the editor for a user row, or for a new watch with -1.
    void editEntry(int row);
    // The domains and the game state that new and edited watches refer to.
    DebugWatchContext context() const;

signals:
    void inspectionChanged();
    void entriesChanged();
    void navigateRequested(uint instance, uint domain, uint offset);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildButtons();
    void buildTable();
    quint32 nextEntryId();
    void clearInspection();
    void setStatus(const QString& text);
    void showFeedback(const QString& text);
    void clearFeedback();
    void updateActions();
    int currentRow() const;
    void selectRow(int row);
    bool canOpenInMemory(int row) const;
    void openInMemory(int row);
    void removeRow(int row);
    void applyEdit(int row, quint32 id, const DebugWatchEntry& entry);
    void showContextMenu(const QPoint& position);
    void announceEntries();

    QTableView* table = nullptr;
    DebugWatchModel* model = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* editButton = nullptr;
    QPushButton* removeButton = nullptr;
    QPushButton* memoryButton = nullptr;
    QLabel* status = nullptr;
    QLabel* feedback = nullptr;

    QList<DebugDomainEntry> domains;
    QList<DebugWatchEntry> storedScriptEntries;
    QString identityText;
    quint64 generation = 0;
    quint32 defaultConsole = 0;
    quint32 defaultDomain = 2;
    quint32 idCounter = 1;
};
