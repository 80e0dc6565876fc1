/*
 * Draws the stored lobby state and network quality into the widgets. State and quality arrive
 * separately: setState() leads to a full render, setQuality() to a refresh of just the summary and
 * the pings, and both merely store their data while the window is hidden. render() passes the
 * active and host conditions to one function per section and updates the removal buttons last,
 * because they depend on the selection left in the redrawn table.
 */
#include "netplay/netplay_lobby.h"

#include "app/text_lookup.h"
#include "netplay/lobby_participants_table.h"
#include "netplay/lobby_texts.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

// The lobby state drawn into the widgets. Every text and tool tip is
// written only when it differs; the check boxes are set with their signals
// blocked, so that only the user's toggle is a request.

using LobbyTexts::translated;
using LobbyTexts::flag;
using LobbyTexts::text;

namespace {

// A template because QLabel and QLineEdit both have text() and setText() but share no base class
// that declares them. Skipping an equal text also keeps the cursor and selection of a line edit,
// which setText() would reset.
template <typename Widget>
void writeText(Widget* widget, const QString& text)
{
    if (widget->text() != text)
        widget->setText(text);
}

void writeToolTip(QWidget* widget, const QString& toolTip)
{
    if (widget->toolTip() != toolTip)
        widget->setToolTip(toolTip);
}

void showEnabled(QWidget* widget, bool visible, bool enabled)
{
    widget->setVisible(visible);
    widget->setEnabled(enabled);
}

void setChecked(QCheckBox* box, bool checked, bool enabled)
{
    {
        // The inner block ends the blocker's life right after the change, so the box's signals are
        // back before anything else happens.
        const QSignalBlocker blocker(box);
        box->setChecked(checked);
    }
    box->setEnabled(enabled);
}

} // namespace

void NetplayLobby::setState(const QJsonObject& state)
{
    if (state != m_state) {
        m_state = state;
        m_dirty = true;
    } else if (!m_dirty) {
        // An equal state is dropped only when nothing else has asked for a redraw.
        return;
    }
    if (isVisible())
        render();
}

void NetplayLobby::setQuality(const QJsonObject& quality)
{
    if (quality == m_quality)
        return;
    m_quality = quality;
    // Worked out once for each new set of figures and kept, because both the full render and the
    // ping refresh need it.
    m_gamePings = LobbyQuality::gamePings(quality);
    if (isVisible())
        refreshQuality();
}

bool NetplayLobby::hosting() const
{
    // A host flag counts only in an active session, so one left in an inactive state enables
    // nothing.
    return flag(m_state, "active") && flag(m_state, "host");
}

void NetplayLobby::render()
{
    // Cleared before drawing, so a mark set while the sections are drawn is kept for the next
    // state.
    m_dirty = false;
    const bool active = flag(m_state, "active");
    const bool host = hosting();
    renderStatus(active, host);
    renderInvitation(host);
    renderParticipants(active, host);
    renderRom(active);
    renderRights(host);
    updateHostActions();
}

void NetplayLobby::renderStatus(bool active, bool host)
{
    const QString status = text(m_state, "status");
    writeText(m_status, !status.isEmpty() ? translateText(status)
                        : active          ? translated("Сетевой сеанс")
                                          : translated("Нет сетевого сеанса"));
    m_leave->setEnabled(active);
    const bool waiting = host && flag(m_state, "connectionWaiting");
    showEnabled(m_stopWaiting, waiting, waiting);
}

void NetplayLobby::renderInvitation(bool host)
{
    // The source is asked only when a host's state reports an invitation as ready; in other cases
    // the field is emptied.
    const QString invite = host && flag(m_state, "inviteReady") ? invitation(InvitationKind::Plain) : QString();
    writeText(m_invite, invite);
    const QString placeholder = invitationPlaceholder(host, invite);
    if (m_invite->placeholderText() != placeholder)
        m_invite->setPlaceholderText(placeholder);
    m_copyInvite->setEnabled(!invite.isEmpty());

    const bool passwordInvite = host && !invite.isEmpty() && flag(m_state, "invitePassword");
    showEnabled(m_copyWithPassword, passwordInvite, passwordInvite);
    // Stays visible for a host and is merely greyed out until a LAN invitation is ready, unlike
    // the password button, which disappears when it doesn't apply.
    showEnabled(m_copyLanInvite, host, host && flag(m_state, "lanInviteReady"));

    const QString addressStatus = host ? translateText(text(m_state, "addressStatus")) : QString();
    writeText(m_addressStatus, addressStatus);
    m_addressStatus->setVisible(!addressStatus.isEmpty());
    const bool retry = host && flag(m_state, "addressRetry");
    showEnabled(m_retryAddress, retry, retry);
}

// Once the address search has ended without an invitation, the field says
// so in short; the status below it says why in full.
QString NetplayLobby::invitationPlaceholder(bool host, const QString& invite) const
{
    // The text for a filled field is never seen, as a placeholder shows only in an empty one; this
    // case simply shares the default.
    if (!host || !invite.isEmpty())
        return translated("Доступно после создания сеанса");
    if (flag(m_state, "addressSearching"))
        return translated("Определение адреса…");
    return translated("Внешний адрес не определён");
}

void NetplayLobby::renderParticipants(bool active, bool host)
{
    LobbyParticipantsTable::View view;
    view.participants = m_state.value(QLatin1String("participants")).toArray();
    view.layout.roleKinds = m_state.value(QLatin1String("roleKinds")).toArray();
    view.layout.linkCable = flag(m_state, "linkCable");
    // A base left in the state without the jcart flag is ignored and becomes 0.
    view.layout.jcartBase = flag(m_state, "jcart") ? m_state.value(QLatin1String("jcartBase")).toInt(0) : 0;
    view.selectors = active && host;
    view.playerCount = m_state.value(QLatin1String("playerCount")).toInt(2);
    writeText(m_participantsHeader, translated("Участники (%1)").arg(view.participants.size()));
    m_participants->render(view, m_gamePings);
    // The table has just received the pings through render(), so only the summary is left to
    // refresh.
    refreshQualitySummary();
}

void NetplayLobby::renderRom(bool active)
{
    const QJsonObject rom = m_state.value(QLatin1String("rom")).toObject();
    const QString filename = text(rom, "filename");
    writeText(m_romName, filename.isEmpty() ? translated("Игра не выбрана") : filename);
    writeText(m_romStatus, LobbyTexts::romStatusText(text(rom, "status")));
    const bool canCancel = flag(rom, "canCancel");
    m_transferProgress->setVisible(canCancel);
    if (canCancel) {
        // Missing progress counts as 0, and values are held to the bar's range before rounding:
        // 45.6 shows as 46, 130 as 100. When the transfer can't be cancelled the bar is hidden and
        // its old value doesn't matter.
        const double progress = std::clamp(rom.value(QLatin1String("progress")).toDouble(0), 0.0, 100.0);
        m_transferProgress->setValue(int(std::lround(progress)));
    }
    m_selectRom->setEnabled(active && flag(rom, "canSelect"));
    m_downloadRom->setEnabled(active && flag(rom, "canDownload"));
    m_cancelTransfer->setEnabled(active && canCancel);
}

// Participants without the host role see the current settings in disabled boxes.
void NetplayLobby::renderRights(bool host)
{
    setChecked(m_allowCommands, flag(m_state, "allowCommands"), host);
    setChecked(m_allowDownloads, flag(m_state, "allowDownloads"), host);
    setChecked(m_linkCable, flag(m_state, "linkCable"), host);
}

// The quality summary and the ping column, from the stored figures.
void NetplayLobby::refreshQuality()
{
    refreshQualitySummary();
    m_participants->refreshPings(m_state.value(QLatin1String("participants")).toArray(), m_gamePings);
}

void NetplayLobby::refreshQualitySummary()
{
    const bool active = flag(m_state, "active");
    m_qualityLabel->setVisible(active);
    if (!active)
        return;
    const LobbyQuality::Summary summary = LobbyQuality::summary(m_quality);
    writeText(m_qualityLabel, summary.text);
    writeToolTip(m_qualityLabel, summary.toolTip);
}

// Runs after each render and on each change of selection. The buttons need a host and a selected
// participant other than the local one, so a host can't use them on itself.
void NetplayLobby::updateHostActions()
{
    const bool enabled = hosting() && !m_participants->selectedId().isEmpty() && !m_participants->selectedIsLocal();
    m_kick->setEnabled(enabled);
    m_sessionBan->setEnabled(enabled);
    m_permanentBan->setEnabled(enabled);
}
