#pragma once

#include "cheats/cheat_entry.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class UserPrompts;

// The modal editor of the running game's cheat list: a table of enabled
// flag, code and description, with rows added, removed, switched off or
// cleared, and RetroArch ".cht" import and export. Nothing leaves the window
// before "Применить" validates the table; cheats() then holds the
// normalised list in the order the rows were created. Checked rows are
// shown first, otherwise in creation order. GUI thread only.
class CheatsDialog : public QDialog {
    Q_OBJECT

public:
    CheatsDialog(const CheatList& cheats, int cheatSystem, const QString& gameName, QWidget* parent,
                 const QString& directory, UserPrompts& prompts);
    ~CheatsDialog() override;

    // The list given to the constructor until Apply succeeded, then the
    // validated one.
    const CheatList& cheats() const { return cheatList; }

    // The proposed export file name for a game.
    static QString defaultExportName(const QString& gameName);

private:
    void buildLayout();
    void connectControls();
    void setRow(int row, const CheatEntry& entry);
    void sortRows();
    void addRow();
    void removeSelectedRows();
    void handleItemChanged(const QTableWidgetItem* item);
    void disableAll();
    void clearList();
    void updateButtons();
    bool collectCheats(CheatList& list);
    void apply();
    void importCht();
    void exportCht();
    void showMessage(const QString& text, bool error);

    const int cheatSystem;
    const QString gameName;
    const QString directory;
    UserPrompts& prompts;
    CheatList cheatList;
    QTableWidget* table = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* importButton = nullptr;
    QPushButton* exportButton = nullptr;
    QPushButton* removeButton = nullptr;
    QPushButton* disableAllButton = nullptr;
    QPushButton* clearButton = nullptr;
    quint64 nextOrdinal = 0;
    bool resortPending = false;
    QLabel* messageLabel = nullptr;
};
