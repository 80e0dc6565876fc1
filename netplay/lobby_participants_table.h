#pragma once

#include "netplay/lobby_quality.h"
#include "netplay/lobby_texts.h"

#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QComboBox;
class QTableWidget;

// The lobby's participants table: one row per participant (at most 32) with
// name, role or the host's role selector, readiness and ping. A name too
// long for its cell is elided before its markers, which stay whole, and its
// tool tip always holds it whole (LobbyNameDelegate). Every cell,
// item datum and tool tip is written only when it differs, so an unchanged
// participant costs no write; the table's and the selectors' signals are
// blocked while it renders, so only a user's pick is reported.
class LobbyParticipantsTable : public QObject {
    Q_OBJECT

public:
    static constexpr int maxRows = 32;

    // What one render needs from the lobby state.
    struct View {
        QJsonArray participants;
        LobbyTexts::RoleLayout layout;
        bool selectors = false; // active and hosting: role selectors in column 1
        int playerCount = 2;
    };

    // table: the window's participants table, already set up.
    LobbyParticipantsTable(QTableWidget* table, QObject* parent);

    // Renders the rows and the ping column; the selection follows its
    // participant's id.
    void render(const View& view, const QHash<QString, PeerGamePing>& gamePings);
    // Only the ping column (column 3), for a new quality object.
    void refreshPings(const QJsonArray& participants, const QHash<QString, PeerGamePing>& gamePings);

    // The id of the selected participant, empty when none is selected.
    QString selectedId() const;
    // The selected participant is this computer.
    bool selectedIsLocal() const;

signals:
    // The user picked an entry of a role selector.
    void rolePicked(const QString& peerId, const QString& role);

private:
    void renderRow(int row, const QJsonObject& participant, const View& view, const QStringList& playerLabels);
    void renderSelector(int row, const QString& id, const QString& role, const QStringList& playerLabels);
    QComboBox* makeSelector(int row, const QString& id, const QStringList& playerLabels);
    void restoreSelection(int row);
    void writeCell(int row, int column, const QString& text);
    void writeToolTip(int row, int column, const QString& toolTip);

    QTableWidget* m_table;
};
