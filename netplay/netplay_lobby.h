#pragma once

#include "netplay/invitation_texts.h"
#include "netplay/lobby_quality.h"

#include <QHash>
#include <QDialog>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class LobbyParticipantsTable;
class NetplayJoinDialog;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class RomFileChooser;

// The lobby window of a netplay session: it renders the controller's lobby
// state and the network quality and turns the user's requests into its
// signals; it never changes the session itself. Only the copy buttons act
// on their own (the clipboard). Closing the window only hides it; a hidden
// window renders at its next showing. Its texts fit their room in the
// window's font: the invitation field's placeholder stays short (the
// address status below it says the whole), and the readiness column opens
// at its widest word.
class NetplayLobby : public QWidget {
    Q_OBJECT

public:
    explicit NetplayLobby(QWidget* parent = nullptr);
    ~NetplayLobby() override;

    void setState(const QJsonObject& state);
    void setQuality(const QJsonObject& quality);
    // A new create or join dialog. Accepting it brings the window to the
    // front only when the request left an active lobby state: the window
    // never opens empty after a refused request.
    void openCreateDialog();
    void openJoinDialog();
    // The controller refused a request: the dialog being accepted stays open
    // with what was typed and shows the reason (portAtFault: in the advanced
    // section, at the port). A join refused after its dialog closed (its
    // link ended before it connected) opens a new join dialog holding the
    // invitation and password given back.
    void refuseCreate(const QString& reason, bool portAtFault);
    void refuseJoin(const QString& reason, const QString& invite, const QString& password);

    // The file dialog behind "Выбрать свой ROM…"; the default one asks the
    // system's dialog.
    void setRomChooser(std::unique_ptr<RomFileChooser> chooser);

    // Builds an invitation, which carries the session's secret, when it is
    // shown or copied; the state only says which invitations there are.
    using InvitationSource = std::function<QString(InvitationKind)>;
    void setInvitationSource(InvitationSource source);
    // Empty without a source.
    QString invitation(InvitationKind kind) const;

    // What the controller handed over last.
    const QJsonObject& state() const { return m_state; }
    const QJsonObject& quality() const { return m_quality; }

signals:
    void createRequested(quint16 port, QString advertisedAddress, QString password, QString connectionId);
    void joinRequested(QString invite, QString password);
    void leaveRequested();
    void stopWaitingRequested();
    void roleRequested(QString peerId, QString role);
    void selectRomRequested(QString path);
    void downloadRomRequested();
    void cancelTransferRequested();
    void kickRequested(QString peerId);
    void banRequested(QString peerId, bool permanent);
    void allowCommandsRequested(bool allowed);
    void allowDownloadsRequested(bool allowed);
    void linkCableRequested(bool enabled);
    void retryAddressRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    static constexpr QSize kDesignedMinimum {600, 500};

    NetplayJoinDialog* makeJoinDialog();
    QLayout* buildStatusRow();
    QWidget* buildInvitationGroup();
    QLayout* buildParticipantsHeader();
    QTableWidget* buildParticipantsTable();
    QLayout* buildHostActions();
    QWidget* buildRomGroup();
    QWidget* buildRightsGroup();
    void connectRequests();
    void connectCheckBox(QCheckBox* box, void (NetplayLobby::*request)(bool));

    bool hosting() const;
    void render();
    void renderStatus(bool active, bool host);
    void renderInvitation(bool host);
    QString invitationPlaceholder(bool host, const QString& invite) const;
    void renderParticipants(bool active, bool host);
    void renderRom(bool active);
    void renderRights(bool host);
    void refreshQuality();
    void refreshQualitySummary();
    void updateHostActions();

    void copyToClipboard(InvitationKind kind) const;
    void requestRemoval(bool ban, bool permanent);
    void chooseRom();

    // The dialog whose request the controller is handling right now.
    QPointer<QDialog> m_accepting;
    QJsonObject m_state;
    InvitationSource m_invitationSource;
    QJsonObject m_quality;
    bool m_dirty = true;
    QHash<QString, PeerGamePing> m_gamePings;
    std::unique_ptr<RomFileChooser> m_romChooser;

    QLabel* m_status = nullptr;
    QPushButton* m_stopWaiting = nullptr;
    QPushButton* m_leave = nullptr;
    QLineEdit* m_invite = nullptr;
    QPushButton* m_copyInvite = nullptr;
    QPushButton* m_copyWithPassword = nullptr;
    QLabel* m_addressStatus = nullptr;
    QPushButton* m_retryAddress = nullptr;
    QPushButton* m_copyLanInvite = nullptr;
    QLabel* m_participantsHeader = nullptr;
    QLabel* m_qualityLabel = nullptr;
    QTableWidget* m_table = nullptr;
    LobbyParticipantsTable* m_participants = nullptr;
    QPushButton* m_kick = nullptr;
    QPushButton* m_sessionBan = nullptr;
    QPushButton* m_permanentBan = nullptr;
    QLabel* m_romName = nullptr;
    QLabel* m_romStatus = nullptr;
    QCheckBox* m_linkCable = nullptr;
    QProgressBar* m_transferProgress = nullptr;
    QPushButton* m_selectRom = nullptr;
    QPushButton* m_downloadRom = nullptr;
    QPushButton* m_cancelTransfer = nullptr;
    QCheckBox* m_allowCommands = nullptr;
    QCheckBox* m_allowDownloads = nullptr;
};
