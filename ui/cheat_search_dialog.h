#pragma once

#include "cheats/cheat_entry.h"
#include "debug/debug_watch_entry.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The unsigned number of a search field: decimal, or hexadecimal after
// "0x" in any case, surrounding blanks ignored; false when the text is no
// such number or does not fit into width bytes.
bool parseSearchValue(const QString& text, int width, quint32& value);

// "0x" and the address in upper-case hexadecimal: 4 digits below base
// 0x10000, else 6 ("0xC000", "0xFF0100").
QString formatSearchAddress(quint32 address, quint32 base);

// The non-modal RAM search window. Each step goes out as searchRequested
// with a fresh request id and only the answer with that id is taken; a
// selected result becomes a cheat (saveRequested, confirmed when the
// session's list holds it) or a memory watch (watchRequested). Closing the
// window or loading a game resets the search. GUI thread only.
class CheatSearchDialog : public QDialog {
    Q_OBJECT

public:
    explicit CheatSearchDialog(QWidget* parent = nullptr);
    ~CheatSearchDialog() override;

    // The answer to a search request (a CheatSearchResult document).
    void handleResults(quint64 requestId, const QByteArray& result);
    // The session's cheat list; confirms a pending saved cheat.
    void setCheats(const CheatList& cheats);
    // A session error; ends a pending save with it.
    void showError(const QString& text);
    // Forgets the shown result and the pending request and cheat, and asks
    // the session to drop its search.
    void reset();

    void done(int result) override;

signals:
    void searchRequested(quint64 requestId, int width, int comparison, uint value, bool restart);
    void clearRequested();
    void saveRequested(const CheatEntry& entry);
    void watchRequested(const DebugWatchEntry& entry);

private:
    void buildLayout();
    void startSearch(bool restart);
    bool applyResult(const QByteArray& result);
    void onSelectionChanged();
    void fillFromRow(int row);
    void addCheat();
    void addWatch();
    void updateControls();
    void showStatus(const QString& text, bool isError);
    int currentAddressRow() const;

    quint64 pendingRequest = 0;
    bool active = false;
    quint32 base = 0;
    quint32 watchDomain = 0;
    int width = 0;
    bool bigEndian = false;
    std::optional<CheatEntry> pendingCheat;
    // The player changed the description since it was last filled in.
    bool descriptionEdited = false;

    QComboBox* widthBox = nullptr;
    QComboBox* comparisonBox = nullptr;
    QLineEdit* valueField = nullptr;
    QPushButton* newButton = nullptr;
    QPushButton* filterButton = nullptr;
    QLabel* scopeLabel = nullptr;
    QLabel* statusLabel = nullptr;
    QTableWidget* table = nullptr;
    QLineEdit* desiredField = nullptr;
    QLineEdit* descriptionField = nullptr;
    QCheckBox* freezeBox = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* watchButton = nullptr;
};
