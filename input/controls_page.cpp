// The controls page: construction, edited state, status line and the
// capture bookkeeping shared by the other parts of the page.
#include "input/controls_page.h"

#include "app/text_lookup.h"
#include "input/controller_diagram.h"
#include "input/game_buttons.h"
#include "input/input_manager.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The Russian source text is what translateText() receives, so callers pass the literal
// untranslated. It must be zero-terminated, because fromUtf16() gets no length.
QLabel* newLabel(const char16_t* text, QWidget* parent)
{
    return new QLabel(translateText(QString::fromUtf16(text)), parent);
}

QComboBox* namedCombo(const QString& objectName, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    return box;
}

// The row has no parent yet; it gets an owner when the caller adds it to another layout.
QHBoxLayout* bareRow()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    return row;
}

} // namespace

// controls_page_tables.cpp
void installBindingDelegate(QTableWidget* table);

// The order matters: the widgets must exist before they are connected, and the values set while
// building them must not reach the change handlers. refresh() comes last, when both the widgets
// and the input manager are wired up.
ControlsPage::ControlsPage(InputManager* input, QWidget* parent)
    : QWidget(parent)
    , m_input(input)
{
    // Each command has two key slots, 0 and 1; both are copied here, so the page has its own set
    // to work on.
    for (int command : hotkeyCommandList())
        m_commandKeys.insert(command, {m_input->commandKey(command, 0), m_input->commandKey(command, 1)});
    buildWidgets();
    qApp->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
    connectWidgets();
    connectInputManager();
    refresh();
}

// endCapture() still touches the buttons, the diagram and the status line. They are children of
// this widget and are deleted only by the QWidget destructor, after this body has run.
ControlsPage::~ControlsPage()
{
    qApp->removeEventFilter(this);
    endCapture();
}

void ControlsPage::buildWidgets()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(5);
    buildTopRows(layout);
    // The port and command panels take the same stretch and are meant to alternate in one place;
    // the command panel starts hidden.
    m_portPanel = buildPortPanel();
    layout->addWidget(m_portPanel, 1);
    m_commandPanel = buildCommandPanel();
    layout->addWidget(m_commandPanel, 1);
    m_commandPanel->hide();
    buildButtonRow(layout);
    m_statusLine = new QLabel(this);
    m_statusLine->setWordWrap(true);
    m_statusLine->setMinimumHeight(28);
    layout->addWidget(m_statusLine);
}

void ControlsPage::buildTopRows(QVBoxLayout* layout)
{
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(2);
    m_profileBox = namedCombo(QStringLiteral("profileBox"), this);
    for (int profile = 0; profile < InputProfile::kCount; ++profile)
        m_profileBox->addItem(profileDisplayName(profile), profile);
    // The combo stores the profile id as item data, so the entry is found by id and not by its
    // position. The page opens on the input manager's current system.
    m_profileBox->setCurrentIndex(m_profileBox->findData(m_input->system()));
    m_adapterLabel = newLabel(u"Адаптер контроллеров", this);
    m_adapterBox = namedCombo(QStringLiteral("adapterBox"), this);
    m_adapterBox->setMinimumWidth(170);
    grid->addWidget(newLabel(u"Система", this), 0, 0);
    grid->addWidget(m_adapterLabel, 0, 1);
    grid->addWidget(m_profileBox, 1, 0);
    grid->addWidget(m_adapterBox, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    auto* options = new QHBoxLayout;
    m_mouseCaptureBox = new QCheckBox(translateText(QStringLiteral("Захватывать мышь")), this);
    m_mouseCaptureBox->setObjectName(QStringLiteral("mouseCaptureBox"));
    m_mouseCaptureBox->setChecked(m_input->mouseCaptureEnabled());
    m_backgroundGamepadBox = new QCheckBox(translateText(QStringLiteral("Геймпад работает в фоне")), this);
    m_backgroundGamepadBox->setObjectName(QStringLiteral("backgroundGamepadBox"));
    m_backgroundGamepadBox->setChecked(m_input->backgroundGamepadEnabled());
    options->addWidget(m_mouseCaptureBox);
    options->addWidget(m_backgroundGamepadBox);
    options->addStretch(1);
    layout->addLayout(options);

    // The bar starts without tabs, a state that isCommandTab() has to allow for.
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("mappingTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    layout->addWidget(m_tabs);
}

QWidget* ControlsPage::buildPortPanel()
{
    auto* panel = new QWidget(this);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(5);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(2);

    m_deviceLabel = newLabel(u"Контроллер", panel);
    m_padTypeLabel = newLabel(u"Тип геймпада", panel);
    m_aimLabel = newLabel(u"Прицеливание", panel);
    m_deviceTypeBox = namedCombo(QStringLiteral("deviceTypeBox"), panel);
    m_controllerTypeBox = namedCombo(QStringLiteral("controllerTypeBox"), panel);
    m_controllerTypeBox->addItem(translateText(QStringLiteral("3 кнопки")), 0);
    m_controllerTypeBox->addItem(translateText(QStringLiteral("6 кнопок")), 1);
    m_secondJustifierBox = new QCheckBox(translateText(QStringLiteral("Второй пистолет")), panel);
    m_secondJustifierBox->setObjectName(QStringLiteral("secondJustifierBox"));
    m_aimSourceBox = namedCombo(QStringLiteral("aimSourceBox"), panel);
    m_aimSourceBox->addItem(translateText(QStringLiteral("Мышь")), 0);
    m_aimSourceBox->addItem(translateText(QStringLiteral("Левый стик")), 1);
    grid->addWidget(m_deviceLabel, 0, 0);
    grid->addWidget(m_padTypeLabel, 0, 1);
    // The pad type and aiming controls share the cells (0, 1) and (1, 1), so at most one pair may
    // be visible at a time or they would be drawn over each other.
    grid->addWidget(m_aimLabel, 0, 1);
    grid->addWidget(m_deviceTypeBox, 1, 0);
    grid->addWidget(m_controllerTypeBox, 1, 1);
    grid->addWidget(m_aimSourceBox, 1, 1);
    grid->addWidget(m_secondJustifierBox, 1, 2);

    m_sensitivityLabel = newLabel(u"Скорость стика", panel);
    grid->addWidget(newLabel(u"Геймпад", panel), 2, 0);
    grid->addWidget(newLabel(u"Мёртвая зона", panel), 2, 1);
    grid->addWidget(m_sensitivityLabel, 2, 2);

    m_gamepadBox = new QComboBox(panel);
    m_gamepadBox->setMinimumWidth(230);
    grid->addWidget(m_gamepadBox, 3, 0);
    auto* deadzoneRow = bareRow();
    m_deadzoneSlider = new QSlider(Qt::Horizontal, panel);
    // A new slider stands at 0, so setting this range already moves it to 5 and emits
    // valueChanged. That goes unnoticed because connectWidgets() runs later; the same holds for
    // the sensitivity slider, which moves to 25.
    m_deadzoneSlider->setRange(5, 60);
    m_deadzoneSlider->setMinimumWidth(140);
    m_deadzoneValue = new QLabel(panel);
    m_deadzoneValue->setMinimumWidth(35);
    deadzoneRow->addWidget(m_deadzoneSlider);
    deadzoneRow->addWidget(m_deadzoneValue);
    grid->addLayout(deadzoneRow, 3, 1);
    auto* sensitivityRow = bareRow();
    m_sensitivitySlider = new QSlider(Qt::Horizontal, panel);
    m_sensitivitySlider->setObjectName(QStringLiteral("analogSensitivitySlider"));
    m_sensitivitySlider->setRange(25, 400);
    m_sensitivitySlider->setMinimumWidth(110);
    m_sensitivityValue = new QLabel(panel);
    m_crosshairBox = new QCheckBox(translateText(QStringLiteral("Показывать прицел")), panel);
    m_crosshairBox->setObjectName(QStringLiteral("showCrosshairBox"));
    sensitivityRow->addWidget(m_sensitivitySlider, 1);
    sensitivityRow->addWidget(m_sensitivityValue);
    sensitivityRow->addWidget(m_crosshairBox);
    grid->addLayout(sensitivityRow, 3, 2);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 1);
    panelLayout->addLayout(grid);

    auto* bindingRow = bareRow();
    bindingRow->setSpacing(8);
    m_diagram = new ControllerDiagram(panel);
    m_diagram->setMinimumSize(240, 210);
    m_gameTable = new QTableWidget(panel);
    m_gameTable->setObjectName(QStringLiteral("gameMappingTable"));
    configureTable(m_gameTable, {QStringLiteral("Кнопка"), QStringLiteral("Клавиатура"), QStringLiteral("Геймпад"),
                                 QStringLiteral("Мышь")});
    // The header sections exist only once configureTable() has set the column count. Column 3, for
    // the mouse, is specific to this table, so its fixed width is set here.
    m_gameTable->horizontalHeader()->resizeSection(1, 155);
    m_gameTable->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Fixed);
    m_gameTable->horizontalHeader()->resizeSection(3, 112);
    bindingRow->addWidget(m_diagram, 4);
    bindingRow->addWidget(m_gameTable, 5);
    panelLayout->addLayout(bindingRow, 1);
    return panel;
}

QWidget* ControlsPage::buildCommandPanel()
{
    auto* panel = new QWidget(this);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    // This box sits on the command panel, but currentPlayer() reads it for the whole page. It is
    // the one place that holds the shown player, even while the panel is hidden.
    m_playerBox = namedCombo(QStringLiteral("playerBox"), panel);
    m_playerBox->addItem(translateText(QStringLiteral("Порт 1")), 0);
    m_playerBox->addItem(translateText(QStringLiteral("Порт 2")), 1);
    row->addWidget(newLabel(u"Геймпад порта", panel));
    row->addWidget(m_playerBox);
    row->addStretch(1);
    panelLayout->addLayout(row);
    m_commandTable = new QTableWidget(panel);
    m_commandTable->setObjectName(QStringLiteral("commandMappingTable"));
    configureTable(m_commandTable, {QStringLiteral("Команда"), QStringLiteral("Клавиатура"), QStringLiteral("Геймпад")});
    m_commandTable->horizontalHeader()->resizeSection(1, 125);
    panelLayout->addWidget(m_commandTable);
    return panel;
}

void ControlsPage::buildButtonRow(QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    // Each call appends to the row, so the order of the calls is the order on screen. The stretch
    // added before the last call pushes the defaults button to the right edge.
    auto button = [this, row](const QString& text) {
        auto* result = new QPushButton(translateText(text), this);
        row->addWidget(result);
        return result;
    };
    m_assignButton = button(QStringLiteral("Назначить"));
    m_assignButton->setObjectName(QStringLiteral("assignBinding"));
    m_sequenceButton = button(QStringLiteral("Назначить всё"));
    m_sequenceButton->setObjectName(QStringLiteral("assignSequence"));
    m_sequenceButton->setToolTip(translateText(
        QStringLiteral("Назначить по одному значению в выбранной колонке. Пропущенные действия сохраняют назначения.")));
    m_skipButton = button(QStringLiteral("Пропустить"));
    m_clearKeyButton = button(QStringLiteral("Очистить клавишу"));
    m_clearPadButton = button(QStringLiteral("Очистить геймпад"));
    row->addStretch(1);
    m_defaultsButton = button(QStringLiteral("По умолчанию"));
    layout->addLayout(row);
}

// Runs after all widgets are built, since connecting a null pointer would fail and earlier
// connections would react to the initial values.
void ControlsPage::connectWidgets()
{
    connect(m_profileBox, &QComboBox::currentIndexChanged, this, &ControlsPage::onProfileChanged);
    connect(m_adapterBox, &QComboBox::currentIndexChanged, this, &ControlsPage::onAdapterChanged);
    connect(m_playerBox, &QComboBox::currentIndexChanged, this, &ControlsPage::onPlayerChanged);
    connect(m_gamepadBox, &QComboBox::currentIndexChanged, this, &ControlsPage::onGamepadChosen);
    connect(m_controllerTypeBox, &QComboBox::currentIndexChanged, this, &ControlsPage::onControllerTypeChanged);
    connect(m_deviceTypeBox, &QComboBox::currentIndexChanged, this, &ControlsPage::onDeviceKindChanged);
    connect(m_secondJustifierBox, &QCheckBox::toggled, this, &ControlsPage::onSecondGunToggled);
    connect(m_crosshairBox, &QCheckBox::toggled, this, &ControlsPage::onCrosshairToggled);
    connect(m_aimSourceBox, &QComboBox::currentIndexChanged, this, &ControlsPage::onAimSourceChanged);
    connect(m_deadzoneSlider, &QSlider::valueChanged, this, &ControlsPage::onDeadzoneChanged);
    connect(m_sensitivitySlider, &QSlider::valueChanged, this, &ControlsPage::onSensitivityChanged);
    connect(m_tabs, &QTabBar::currentChanged, this, &ControlsPage::onTabChanged);
    // Both tables use one handler; the lambda passes the table along so that the handler knows
    // which selection changed.
    for (QTableWidget* table : {m_gameTable, m_commandTable}) {
        connect(table, &QTableWidget::itemSelectionChanged, this,
                [this, table] { onTableSelectionChanged(table); });
    }
    connect(m_diagram, &ControllerDiagram::targetClicked, this, &ControlsPage::selectAction);
    connect(m_diagram, &ControllerDiagram::targetDoubleClicked, this, &ControlsPage::onDiagramDoubleClicked);
    connect(m_assignButton, &QPushButton::clicked, this, &ControlsPage::assignSelected);
    connect(m_sequenceButton, &QPushButton::clicked, this, &ControlsPage::startSequence);
    connect(m_skipButton, &QPushButton::clicked, this, &ControlsPage::onSkip);
    // The second argument picks what is cleared: 1 for the keyboard, 2 for the gamepad, the same
    // numbers as the table columns. The selected action is read at the time of the click, not when
    // connecting.
    connect(m_clearKeyButton, &QPushButton::clicked, this, [this] { clearBinding(m_selectedAction, 1); });
    connect(m_clearPadButton, &QPushButton::clicked, this, [this] { clearBinding(m_selectedAction, 2); });
    connect(m_defaultsButton, &QPushButton::clicked, this, &ControlsPage::resetToDefaults);
}

void ControlsPage::connectInputManager()
{
    connect(m_input, &InputManager::jcartChanged, this, &ControlsPage::onJcartChanged);
    connect(m_input, &InputManager::devicesChanged, this, &ControlsPage::refreshGamepadList);
    connect(m_input, &InputManager::bindingCaptured, this, &ControlsPage::onBindingCaptured);
    connect(m_input, &InputManager::captureCancelled, this, &ControlsPage::onCaptureCancelled);
    connect(m_input, &InputManager::previewChanged, this, &ControlsPage::onPreviewChanged);
    // Messages from the input manager reach the status line only while an action is being
    // captured; at other times they are dropped here.
    connect(m_input, &InputManager::notification, this, [this](const QString& message) {
        if (m_captureAction >= 0)
            setStatus(message, false);
    });
}

// Common setup for both tables. Headers arrive untranslated and their number sets the column
// count. At least three are needed, because the resize modes of columns 0 to 2 are set below.
void ControlsPage::configureTable(QTableWidget* table, const QStringList& headers)
{
    QStringList translated;
    for (const QString& header : headers)
        translated.append(translateText(header));
    table->setColumnCount(int(headers.size()));
    table->setHorizontalHeaderLabels(translated);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->setToolTip(translateText(QStringLiteral(
        "Двойной щелчок — добавить назначение; третье заменяет самое старое. Средняя кнопка мыши — очистить оба назначения.")));
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    // The gamepad column takes up the width that the other columns leave over.
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    installBindingDelegate(table);
}

// ---- Edited state ----

int ControlsPage::currentProfile() const
{
    return m_profileBox->currentData().toInt();
}

int ControlsPage::currentPlayer() const
{
    return m_playerBox->currentData().toInt();
}

// Packs profile and player into one number, the key of m_configs and m_dirty. It stays unique as
// long as the player is below kPlayerCount. For profile 0 the key equals the player number.
int ControlsPage::configKey() const
{
    return currentProfile() * kPlayerCount + currentPlayer();
}

// The command tab is by convention the last one. The count check is needed because an empty bar
// has current index -1, which would equal count() - 1 and pass as the command tab.
bool ControlsPage::isCommandTab() const
{
    return m_tabs->count() > 0 && m_tabs->currentIndex() == m_tabs->count() - 1;
}

// Copies the manager's configuration into m_configs on first use; later calls return that same
// copy, so edits stay on the page. The call does not mark anything as changed, which is the job of
// markDirty(). The reference points into the container, so finish with it before entries are added
// or removed.
PlayerConfig& ControlsPage::editedConfigFor(int profile, int player)
{
    const int key = profile * kPlayerCount + player;
    auto it = m_configs.find(key);
    if (it == m_configs.end())
        it = m_configs.insert(key, m_input->playerConfig(profile, player));
    return it.value();
}

PlayerConfig& ControlsPage::editedConfig()
{
    return editedConfigFor(currentProfile(), currentPlayer());
}

// Read-only counterpart of editedConfigFor(): it prefers the page's copy but inserts nothing when
// there is none, so merely showing a player leaves m_configs alone.
PlayerConfig ControlsPage::configFor(int profile, int player) const
{
    const auto it = m_configs.constFind(profile * kPlayerCount + player);
    return it != m_configs.constEnd() ? it.value() : m_input->playerConfig(profile, player);
}

// Differs from configFor() only in the fallback, which is the stored configuration. jcartBase()
// and secondGunAvailable() use it to judge which devices are plugged in.
PlayerConfig ControlsPage::storedOrEdited(int profile, int player) const
{
    const auto it = m_configs.constFind(profile * kPlayerCount + player);
    return it != m_configs.constEnd() ? it.value() : m_input->storedPlayerConfig(profile, player);
}

// The configuration as displayed, which can differ from the edited one. Without an adapter, and
// for a player who is not on the J-Cart, it is returned unchanged. Changes below are made to a
// local copy and never reach m_configs.
PlayerConfig ControlsPage::shownConfig() const
{
    const int player = currentPlayer();
    PlayerConfig config = configFor(currentProfile(), player);
    const int adapter = editedAdapter();
    if (adapter == ControllerAdapter::None && !isJcartPlayer(player))
        return config;
    // Behind an adapter or on the J-Cart the player is shown with a pad, whatever device the
    // configuration names.
    config.controllerType = DeviceKind::Pad;
    // A player marked as changed keeps the connected flag from the edited copy; the preset below
    // must not override it.
    if (m_dirty.contains(configKey()))
        return config;
    // The manager still has no adapter for this profile, so its flags know nothing of the one just
    // chosen here. The players it would serve are shown as connected: if adapterPlayerCount()
    // gives 4, these are players 0 to 3. J-Cart players are treated the same way.
    if (m_input->adapter(currentProfile()) == ControllerAdapter::None) {
        if (player < adapterPlayerCount(adapter) || isJcartPlayer(player))
            config.connected = true;
    }
    return config;
}

// Built from shownConfig() and not from the edited configuration, so that a player behind an
// adapter gets the buttons of a pad.
QList<int> ControlsPage::playerActions() const
{
    const PlayerConfig config = shownConfig();
    const auto buttons = buttonList(currentProfile(), config.sixButton, config.controllerType);
    return QList<int>(buttons.begin(), buttons.end());
}

// m_adapters holds only choices made on this page; a profile without an entry falls back to the
// manager's adapter.
int ControlsPage::editedAdapterOf(int profile) const
{
    return m_adapters.value(profile, m_input->adapter(profile));
}

int ControlsPage::editedAdapter() const
{
    return editedAdapterOf(currentProfile());
}

// The page must show the Mega Drive and the manager must be running it: browsing to that profile
// while another system is active does not bring up the J-Cart.
bool ControlsPage::jcartShown() const
{
    return currentProfile() == InputProfile::MegaDrive && m_input->system() == InputProfile::MegaDrive
        && m_input->jcartEnabled();
}

// Returns the first of the two consecutive player numbers that belong to the J-Cart, or 0 for
// none. The number depends on how many players the chosen adapter takes up, so it is worked out
// from the edited state and can change before anything is applied.
int ControlsPage::jcartBase() const
{
    if (!jcartShown())
        return 0;
    const int adapter = editedAdapter();
    // Has to come before the check against None further down, which would otherwise give these
    // adapters 5.
    if (adapter > 7)
        return 2;
    if (adapter == ControllerAdapter::TeamPlayerBothPorts || adapter == ControllerAdapter::MasterTapBothPorts)
        return 8;
    if (adapter == ControllerAdapter::FourWayPlay)
        return 4;
    if (adapter != ControllerAdapter::None)
        return 5;
    // With neither the adapter nor players 1 and 2 changed on the page, the manager's own number
    // is still right. The keys 1 and 2 are configKey() values, here those of profile 0.
    if (!m_adapterChanged.contains(InputProfile::MegaDrive) && !m_dirty.contains(1) && !m_dirty.contains(2))
        return m_input->jcartBase();
    const PlayerConfig first = storedOrEdited(InputProfile::MegaDrive, 1);
    const PlayerConfig second = storedOrEdited(InputProfile::MegaDrive, 2);
    // A connected second gun takes up one more player number. With a Justifier on player 1 and
    // player 2 connected the base is 3, so the J-Cart has players 3 and 4; without the second gun
    // it has 2 and 3.
    if (first.connected && first.controllerType == DeviceKind::Justifier)
        return 2 + (second.connected ? 1 : 0);
    return 2;
}

// Base 0 must be excluded first, or players 0 and 1 would count as J-Cart players whenever there
// is none. With base 5 the test accepts 5 and 6. It depends on jcartBase(), which must therefore
// not call shownConfig(), as that would recurse.
bool ControlsPage::isJcartPlayer(int player) const
{
    const int base = jcartBase();
    return base != 0 && player >= base && player < base + 2;
}

// Applies the same condition as jcartBase() uses for its extra player, so the two should be
// changed together.
bool ControlsPage::secondGunAvailable() const
{
    if (currentProfile() != InputProfile::MegaDrive)
        return false;
    const PlayerConfig first = storedOrEdited(InputProfile::MegaDrive, 1);
    const PlayerConfig second = storedOrEdited(InputProfile::MegaDrive, 2);
    return first.connected && first.controllerType == DeviceKind::Justifier && second.connected;
}

// Marks only the player shown at this moment. Call it before the profile or player selection moves
// on, or the wrong key is recorded.
void ControlsPage::markDirty()
{
    m_dirty.insert(configKey());
}

// ---- Public interface ----

ControlsPage::ViewState ControlsPage::viewState() const
{
    return {currentProfile(), currentPlayer(), isCommandTab()};
}

// Values that no longer exist in a combo are skipped and the current entry stays. The signals of
// both combos are blocked while they are set, so their change handlers stay quiet and refresh() is
// called explicitly instead.
void ControlsPage::restoreViewState(const ViewState& state)
{
    endCapture();
    {
        const QSignalBlocker profileBlock(m_profileBox);
        const int profileIndex = m_profileBox->findData(state.profile);
        if (profileIndex >= 0)
            m_profileBox->setCurrentIndex(profileIndex);
    }
    // The page is brought up to date for the new profile before the player is looked up in the
    // player box.
    refresh();
    {
        const QSignalBlocker playerBlock(m_playerBox);
        const int playerIndex = m_playerBox->findData(state.player);
        if (playerIndex >= 0)
            m_playerBox->setCurrentIndex(playerIndex);
    }
    refresh();
    // Player tabs share their index with the entries of the player box, and the command tab comes
    // after them. The tab bar is not blocked, so a change of index still runs onTabChanged().
    m_tabs->setCurrentIndex(state.commandTab ? m_tabs->count() - 1 : m_playerBox->currentIndex());
}

// Unlike restoreViewState() this leaves signals on, so each step runs the same handlers as a
// choice by the user. The profile goes first, and the player is searched for only after its
// handler has returned.
void ControlsPage::showLocation(int profile, int player, bool commandTab)
{
    const int profileIndex = m_profileBox->findData(profile);
    if (profileIndex >= 0)
        m_profileBox->setCurrentIndex(profileIndex);
    const int playerIndex = m_playerBox->findData(player);
    if (playerIndex >= 0)
        m_playerBox->setCurrentIndex(playerIndex);
    m_tabs->setCurrentIndex(commandTab ? m_tabs->count() - 1 : m_playerBox->currentIndex());
}

// An embedded page hides its own status line; the messages still go out through feedbackChanged(),
// where the host can show them.
void ControlsPage::setEmbedded(bool embedded)
{
    m_embedded = embedded;
    m_statusLine->setVisible(!embedded);
}

// Locks only the four controls that decide which hardware is connected; key and button assignments
// stay editable. Unlocking replaces the explanation with an empty tooltip.
void ControlsPage::setHardwareLocked(bool locked)
{
    const QString tip
        = locked ? translateText(QStringLiteral("Тип и подключение контроллеров заданы записью ввода до её остановки."))
                 : QString();
    for (QWidget* widget : {static_cast<QWidget*>(m_adapterBox), static_cast<QWidget*>(m_deviceTypeBox),
                            static_cast<QWidget*>(m_controllerTypeBox), static_cast<QWidget*>(m_secondJustifierBox)}) {
        widget->setEnabled(!locked);
        widget->setToolTip(tip);
    }
}

void ControlsPage::cancelCapture()
{
    endCapture();
}

QString ControlsPage::statusText() const
{
    return m_statusLine->text();
}

// The signal is emitted for each message, including the empty one that clears the status, so a
// listener can clear its own display too.
void ControlsPage::setStatus(const QString& message, bool error)
{
    m_statusLine->setText(message);
    m_statusLine->setVisible(!m_embedded);
    emit feedbackChanged(message, error);
    // The text colour follows the background so that it stays readable. Both tests split at the
    // same point: 127 counts as dark and 128 as light, so an error on a white base (255) gets the
    // dark red.
    const int lightness = palette().color(QPalette::Base).lightness();
    const QColor colour = error ? QColor(lightness > 127 ? "#a43028" : "#f5907a")
                                : QColor(lightness < 128 ? "#74de99" : "#1d7f41");
    m_statusLine->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
}

// Ends a single capture as well as a sequence, and may be called when neither is running. What was
// pending has to be noted, and its mark removed, before the fields are reset, since both need the
// old values.
void ControlsPage::endCapture()
{
    const bool pending = m_captureAction >= 0 || !m_sequence.isEmpty();
    markPending(m_captureAction, m_captureKind, false);
    m_captureAction = -1;
    m_captureKind = 0;
    m_sequence.clear();
    m_sequencePosition = 0;
    m_skipping = false;
    // The page's own state is already cleared here, so a handler that runs because of the
    // cancellation finds no capture left to end.
    if (m_input->isCapturing())
        m_input->cancelCapture();
    // The status is cleared only if something was really interrupted; otherwise a call made as a
    // precaution would wipe an unrelated message.
    if (pending)
        setStatus(QString(), false);
    updateButtons();
}

void ControlsPage::updateButtons()
{
    // The button row is built after the panels, so a call before that point has no buttons to
    // update and returns.
    if (!m_skipButton)
        return;
    const bool selected = m_selectedAction >= 0;
    m_assignButton->setEnabled(selected);
    m_clearPadButton->setEnabled(selected);
    m_clearKeyButton->setVisible(true);
    m_clearKeyButton->setEnabled(selected);
    m_sequenceButton->setEnabled(true);
    // Skipping makes sense only in a sequence; during a single capture the list is empty and the
    // button stays disabled.
    m_skipButton->setEnabled(m_captureAction >= 0 && !m_sequence.isEmpty());
    // Actions on the command tab are not controller buttons, so -1 removes the selection there
    // instead of outlining a button that happens to have the same number.
    m_diagram->setSelection(isCommandTab() ? -1 : m_selectedAction, m_captureAction >= 0);
}
