/*
 * Renders participants from lobby JSON into a QTableWidget by updating its cells in place. A
 * render fits the row count, writes each row with its role cell, restores the selection by
 * participant id and ends with the ping column, which refreshPings can also redo alone between
 * renders. The name cell's item carries the id, the local flag and the markers as data, for the
 * selection queries and the name delegate to read. A selector pick only emits rolePicked; the next
 * render sets the shown role from the state again.
 */
#include "netplay/lobby_participants_table.h"

#include "app/plain_tool_tip.h"
#include "netplay/lobby_name_delegate.h"
#include "netplay/lobby_texts.h"
#include "netplay/session_values.h"

#include <QComboBox>
#include <QJsonObject>
#include <QSignalBlocker>
#include <QTableWidget>

#include <algorithm>

using LobbyTexts::translated;
using LobbyTexts::text;
using LobbyTexts::flag;

namespace {

enum Column { NameColumn, RoleColumn, ReadinessColumn, PingColumn };

constexpr int kIdRole = Qt::UserRole;
constexpr int kLocalRole = Qt::UserRole + 1;
// All three roles live on the same name item, so two equal numbers would let one value overwrite
// another.
static_assert(LobbyNameDelegate::markerRole != kIdRole && LobbyNameDelegate::markerRole != kLocalRole);

// The markers a participant's name ends with: the host's, then our own.
QString participantMarkers(const QJsonObject& participant)
{
    QString markers;
    if (flag(participant, "host"))
        markers += translated(" (хост)");
    if (flag(participant, "local"))
        markers += translated(" (вы)");
    return markers;
}

// The labels of the selector's player entries, one per slot: 2 with the
// link cable, else the player count within 1..8.
QStringList playerLabels(const LobbyParticipantsTable::View& view)
{
    // The clamp gives a playerCount of 0 one label, so a selector has at least one player entry
    // beside the spectator.
    const int slotCount = view.layout.linkCable ? SessionValues::linkCablePlayers
                                                : std::clamp(view.playerCount, 1, SessionValues::maxPlayerSlot);
    QStringList labels;
    for (int slot = 1; slot <= slotCount; ++slot)
        labels << LobbyTexts::playerLabel(slot, view.layout);
    return labels;
}

void writeData(QTableWidgetItem* item, int role, const QVariant& value)
{
    if (item->data(role) != value)
        item->setData(role, value);
}

// The cell widget of (row, column) leaves the table; the view deletes it
// later, so a selector may go while its own signal is delivered.
void removeCellWidget(QTableWidget* table, int row, int column)
{
    if (QWidget* widget = table->cellWidget(row, column)) {
        widget->hide();
        table->removeCellWidget(row, column);
    }
}

} // namespace

LobbyParticipantsTable::LobbyParticipantsTable(QTableWidget* table, QObject* parent)
    : QObject(parent)
    , m_table(table)
{
    // A view does not take ownership of its delegate; with the table as parent it lives as long as
    // the table does.
    m_table->setItemDelegateForColumn(NameColumn, new LobbyNameDelegate(m_table));
}

void LobbyParticipantsTable::render(const View& view, const QHash<QString, PeerGamePing>& gamePings)
{
    // Read before any row changes: rewriting the name items changes the id that the selected row
    // holds, so a later read could follow another participant.
    const QString rememberedId = selectedId();
    const QSignalBlocker blocker(m_table);
    const int rows = int(std::min<qsizetype>(view.participants.size(), maxRows));
    // Shrinking drops the surplus rows with their items; added rows start without items, which
    // writeCell then makes.
    if (m_table->rowCount() != rows)
        m_table->setRowCount(rows);
    const QStringList labels = view.selectors ? playerLabels(view) : QStringList();
    int rememberedRow = -1;
    for (int row = 0; row < rows; ++row) {
        const QJsonObject participant = view.participants.at(row).toObject();
        renderRow(row, participant, view, labels);
        // An empty id is not matched, since selectedId also returns one when nothing is selected.
        if (!rememberedId.isEmpty() && text(participant, "id") == rememberedId)
            rememberedRow = row;
    }
    restoreSelection(rememberedRow);
    // The blocker in refreshPings nests in this one: it restores the state it found, so signals
    // stay blocked until render ends.
    refreshPings(view.participants, gamePings);
}

void LobbyParticipantsTable::renderRow(int row, const QJsonObject& participant, const View& view,
                                       const QStringList& playerLabels)
{
    const QString id = text(participant, "id");
    const QString markers = participantMarkers(participant);
    const QString name = text(participant, "nickname") + markers;
    writeCell(row, NameColumn, name);
    writeToolTip(row, NameColumn, plainToolTip(name));
    // Not null here, because writeCell has made the item if it was missing.
    QTableWidgetItem* first = m_table->item(row, NameColumn);
    writeData(first, kIdRole, id);
    writeData(first, kLocalRole, flag(participant, "local"));
    writeData(first, LobbyNameDelegate::markerRole, markers);

    const QString role = text(participant, "role");
    // The label is written under a selector too, so the cell has its text as soon as the selector
    // is removed.
    writeCell(row, RoleColumn, LobbyTexts::roleLabel(role, view.layout));
    if (view.selectors && !id.isEmpty())
        renderSelector(row, id, role, playerLabels);
    else
        removeCellWidget(m_table, row, RoleColumn);

    const QString readiness = LobbyTexts::readinessWord(text(participant, "readiness"));
    writeCell(row, ReadinessColumn, readiness);
    writeToolTip(row, ReadinessColumn, plainToolTip(readiness));
}

void LobbyParticipantsTable::renderSelector(int row, const QString& id, const QString& role,
                                            const QStringList& playerLabels)
{
    auto* selector = qobject_cast<QComboBox*>(m_table->cellWidget(row, RoleColumn));
    // A selector is reused only for the same participant and the same number of entries: with 4
    // labels it must hold 5. A row can pass to another participant, and a kept selector would then
    // report its picks under the old id.
    if (!selector || selector->property("peerId").toString() != id || selector->count() != playerLabels.size() + 1)
        selector = makeSelector(row, id, playerLabels);
    const QSignalBlocker blocker(selector);
    // Entry 0 is the spectator, so an entry's index equals its slot and its label sits at slot -
    // 1.
    for (int slot = 1; slot <= playerLabels.size(); ++slot) {
        if (selector->itemText(slot) != playerLabels.at(slot - 1))
            selector->setItemText(slot, playerLabels.at(slot - 1));
    }
    // A role that no entry holds gives -1, which leaves the selector blank.
    const int current = selector->findData(role);
    if (selector->currentIndex() != current)
        selector->setCurrentIndex(current);
}

// A new selector is connected only once it sits in its cell, so that
// building it reports nothing.
QComboBox* LobbyParticipantsTable::makeSelector(int row, const QString& id, const QStringList& playerLabels)
{
    removeCellWidget(m_table, row, RoleColumn);
    auto* selector = new QComboBox;
    selector->setObjectName(QStringLiteral("netplayParticipantRole"));
    selector->setProperty("peerId", id);
    selector->addItem(translated("Зритель"), SessionValues::roleText(0));
    for (int slot = 1; slot <= playerLabels.size(); ++slot)
        selector->addItem(playerLabels.at(slot - 1), SessionValues::roleText(slot));
    m_table->setCellWidget(row, RoleColumn, selector);
    connect(selector, &QComboBox::currentIndexChanged, this, [this, selector](int index) {
        // Index -1 means that no entry is chosen, which is not a pick.
        if (index >= 0)
            emit rolePicked(selector->property("peerId").toString(), selector->itemData(index).toString());
    });
    return selector;
}

void LobbyParticipantsTable::restoreSelection(int row)
{
    // clearSelection leaves the current row as it is, which is why the selection queries test
    // isSelected besides the current row.
    if (row < 0)
        m_table->clearSelection();
    else if (m_table->currentRow() != row)
        m_table->selectRow(row);
}

void LobbyParticipantsTable::refreshPings(const QJsonArray& participants, const QHash<QString, PeerGamePing>& gamePings)
{
    const QSignalBlocker blocker(m_table);
    // Rows are matched with participants by position, so the list must be in the order last
    // rendered; the smaller count covers a list that has grown or shrunk since.
    const int rows = int(std::min<qsizetype>(m_table->rowCount(), participants.size()));
    for (int row = 0; row < rows; ++row) {
        const QJsonObject participant = participants.at(row).toObject();
        if (flag(participant, "local")) {
            writeCell(row, PingColumn, QStringLiteral("—"));
            writeToolTip(row, PingColumn, translated("Этот компьютер."));
            continue;
        }
        // The lobby's own figure comes first, with -1 for a missing one, which shows as a dash. A
        // game ping for the id replaces it: with a pingMs of 80 and a game ping of 35 the cell
        // shows 35.
        int ping = participant.value(QLatin1String("pingMs")).toInt(-1);
        QString toolTip;
        const auto game = gamePings.constFind(text(participant, "id"));
        if (game != gamePings.cend()) {
            ping = game->pingMs;
            toolTip = translated("Пинг игрового соединения (UDP), измеренный на этом компьютере. "
                                 "Разброс задержки: %1 мс.")
                          .arg(game->jitterMs);
        } else {
            toolTip = translated("Служебный пинг лобби (TCP). Измерение игрового пинга сейчас недоступно.");
        }
        writeCell(row, PingColumn, ping >= 0 ? translated("%1 мс").arg(ping) : QStringLiteral("—"));
        writeToolTip(row, PingColumn, toolTip);
    }
}

QString LobbyParticipantsTable::selectedId() const
{
    // With no current row the index is -1 and item returns null, which counts as no selection.
    const QTableWidgetItem* item = m_table->item(m_table->currentRow(), NameColumn);
    return item && item->isSelected() ? item->data(kIdRole).toString() : QString();
}

bool LobbyParticipantsTable::selectedIsLocal() const
{
    const QTableWidgetItem* item = m_table->item(m_table->currentRow(), NameColumn);
    return item && item->isSelected() && item->data(kLocalRole).toBool();
}

// A missing item is made without the editable flag; an existing one gets
// the text only when it shows another.
void LobbyParticipantsTable::writeCell(int row, int column, const QString& text)
{
    QTableWidgetItem* item = m_table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem(text);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        m_table->setItem(row, column, item);
    } else if (item->text() != text) {
        item->setText(text);
    }
}

void LobbyParticipantsTable::writeToolTip(int row, int column, const QString& toolTip)
{
    // The item must exist, so writeCell has to come first for the same cell, as it does in
    // renderRow and refreshPings.
    QTableWidgetItem* item = m_table->item(row, column);
    if (item->toolTip() != toolTip)
        item->setToolTip(toolTip);
}
