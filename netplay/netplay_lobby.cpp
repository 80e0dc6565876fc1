/*
 * Puts the lobby window together from small builder functions, wires its controls and answers the
 * window's show and close events. The constructor fixes the order: the builders fill the widget
 * pointers, the participants helper then takes the finished table, and the signal wiring and the
 * first render follow because both use those pointers. After that, clicks leave as signals, some
 * of them through small handlers that first look up a selection or a file. The dirty flag ties
 * this half to the rendering half: it says that the widgets may no longer match the stored state,
 * and it is raised by a new invitation source or by a user's own change to a control.
 */
#include "netplay/netplay_lobby.h"

#include "netplay/lobby_participants_table.h"
#include "netplay/lobby_texts.h"
#include "netplay/netplay_window_flags.h"
#include "netplay/rom_file_chooser.h"
#include "ui/window_room.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using LobbyTexts::translated;

namespace {

// Creates a button without a parent; the layout it is added to hands it to the window or group
// box. The object name goes through QLatin1String and so stays ASCII, while the caption goes
// through the text lookup.
QPushButton* button(const char* name, const char* text)
{
    auto* result = new QPushButton(translated(text));
    result->setObjectName(QLatin1String(name));
    return result;
}

QLabel* plainLabel(const char* name, const QString& text = QString())
{
    auto* label = new QLabel(text);
    label->setObjectName(QLatin1String(name));
    // QLabel guesses the format by default and would draw a text that looks like HTML as markup.
    // Statuses and file names set later must appear character for character, so the format is
    // fixed here.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QCheckBox* checkBox(const char* name, const char* text, const char* toolTip = nullptr)
{
    auto* box = new QCheckBox(translated(text));
    box->setObjectName(QLatin1String(name));
    if (toolTip)
        box->setToolTip(translated(toolTip));
    return box;
}

} // namespace

NetplayLobby::NetplayLobby(QWidget* parent)
    : QWidget(parent, kNetplayWindowFlags)
    , m_romChooser(std::make_unique<RomFileChooser>())
{
    setObjectName(QStringLiteral("netplayLobby"));
    setWindowTitle(translated("Сетевое лобби — Vimo Corvisio"));
    // The window object has to outlive its closing: it holds the last state and quality, and the
    // next showing draws from them.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);
    layout->addLayout(buildStatusRow());
    layout->addWidget(buildInvitationGroup());
    layout->addLayout(buildParticipantsHeader());
    layout->addWidget(buildParticipantsTable(), 1);
    layout->addLayout(buildHostActions());
    layout->addWidget(buildRomGroup());
    layout->addWidget(buildRightsGroup());
    // Needs m_table, so it comes after buildParticipantsTable(), and before connectRequests() and
    // render(), which both use m_participants.
    m_participants = new LobbyParticipantsTable(m_table, this);
    connectRequests();

    // The widgets show the empty state from the start; the flag stays set,
    // so the first showing renders again.
    render();
    // render() has just cleared the flag, so this line has to follow it.
    m_dirty = true;
    // The shown groups whole in the current font, never below the designed
    // minimum.
    new WindowRoom(*this, kDesignedMinimum);
    // expandedTo() takes the larger value for width and height separately: with a minimum of
    // 720×500 the window opens at 720×560. It therefore comes after WindowRoom has been set up.
    resize(QSize(660, 560).expandedTo(minimumSize()));
}

// Defaulted here and not in the header, where RomFileChooser is only forward-declared: destroying
// the unique_ptr needs the complete type.
NetplayLobby::~NetplayLobby() = default;

// Takes ownership and destroys the previous chooser. The new one must not be null, because
// chooseRom() calls through the pointer without a check.
void NetplayLobby::setRomChooser(std::unique_ptr<RomFileChooser> chooser)
{
    m_romChooser = std::move(chooser);
}

QLayout* NetplayLobby::buildStatusRow()
{
    auto* row = new QHBoxLayout;
    m_status = plainLabel("netplayStatus", translated("Нет сетевого сеанса"));
    m_stopWaiting = button("netplayStopWaiting", "Продолжить без отключившихся");
    // An explicit hide() also holds when the window itself is shown; the button appears once
    // renderStatus() finds a host waiting for a connection.
    m_stopWaiting->hide();
    m_leave = button("netplayLeave", "Выйти из сеанса");
    row->addWidget(m_status, 1);
    row->addWidget(m_stopWaiting);
    row->addWidget(m_leave);
    return row;
}

QWidget* NetplayLobby::buildInvitationGroup()
{
    auto* group = new QGroupBox(translated("Приглашение"));
    auto* column = new QVBoxLayout(group);

    auto* inviteRow = new QHBoxLayout;
    m_invite = new QLineEdit;
    m_invite->setObjectName(QStringLiteral("netplayInvite"));
    m_invite->setReadOnly(true);
    // Shows the invitation as masked characters. A QLineEdit in this mode also refuses to copy its
    // text, so the buttons beside it are the way to the clipboard; they ask the invitation source
    // and don't read this field.
    m_invite->setEchoMode(QLineEdit::Password);
    m_invite->setPlaceholderText(translated("Доступно после создания сеанса"));
    m_copyInvite = button("netplayCopyInvite", "Копировать");
    m_copyWithPassword = button("netplayCopyWithPassword", "С паролем");
    m_copyWithPassword->setToolTip(translated("Копировать приглашение вместе с паролем доступа"));
    inviteRow->addWidget(m_invite, 1);
    inviteRow->addWidget(m_copyInvite);
    inviteRow->addWidget(m_copyWithPassword);

    auto* addressRow = new QHBoxLayout;
    m_addressStatus = plainLabel("netplayAddressStatus");
    m_retryAddress = button("netplayRetryAddress", "Повторить");
    addressRow->addWidget(m_addressStatus, 1);
    addressRow->addWidget(m_retryAddress);

    auto* lanRow = new QHBoxLayout;
    m_copyLanInvite = button("netplayCopyLanInvite", "Копировать для локальной сети");
    lanRow->addStretch();
    lanRow->addWidget(m_copyLanInvite);

    column->addLayout(inviteRow);
    column->addLayout(addressRow);
    column->addLayout(lanRow);
    return group;
}

QLayout* NetplayLobby::buildParticipantsHeader()
{
    auto* row = new QHBoxLayout;
    m_participantsHeader = new QLabel(translated("Участники"));
    // Changes a copy of the label's own font, so family and size stay those of the window and only
    // the weight differs.
    QFont bold = m_participantsHeader->font();
    bold.setWeight(QFont::Bold);
    m_participantsHeader->setFont(bold);
    m_qualityLabel = new QLabel;
    m_qualityLabel->setObjectName(QStringLiteral("netplayQuality"));
    m_qualityLabel->setTextFormat(Qt::PlainText);
    m_qualityLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_participantsHeader);
    row->addStretch(1);
    row->addWidget(m_qualityLabel);
    return row;
}

QTableWidget* NetplayLobby::buildParticipantsTable()
{
    m_table = new QTableWidget(0, 4);
    m_table->setObjectName(QStringLiteral("netplayParticipants"));
    // The labels create the header items. horizontalHeaderItem() returns null before that, so the
    // tool tips below must come after this call.
    m_table->setHorizontalHeaderLabels(
        {translated("Имя"), translated("Роль"), translated("Готовность"), translated("Пинг")});
    m_table->horizontalHeaderItem(1)->setToolTip(
        translated("Участник управляет назначенным ему портом с помощью своего первого контроллера."));
    m_table->horizontalHeaderItem(3)->setToolTip(
        translated("Пинг игрового соединения (UDP), если он уже измерен на этом компьютере. Если игрового "
                   "измерения нет, показан служебный пинг лобби (TCP)."));
    m_table->verticalHeader()->hide();
    QHeaderView* header = m_table->horizontalHeader();
    header->setStretchLastSection(false);
    // The name column takes whatever width the others leave. Role and readiness can be dragged by
    // the user and start from the widths set below; ping follows its contents. The indices match
    // the order of the header labels, so a new column means changing both.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Interactive);
    header->setSectionResizeMode(2, QHeaderView::Interactive);
    header->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    m_table->setColumnWidth(1, 300);
    m_table->setColumnWidth(2, WindowRoom::columnWidthFor(*m_table, 2, LobbyTexts::readinessWords()));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With whole rows and a single selection, at most one participant is selected, which is what
    // the removal buttons act on.
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setMinimumHeight(110);
    return m_table;
}

QLayout* NetplayLobby::buildHostActions()
{
    auto* row = new QHBoxLayout;
    m_kick = button("netplayKick", "Отключить");
    m_sessionBan = button("netplaySessionBan", "Запретить до конца сеанса");
    m_permanentBan = button("netplayPermanentBan", "Запретить навсегда");
    row->addWidget(m_kick);
    row->addWidget(m_sessionBan);
    row->addWidget(m_permanentBan);
    row->addStretch();
    return row;
}

QWidget* NetplayLobby::buildRomGroup()
{
    auto* group = new QGroupBox(translated("Игра и ROM"));
    auto* column = new QVBoxLayout(group);
    m_romName = plainLabel("netplayRomName", translated("Игра не выбрана"));
    m_romName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_romStatus = plainLabel("netplayRomStatus", translated("ROM не выбран"));
    // Sits among the game controls but is refreshed by renderRights(), since like the two rights
    // boxes it can be changed by the host alone.
    m_linkCable = checkBox("netplayLinkCable", "Link Cable / Gear-to-Gear (две консоли)",
                           "Хост включает кабель в этом лобби: Link Cable для Mega Drive или Gear-to-Gear для Game "
                           "Gear. Включение перезапускает игру на двух консолях; выключение продолжает игру на "
                           "консоли A. Игрок 1 управляет консолью A, игрок 2 — консолью B, зрители видят экран "
                           "консоли A.");
    m_transferProgress = new QProgressBar;
    m_transferProgress->setObjectName(QStringLiteral("netplayTransferProgress"));
    // The same range to which renderRom() clamps the reported progress.
    m_transferProgress->setRange(0, 100);

    auto* buttons = new QHBoxLayout;
    m_selectRom = button("netplaySelectRom", "Выбрать свой ROM…");
    m_downloadRom = button("netplayDownloadRom", "Запросить загрузку");
    m_cancelTransfer = button("netplayCancelTransfer", "Отменить передачу");
    buttons->addWidget(m_selectRom);
    buttons->addWidget(m_downloadRom);
    buttons->addWidget(m_cancelTransfer);
    buttons->addStretch();

    column->addWidget(m_romName);
    column->addWidget(m_romStatus);
    column->addWidget(m_linkCable);
    column->addWidget(m_transferProgress);
    column->addLayout(buttons);
    return group;
}

QWidget* NetplayLobby::buildRightsGroup()
{
    auto* group = new QGroupBox(translated("Права участников"));
    auto* column = new QVBoxLayout(group);
    m_allowCommands = checkBox("netplayAllowCommands", "Разрешить игровые команды всем игрокам",
                               "Если выключено, игровые команды доступны только хосту");
    m_allowDownloads = checkBox("netplayAllowDownloads", "Разрешить скачивание ROM у хоста");
    column->addWidget(m_allowCommands);
    column->addWidget(m_allowDownloads);
    return group;
}

// Runs once, from the constructor, after all the builders: connect() fails on a null sender.
// Requests without arguments go from the button's signal straight to the window's signal, which
// drops the clicked(bool) argument.
void NetplayLobby::connectRequests()
{
    connect(m_leave, &QPushButton::clicked, this, &NetplayLobby::leaveRequested);
    connect(m_stopWaiting, &QPushButton::clicked, this, &NetplayLobby::stopWaitingRequested);
    connect(m_copyInvite, &QPushButton::clicked, this, [this] { copyToClipboard(InvitationKind::Plain); });
    connect(m_copyWithPassword, &QPushButton::clicked, this,
            [this] { copyToClipboard(InvitationKind::WithPassword); });
    connect(m_copyLanInvite, &QPushButton::clicked, this, [this] { copyToClipboard(InvitationKind::Lan); });
    connect(m_retryAddress, &QPushButton::clicked, this, &NetplayLobby::retryAddressRequested);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &NetplayLobby::updateHostActions);
    // The two flags are ban and permanent: false, false disconnects the participant, true, false
    // bans for the session, and true, true bans for good.
    connect(m_kick, &QPushButton::clicked, this, [this] { requestRemoval(false, false); });
    connect(m_sessionBan, &QPushButton::clicked, this, [this] { requestRemoval(true, false); });
    connect(m_permanentBan, &QPushButton::clicked, this, [this] { requestRemoval(true, true); });
    connect(m_participants, &LobbyParticipantsTable::rolePicked, this, [this](const QString& id, const QString& role) {
        if (!hosting())
            return;
        // Marked before the signal goes out, because a directly connected receiver may call
        // setState() before emit returns. If the role was refused and the state is unchanged,
        // setState() would otherwise return early and leave the picked role on show.
        m_dirty = true;
        emit roleRequested(id, role);
    });
    connectCheckBox(m_linkCable, &NetplayLobby::linkCableRequested);
    connect(m_selectRom, &QPushButton::clicked, this, &NetplayLobby::chooseRom);
    connect(m_downloadRom, &QPushButton::clicked, this, &NetplayLobby::downloadRomRequested);
    connect(m_cancelTransfer, &QPushButton::clicked, this, &NetplayLobby::cancelTransferRequested);
    connectCheckBox(m_allowCommands, &NetplayLobby::allowCommandsRequested);
    connectCheckBox(m_allowDownloads, &NetplayLobby::allowDownloadsRequested);
}

// A user's toggle is a request: the next state renders again even when it
// is unchanged, so a refused request puts the box back.
void NetplayLobby::connectCheckBox(QCheckBox* box, void (NetplayLobby::*request)(bool))
{
    // toggled also fires when code changes the box, so render code has to go through setChecked(),
    // which blocks signals. Example: the user ticks an unticked box, the flag is raised, the
    // request is refused, and the same state comes back with false; the raised flag forces a
    // render, and the box is unticked without a second request.
    connect(box, &QCheckBox::toggled, this, [this, request](bool checked) {
        m_dirty = true;
        (this->*request)(checked);
    });
}

// No leave request is sent, so closing the window does not end the session. As the event is
// ignored, QWidget::close() reports false although the window has gone from the screen.
void NetplayLobby::closeEvent(QCloseEvent* event)
{
    hide();
    event->ignore();
}

void NetplayLobby::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // State changes that arrived while hidden have left the flag set, and a full render covers the
    // quality too. setQuality() doesn't raise the flag, so without the other branch figures
    // received while hidden would stay undrawn.
    if (m_dirty) {
        render();
    } else {
        refreshQuality();
    }
}

void NetplayLobby::setInvitationSource(InvitationSource source)
{
    m_invitationSource = std::move(source);
    // The invitation text comes from the source and is not part of the state, so comparing states
    // would not notice a new source.
    m_dirty = true;
    if (isVisible())
        render();
}

QString NetplayLobby::invitation(InvitationKind kind) const
{
    // Calling an empty std::function throws std::bad_function_call, hence the test.
    return m_invitationSource ? m_invitationSource(kind) : QString();
}

void NetplayLobby::copyToClipboard(InvitationKind kind) const
{
    // Asks the source again for the wanted kind, since the field holds just the plain invitation.
    // The mode names the ordinary clipboard, not the mouse selection some platforms keep beside
    // it.
    QGuiApplication::clipboard()->setText(invitation(kind), QClipboard::Clipboard);
}

// Reads the selection at the moment of the click and does nothing without one. The permanent flag
// matters only together with ban; a kick ignores it.
void NetplayLobby::requestRemoval(bool ban, bool permanent)
{
    const QString id = m_participants->selectedId();
    if (id.isEmpty())
        return;
    if (ban)
        emit banRequested(id, permanent);
    else
        emit kickRequested(id);
}

void NetplayLobby::chooseRom()
{
    // Two filters separated by a double semicolon: a new game extension belongs inside the first
    // pair of parentheses. An empty path from the chooser sends no request.
    const QString path = m_romChooser->chooseFile(
        this, translated("Выбрать ROM для сетевой игры"),
        translated("Игры (*.md *.gen *.bin *.atf *.smd *.sms *.gg *.sg *.68k *.zip *.7z *.cue *.iso *.chd *.m3u);;"
                   "Все файлы (*)"));
    if (!path.isEmpty())
        emit selectRomRequested(path);
}
