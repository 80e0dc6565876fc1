/*
 * Builds the input editor window, turns clicks, keys and grid gestures into TasCommand values sent
 * through the command signal, and shows the project state that applyViewState receives. Each
 * snapshot is kept in m_last, which the handlers consult to decide what is allowed and what to
 * send. The table shows one section of the recording at a time, so rows become frames by adding
 * the model's section start. Row contents arrive in windows: scrolling, resizing or changing
 * section schedules a request, and a sequence number matches it with its answer. Range commands
 * share selectedRange, where a wide range held in m_wide overrides the selection in the grid.
 */
#include "ui/tas_editor_dialog.h"

#include "app/text_lookup.h"
#include "ui/menu_tool_button.h"
#include "ui/tas_grid.h"
#include "ui/tas_table_model.h"
#include "ui/tool_glyph.h"
#include "ui/user_prompts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr quint64 kSection = TasTableModel::sectionRows;
// Lead kept in front of a frame when the table is moved to show it: frame 10000 gives a section
// that starts at 5904, and a frame below 4096 gives one that starts at 0.
constexpr quint64 kHalfSection = 4096;
// Spin boxes and input dialogs work with int, so frame numbers are capped at a value that fits one
// before they are handed over.
constexpr int kFrameLimit = 1000000000;

QString text(const char* source)
{
    return translateText(QString::fromUtf8(source));
}

// The icon takes ownership of the engine, and the parent owns the button. With no caption on the
// button, the tooltip is the text that tells the user what it does.
QPushButton* symbolButton(int glyph, const char* tip, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setIcon(QIcon(new UiSymbol::Engine(glyph)));
    button->setFixedWidth(30);
    button->setToolTip(text(tip));
    return button;
}

// The colour is written into the style sheet as #rrggbb when the entry is built. The parent owns
// both widgets, so callers may ignore the returned swatch.
QWidget* legendEntry(const QColor& colour, const char* label, QHBoxLayout* row, QWidget* parent)
{
    auto* swatch = new QWidget(parent);
    swatch->setFixedSize(9, 9);
    swatch->setStyleSheet(QStringLiteral("background-color:%1;").arg(colour.name()));
    row->addWidget(swatch);
    row->addWidget(new QLabel(text(label), parent));
    return swatch;
}

// The single-frame fields a paint gesture writes in its first row only.
bool isSingleFrameField(quint32 field)
{
    return field == 4 || field == 17 || field == 33 || field == 35;
}

} // namespace

// CustomizeWindowHint drops the default title bar buttons, leaving the title and the close button
// asked for here. Applying an empty state at the end sets labels and enabled states by the same
// path as later snapshots. That path uses the widgets, so buildWidgets has to run before it.
TasEditorDialog::TasEditorDialog(UserPrompts& prompts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
    , m_prompts(prompts)
{
    setObjectName(QStringLiteral("tasEditorDialog"));
    setWindowTitle(text("Редактор ввода (TAS)"));
    setWindowModality(Qt::NonModal);
    resize(1000, 620);
    buildWidgets();
    buildShortcuts();
    applyViewState(TasViewState());
}

TasEditorDialog::~TasEditorDialog() = default;

void TasEditorDialog::buildWidgets()
{
    auto* layout = new QVBoxLayout(this);

    auto* row1 = new QHBoxLayout;
    auto* projectButton = new MenuToolButton(this);
    projectButton->setText(text("Проект"));
    auto* projectMenu = new QMenu(projectButton);
    connect(projectMenu->addAction(text("Новый")), &QAction::triggered, this, [this] { newProject(); });
    connect(projectMenu->addAction(text("Открыть проект…")), &QAction::triggered, this, [this] { openOrImport(true); });
    connect(projectMenu->addAction(text("Сохранить проект…")), &QAction::triggered, this, [this] { saveOrExport(true); });
    projectMenu->addSeparator();
    connect(projectMenu->addAction(text("Импорт VCM…")), &QAction::triggered, this, [this] { openOrImport(false); });
    connect(projectMenu->addAction(text("Экспорт VCM…")), &QAction::triggered, this, [this] { saveOrExport(false); });
    projectButton->setMenu(projectMenu);
    row1->addWidget(projectButton);
    m_undo = new QPushButton(text("Отменить"), this);
    m_redo = new QPushButton(text("Повторить"), this);
    connect(m_undo, &QPushButton::clicked, this, [this] { emitCommand(TasCommand::Undo); });
    connect(m_redo, &QPushButton::clicked, this, [this] { emitCommand(TasCommand::Redo); });
    row1->addWidget(m_undo);
    row1->addWidget(m_redo);
    row1->addStretch();
    m_players = new MenuToolButton(this);
    m_players->setObjectName(QStringLiteral("tasPlayers"));
    m_players->setToolTip(text("Показ и запись выбранных игроков"));
    // Stays empty here. The entries are made by rebuildPlayersMenu once a snapshot changes the set
    // of available players.
    m_playersMenu = new QMenu(m_players);
    m_players->setMenu(m_playersMenu);
    row1->addWidget(m_players);
    m_locationsToggle = new QToolButton(this);
    m_locationsToggle->setObjectName(QStringLiteral("tasLocationsToggle"));
    m_locationsToggle->setText(text("Отметки и варианты"));
    m_locationsToggle->setCheckable(true);
    // Checked before the toggled signal is connected further down, because the handler uses
    // m_locations, which does not exist yet at this point.
    m_locationsToggle->setChecked(true);
    row1->addWidget(m_locationsToggle);
    layout->addLayout(row1);

    auto* row2 = new QHBoxLayout;
    // The command's value is unsigned, so a step of -1 travels as 18446744073709551615 and reads
    // as -1 again once cast to a signed 64-bit number.
    const auto stepButton = [this](QStyle::StandardPixmap icon, const char* tip, qint64 step) {
        auto* button = new QPushButton(this);
        button->setIcon(style()->standardIcon(icon));
        button->setIconSize(QSize(16, 16));
        button->setFixedWidth(32);
        button->setToolTip(text(tip));
        button->setAccessibleName(text(tip));
        connect(button, &QPushButton::clicked, this, [this, step] { emitCommand(TasCommand::Step, 0, 1, quint64(step)); });
        return button;
    };
    row2->addWidget(stepButton(QStyle::SP_MediaSkipBackward, "Предыдущий кадр", -1));
    row2->addWidget(stepButton(QStyle::SP_MediaSkipForward, "Следующий кадр", 1));
    m_play = new QPushButton(text("Воспроизвести"), this);
    // The value is the wanted state, not a toggle: 0 while the last snapshot says playing,
    // otherwise 1. It is worked out at the click, so it follows the newest snapshot.
    connect(m_play, &QPushButton::clicked, this,
            [this] { emitCommand(TasCommand::Play, 0, 1, m_last.playing ? 0 : 1); });
    row2->addWidget(m_play);
    m_recordOver = new QPushButton(text("Запись поверх"), this);
    // Built by hand because emitCommand carries no mask. Bit n stands for port n. The selection is
    // cut down to the available players, since it can still hold bits of players that have gone.
    connect(m_recordOver, &QPushButton::clicked, this, [this] {
        TasCommand record;
        record.kind = TasCommand::RecordOver;
        record.value = m_last.recordingOver ? 0 : 1;
        record.mask = quint16(m_selectedPlayers & m_availablePlayers);
        emit command(record);
    });
    row2->addWidget(m_recordOver);
    m_frameBox = new QSpinBox(this);
    m_frameBox->setRange(0, kFrameLimit);
    m_frameBox->setPrefix(text("Кадр") + QStringLiteral(": "));
    row2->addWidget(m_frameBox);
    auto* go = new QPushButton(text("Перейти"), this);
    // Following is switched on before the seek goes out, so that the snapshots reporting the new
    // frame also move the table to it.
    connect(go, &QPushButton::clicked, this, [this] {
        m_follow->setChecked(true);
        emitCommand(TasCommand::Seek, quint64(m_frameBox->value()));
    });
    row2->addWidget(go);
    auto* cancelSeek = new QPushButton(text("Отменить переход"), this);
    connect(cancelSeek, &QPushButton::clicked, this, [this] { emitCommand(TasCommand::Stop); });
    row2->addWidget(cancelSeek);
    m_follow = new QCheckBox(text("Следить"), this);
    m_follow->setChecked(true);
    row2->addWidget(m_follow);
    row2->addStretch();
    layout->addLayout(row2);

    auto* row3 = new QHBoxLayout;
    m_mode = new QLabel(this);
    m_mode->setObjectName(QStringLiteral("tasMode"));
    row3->addWidget(m_mode);
    row3->addStretch();
    legendEntry(QColor(0x18, 0xa0, 0x97), "Текущий кадр", row3, this);
    legendEntry(palette().color(QPalette::Highlight), "Выделение", row3, this);
    legendEntry(QColor(0xce, 0x8b, 0x24), "Нужен расчёт", row3, this);
    layout->addLayout(row3);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    // Dragging the splitter cannot squeeze either side away, which leaves the toggle button as the
    // way to hide the side panel.
    splitter->setChildrenCollapsible(false);
    m_model = new TasTableModel(this);
    // Edits that the model makes itself leave through the same signal as the dialog's own
    // commands, so a receiver needs one connection.
    m_model->setCommandCallback([this](const TasCommand& edit) { emit command(edit); });
    m_grid = new TasGrid(splitter);
    m_grid->setObjectName(QStringLiteral("tasGrid"));
    // The header is replaced before the resize mode and section size are set, because those
    // settings belong to the header object in place at the time.
    m_grid->setHorizontalHeader(new TasHeader(m_grid));
    m_grid->setModel(m_model);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_grid->horizontalHeader()->setDefaultSectionSize(34);
    m_grid->setColumnWidth(0, 84);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_grid->setAlternatingRowColors(true);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    m_grid->setItemDelegate(new TasCellDelegate(m_grid));
    // Passes the start and end of a grid gesture on as a group bracket, the same one that
    // ShiftButtons puts around its commands. Each start needs its matching end.
    m_grid->groupHandler = [this](bool starting) {
        emitCommand(starting ? TasCommand::BeginEditGroup : TasCommand::EndEditGroup);
    };
    m_grid->paintHandler = [this](int first, int last, int column, bool value) {
        paintCells(first, last, column, value);
    };
    // A reset can bring other columns or header texts, so the widths are measured again.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { fitColumnWidths(); });
    connect(m_grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scheduleViewRequest(); });
    // In the frame column a double click seeks; other columns keep it for editing through the edit
    // triggers. Row 5 in a section that starts at 5904 seeks to frame 5909.
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.column() == 0)
            emitCommand(TasCommand::Seek, m_model->sectionStart() + quint64(std::max(index.row(), 0)));
    });
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { showGridContextMenu(at); });
    // A new selection in the grid ends a wide range. Without this, selectedRange would go on
    // returning the old wide range and commands would miss the rows just picked. The connection
    // has to follow setModel, which installs the selection model used here.
    connect(m_grid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        m_wide.active = false;
        m_notice->hide();
    });
    splitter->addWidget(m_grid);

    m_locations = new QWidget(splitter);
    m_locations->setObjectName(QStringLiteral("tasLocations"));
    m_locations->setMinimumWidth(210);
    auto* side = new QVBoxLayout(m_locations);
    side->setContentsMargins(0, 0, 0, 0);
    side->addWidget(new QLabel(text("Отметки"), m_locations));
    m_markers = new QListWidget(m_locations);
    m_markers->setObjectName(QStringLiteral("tasMarkers"));
    side->addWidget(m_markers, 1);
    auto* markerRow = new QHBoxLayout;
    auto* goMarker = new QPushButton(text("Перейти"), m_locations);
    auto* addMark = symbolButton(6, "Добавить отметку", m_locations);
    auto* deleteMark = symbolButton(5, "Удалить отметку", m_locations);
    markerRow->addWidget(goMarker);
    markerRow->addWidget(addMark);
    markerRow->addWidget(deleteMark);
    side->addLayout(markerRow);
    side->addWidget(new QLabel(text("Варианты"), m_locations));
    m_variants = new QListWidget(m_locations);
    m_variants->setObjectName(QStringLiteral("tasBranches"));
    side->addWidget(m_variants, 1);
    auto* variantRow = new QHBoxLayout;
    auto* apply = new QPushButton(text("Применить"), m_locations);
    auto* saveVariantButton = symbolButton(6, "Сохранить вариант", m_locations);
    auto* deleteVariant = symbolButton(5, "Удалить вариант", m_locations);
    variantRow->addWidget(apply);
    variantRow->addWidget(saveVariantButton);
    variantRow->addWidget(deleteVariant);
    side->addLayout(variantRow);
    connect(goMarker, &QPushButton::clicked, this, [this] { actOnCurrent(m_markers, TasCommand::Seek); });
    connect(m_markers, &QListWidget::itemDoubleClicked, this, [this] { actOnCurrent(m_markers, TasCommand::Seek); });
    connect(addMark, &QPushButton::clicked, this, [this] { addMarker(); });
    connect(deleteMark, &QPushButton::clicked, this, [this] { actOnCurrent(m_markers, TasCommand::DeleteMarker); });
    connect(apply, &QPushButton::clicked, this, [this] { actOnCurrent(m_variants, TasCommand::SwitchVariant); });
    connect(m_variants, &QListWidget::itemDoubleClicked, this,
            [this] { actOnCurrent(m_variants, TasCommand::SwitchVariant); });
    connect(saveVariantButton, &QPushButton::clicked, this, [this] { saveVariant(); });
    connect(deleteVariant, &QPushButton::clicked, this, [this] { actOnCurrent(m_variants, TasCommand::DeleteVariant); });
    splitter->addWidget(m_locations);
    // Extra width goes to the grid, while the side panel keeps its size when the window grows.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({740, 230});
    layout->addWidget(splitter, 1);
    connect(m_locationsToggle, &QToolButton::toggled, this, [this](bool shown) {
        m_locations->setVisible(shown);
        scheduleViewRequest();
    });

    auto* row4 = new QHBoxLayout;
    const QString sectionTip =
        text("Переход между участками таблицы по %1 кадров. Длина записи не ограничена размером участка.").arg(kSection);
    auto* previousSection = new QPushButton(style()->standardIcon(QStyle::SP_ArrowLeft), text("Предыдущий участок"), this);
    auto* nextSection = new QPushButton(style()->standardIcon(QStyle::SP_ArrowRight), text("Следующий участок"), this);
    previousSection->setToolTip(sectionTip);
    nextSection->setToolTip(sectionTip);
    connect(previousSection, &QPushButton::clicked, this, [this] { moveSection(false); });
    connect(nextSection, &QPushButton::clicked, this, [this] { moveSection(true); });
    row4->addWidget(previousSection);
    row4->addWidget(nextSection);
    const std::pair<const char*, qint32> rangeButtons[] = {{"Копировать", TasCommand::Copy},
                                                           {"Вставить", TasCommand::Paste},
                                                           {"Вставить кадры…", TasCommand::InsertFrames},
                                                           {"Удалить кадры", TasCommand::DeleteFrames},
                                                           {"Очистить ввод", TasCommand::ClearInput}};
    for (const auto& [label, kind] : rangeButtons) {
        auto* button = new QPushButton(text(label), this);
        // The init capture gives each lambda its own copy of the kind, which outlives the local
        // array. A structured binding cannot be captured by plain name before C++20.
        connect(button, &QPushButton::clicked, this, [this, kind = kind] { runRangeCommand(kind); });
        row4->addWidget(button);
    }
    row4->addStretch();
    layout->addLayout(row4);

    // Shown by showWideSelection while a wide range is in force, and hidden again when the grid
    // selection changes.
    m_notice = new QLabel(this);
    m_notice->hide();
    m_status = new QLabel(this);
    m_error = new QLabel(this);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #c45050"));
    layout->addWidget(m_notice);
    layout->addWidget(m_status);
    layout->addWidget(m_error);
}

void TasEditorDialog::buildShortcuts()
{
    const auto shortcut = [this](const QKeySequence& keys, std::function<void()> action) {
        auto* item = new QShortcut(keys, this);
        // The keys work while the focus is inside this dialog. As the window is not modal, other
        // windows of the program can use the same keys for themselves.
        item->setContext(Qt::WidgetWithChildrenShortcut);
        connect(item, &QShortcut::activated, this, std::move(action));
    };
    shortcut(QKeySequence::Open, [this] { openOrImport(true); });
    shortcut(QKeySequence::Save, [this] { saveOrExport(true); });
    shortcut(QKeySequence::Undo, [this] { emitCommand(TasCommand::Undo); });
    shortcut(QKeySequence::Redo, [this] { emitCommand(TasCommand::Redo); });
    shortcut(QKeySequence::SelectAll, [this] { selectAllFrames(); });
    shortcut(QKeySequence::Copy, [this] { runRangeCommand(TasCommand::Copy); });
    shortcut(QKeySequence::Paste, [this] { runRangeCommand(TasCommand::Paste); });
    // Delete sends ClearInput, not DeleteFrames, which has a button and a menu entry of its own.
    shortcut(QKeySequence(Qt::Key_Delete), [this] { runRangeCommand(TasCommand::ClearInput); });
}

// Shortcut for commands that need no more than these four values. Those that carry a text, port,
// mask, field or sequence number fill in a TasCommand themselves.
void TasEditorDialog::emitCommand(qint32 kind, quint64 frame, quint64 count, quint64 value)
{
    TasCommand out;
    out.kind = kind;
    out.frame = frame;
    out.count = count;
    out.value = value;
    emit command(out);
}

// ---- View states -------------------------------------------------------------------

bool TasEditorDialog::rebuildList(QListWidget* list, const QList<QPair<QString, quint64>>& items)
{
    // The current entry is remembered by its data, not its row, so it survives insertions: with
    // 200 current among 100 and 200, adding 150 leaves 200 current. The data is copied out here
    // because clear() deletes the items.
    const QListWidgetItem* current = list->currentItem();
    const QVariant remembered = current ? current->data(Qt::UserRole) : QVariant();
    const int scroll = list->verticalScrollBar()->value();
    const QSignalBlocker blocker(list);
    list->clear();
    for (const auto& [label, data] : items) {
        auto* item = new QListWidgetItem(label, list);
        item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(data));
        item->setToolTip(label);
        if (remembered.isValid() && remembered.toULongLong() == data)
            list->setCurrentItem(item);
    }
    // Reached with no current item when nothing was current before or the remembered entry is
    // gone. The first row then takes over, so the buttons beside the list have something to act
    // on.
    if (!list->currentItem() && list->count() > 0)
        list->setCurrentRow(0);
    // Restored after the current item is set, because making an item current can scroll the list.
    list->verticalScrollBar()->setValue(scroll);
    return true;
}

void TasEditorDialog::applyViewState(const TasViewState& state)
{
    // Both comparisons need the previous snapshot, so they run before m_last is overwritten. The
    // lists are then rebuilt when their contents differ, not on each snapshot that arrives during
    // playback.
    bool marksChanged = state.marks.size() != m_last.marks.size();
    for (qsizetype i = 0; !marksChanged && i < state.marks.size(); ++i)
        marksChanged = !(state.marks[i] == m_last.marks[i]);
    bool variantsChanged = state.variants.size() != m_last.variants.size();
    // The loop runs only when both lists have the same size, so the index is valid in the old one
    // too.
    for (qsizetype i = 0; !variantsChanged && i < state.variants.size(); ++i) {
        const TasVariantInfo& a = state.variants[i];
        const TasVariantInfo& b = m_last.variants[i];
        variantsChanged = a.id != b.id || a.frame != b.frame || a.name != b.name;
    }
    // Saved before the overwrite as well: the frame tells whether the position moved, and the flag
    // tells whether this snapshot closed the project.
    const quint64 previousFrame = m_last.currentFrame;
    const bool projectWasOpen = m_last.projectOpen;
    m_last = state;

    QString title = text("Редактор ввода (TAS)");
    if (!m_last.projectPath.isEmpty())
        title += QStringLiteral(" — ") + QFileInfo(m_last.projectPath).fileName();
    if (m_last.dirty)
        title += QStringLiteral(" *");
    setWindowTitle(title);

    // An entry reads like "120 · name" and stores the frame as its data, which is what a seek or a
    // deletion sends later.
    if (marksChanged || m_markers->count() != m_last.marks.size()) {
        QList<QPair<QString, quint64>> items;
        for (const TasMark& mark : m_last.marks)
            items.append({QString::number(mark.frame) + QStringLiteral(" · ") + mark.text, mark.frame});
        rebuildList(m_markers, items);
    }
    if (variantsChanged) {
        QList<QPair<QString, quint64>> items;
        // The stored data is the variant's id here, so variants with the same frame and name stay
        // distinct.
        for (const TasVariantInfo& variant : m_last.variants)
            items.append({QString::number(variant.frame) + QStringLiteral(" · ") + variant.name, variant.id});
        rebuildList(m_variants, items);
    }

    // Reads every tenth entry of ports, starting at 0, and treats a nonzero one as a present
    // player: port 2 is decided by entry 20. The result has one bit per port.
    quint32 available = 0;
    for (quint32 port = 0; port < 8; ++port) {
        if (m_last.ports[size_t(port) * 10] != 0)
            available |= 1u << port;
    }
    if (available != m_availablePlayers) {
        // If all players were selected so far, newcomers join the selection; a narrower choice is
        // kept. With players 1 and 2 available and both selected (binary 11), the arrival of
        // player 3 makes it 111, while a selection of 01 stays 01. With none available before, the
        // test holds too, so the first players to appear are all selected.
        if ((m_availablePlayers & ~m_selectedPlayers) == 0)
            m_selectedPlayers = available;
        m_availablePlayers = available;
        // The menu comes first, because updatePlayerFilter sets the check marks on its entries and
        // builds the button caption from them.
        rebuildPlayersMenu();
        updatePlayerFilter();
    }
    m_model->setViewState(m_last, m_selectedPlayers);
    updateEnabledStates();
    updateLabels(previousFrame);

    // A position equal to frameCount lies past the last frame and has no row to show, so following
    // waits until the position is inside the recording.
    if (m_follow->isChecked() && m_last.currentFrame < m_last.frameCount) {
        const quint64 current = m_last.currentFrame;
        const quint64 start = m_model->sectionStart();
        // A frame outside the section shown moves the section so that the frame has up to 4096
        // rows before it. The section start is read again below, since this may have changed it.
        if (current < start || current >= start + kSection)
            resetSection(current < kHalfSection ? 0 : current - kHalfSection);
        // While paused on the same frame the table is not scrolled, so the user can look elsewhere
        // without being pulled back by each snapshot.
        if (m_last.playing || m_last.seeking || current != previousFrame)
            m_grid->scrollTo(m_model->index(int(current - m_model->sectionStart()), 0), QAbstractItemView::EnsureVisible);
    }
    // An older windowSequence means the answer to the latest request is still on its way, so
    // nothing more is asked for yet.
    if (m_last.projectOpen && m_last.windowSequence >= m_requestSequence) {
        const quint64 top = m_model->sectionStart() + quint64(std::max(m_grid->rowAt(0), 0));
        // Testing top against windowFirst first keeps the unsigned subtraction from wrapping. An
        // empty recording has no rows to deliver, and without the frameCount test each answer
        // would trigger another request.
        if ((top < m_last.windowFirst || top - m_last.windowFirst >= quint64(m_last.rows.size()))
            && m_last.frameCount != 0)
            scheduleViewRequest();
    }
    // Emitted last, when the widgets already show the closed state, and only on the change from
    // open to closed.
    if (projectWasOpen && !m_last.projectOpen)
        emit projectClosed();
}

void TasEditorDialog::updateEnabledStates()
{
    const bool open = m_last.projectOpen;
    const bool busy = m_last.fileTaskRunning;
    m_grid->setEnabled(open && !busy);
    m_locations->setEnabled(open && !busy);
    m_undo->setEnabled(m_last.canUndo && !busy);
    m_redo->setEnabled(m_last.canRedo && !busy);
    m_play->setEnabled(open && !m_last.seeking);
    // A running recording can be ended even during a file task or a seek. Starting one needs
    // neither in progress and at least one selected player who is present, which is why
    // updatePlayerFilter calls this method too.
    m_recordOver->setEnabled(open
                             && (m_last.recordingOver
                                 || (!busy && !m_last.seeking && (m_selectedPlayers & m_availablePlayers) != 0)));
}

void TasEditorDialog::updateLabels(quint64)
{
    m_play->setText(m_last.playing ? text("Пауза") : text("Воспроизвести"));
    m_recordOver->setText(m_last.recordingOver ? text("Закончить запись") : text("Запись поверх"));
    QString mode;
    // The order sets the priority: recording hides seeking, and seeking hides playback. A snapshot
    // with both seeking and playing set is shown as seeking.
    if (!m_last.projectOpen)
        mode = text("Нет проекта");
    else if (m_last.recordingOver)
        mode = m_last.playing ? text("Запись поверх — идёт") : text("Запись поверх — пауза");
    else if (m_last.seeking)
        mode = text("Пересчёт");
    else if (m_last.playing)
        mode = text("Воспроизведение");
    else
        mode = text("Просмотр — пауза");
    m_mode->setText(mode);
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    m_mode->setFont(bold);
    // Starting from the dialog's own palette each time removes the red again when recording ends.
    QPalette modePalette = palette();
    if (m_last.recordingOver) {
        // The lightness of the base colour tells a light theme from a dark one: dark red is used
        // from 128 upwards, light red below.
        const QColor colour = palette().color(QPalette::Base).lightness() >= 128 ? QColor(0xb2, 0x22, 0x22)
                                                                                  : QColor(0xff, 0x83, 0x83);
        // Set for all three groups, so the colour stays when the window loses focus or is
        // disabled.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            modePalette.setBrush(group, QPalette::WindowText, colour);
    }
    m_mode->setPalette(modePalette);
    // Each snapshot replaces this text, so a message that runRangeCommand puts here lasts until
    // the next one.
    m_error->setText(m_last.message);

    QString status;
    if (m_last.projectOpen) {
        // Sizes are given in bytes and shown in MiB with one decimal, so 1572864 reads 1.5. The
        // last placeholder is empty unless a seek is running; its own %1 is filled before it is
        // inserted.
        status = text("Кадр %1 / %2 · кэш %3 МиБ · ввод %4 МиБ%5")
                     .arg(m_last.currentFrame)
                     .arg(m_last.frameCount)
                     .arg(double(m_last.cacheBytes) / 1048576.0, 0, 'f', 1)
                     .arg(double(m_last.inputBytes) / 1048576.0, 0, 'f', 1)
                     .arg(m_last.seeking ? text(" · переход к %1").arg(m_last.targetFrame) : QString());
    } else {
        status = text("Создайте проект или импортируйте запись VCM.");
    }
    if (m_last.fileTaskRunning)
        status = text("Операция с файлом…");
    m_status->setText(status);
}

// ---- View window -----------------------------------------------------------------

void TasEditorDialog::scheduleViewRequest()
{
    // Several triggers in one pass of the event loop, such as a scroll and a resize together, end
    // in one request. The zero timer runs it after the current handlers return, and having the
    // dialog as context drops it if the dialog is destroyed first.
    if (m_viewRequestPending)
        return;
    m_viewRequestPending = true;
    QTimer::singleShot(0, this, [this] { requestViewWindow(); });
}

void TasEditorDialog::requestViewWindow()
{
    // Cleared before anything can return, otherwise the early exit below would block all later
    // requests.
    m_viewRequestPending = false;
    const int top = std::max(m_grid->rowAt(0), 0);
    // rowAt gives -1 when the rows end above the lower edge or there are none. The bottom is then
    // below top, and 64 rows past the top are assumed instead.
    const int bottom = m_grid->rowAt(m_grid->viewport()->height() - 1);
    const quint64 start = m_model->sectionStart();
    const int last = top <= bottom ? bottom : top + 64;
    // Nothing is sent when the rows at hand cover the visible part. With rows 968 to 1095
    // delivered and rows 1000 to 1020 visible in a section starting at 0, the end is 1021, below
    // 1096, so it returns. Capping at frameCount keeps the space after the last frame from
    // counting as lacking.
    if (m_last.projectOpen && m_last.windowFirst <= start + quint64(top)) {
        const quint64 end = std::min(start + quint64(last) + 1, m_last.frameCount);
        if (end <= m_last.windowFirst + quint64(m_last.rows.size()))
            return;
    }
    TasCommand request;
    request.kind = TasCommand::ViewWindow;
    // Starts 32 rows early, though not before the section, so that short scrolls find rows ready.
    // Visible rows 1000 to 1020 give 20 + 96 = 116, raised to 128, from row 968 on. The count
    // stays between 128 and 512, or is 160 when the bottom row is unknown.
    request.frame = start + quint64(std::max(top - 32, 0));
    request.count = top <= bottom ? quint64(std::clamp(bottom - top + 96, 128, 512)) : 160;
    // Raised for each request sent. applyViewState compares it with the snapshot's windowSequence
    // to tell a late answer from the current one.
    request.sequence = ++m_requestSequence;
    emit command(request);
}

void TasEditorDialog::resetSection(quint64 start)
{
    m_model->setSectionStart(start);
}

void TasEditorDialog::moveSection(bool forward)
{
    const quint64 start = m_model->sectionStart();
    const quint64 frames = m_model->viewState().frameCount;
    if (forward) {
        // There is no next section when this one already reaches the end of the recording.
        if (start + kSection >= m_last.frameCount)
            return;
        resetSection(std::min(start + kSection, frames));
    } else {
        // Sections can start at any frame after a jump, not just at multiples of the section size.
        // A start smaller than one section goes to 0, since the unsigned subtraction would wrap.
        resetSection(std::min(start >= kSection ? start - kSection : 0, frames));
    }
    // With following left on, the next snapshot would move the table straight back to the current
    // frame.
    m_follow->setChecked(false);
    m_grid->scrollToTop();
    // Asked for explicitly, because a scroll bar already at the top does not report a change.
    scheduleViewRequest();
}

// ---- Players ---------------------------------------------------------------------

void TasEditorDialog::rebuildPlayersMenu()
{
    // Clearing deletes the old actions that the menu owns, and their connections go with them.
    m_playersMenu->clear();
    // Not checkable on purpose of the code below: updatePlayerFilter skips such entries and treats
    // the checkable ones as players.
    connect(m_playersMenu->addAction(text("Все игроки")), &QAction::triggered, this, [this] {
        m_selectedPlayers = m_availablePlayers;
        updatePlayerFilter();
    });
    m_playersMenu->addSeparator();
    for (quint32 port = 0; port < 8; ++port) {
        if (!(m_availablePlayers & (1u << port)))
            continue;
        QAction* action = m_playersMenu->addAction(QStringLiteral("P%1").arg(port + 1));
        action->setCheckable(true);
        action->setData(port);
        action->setObjectName(QStringLiteral("tasPlayer%1").arg(port + 1));
        // Connected to triggered, which a user's click raises but setChecked does not, so the
        // setChecked calls in updatePlayerFilter cannot run this handler again.
        connect(action, &QAction::triggered, this, [this, port](bool checked) {
            if (checked)
                m_selectedPlayers |= 1u << port;
            else
                m_selectedPlayers &= ~(1u << port);
            updatePlayerFilter();
        });
    }
}

// Brings the check marks, the caption, the table and the record button in line with
// m_selectedPlayers. Code that changes the selection has to call it afterwards.
void TasEditorDialog::updatePlayerFilter()
{
    QStringList names;
    for (QAction* action : m_playersMenu->actions()) {
        if (!action->isCheckable())
            continue;
        action->setChecked(m_selectedPlayers & (1u << action->data().toUInt()));
        if (action->isChecked())
            names.append(action->text());
    }
    // Also true when no player is available. Otherwise the caption lists the checked entries, so
    // bits 101 out of three players read "P1, P3", and a general word stands in when none is
    // checked.
    if ((m_selectedPlayers & m_availablePlayers) == m_availablePlayers)
        m_players->setText(text("Все игроки"));
    else if (names.isEmpty())
        m_players->setText(text("Игроки"));
    else
        m_players->setText(names.join(QStringLiteral(", ")));
    // Passes the same snapshot again with the new selection, so the table changes at once without
    // waiting for the next one.
    m_model->setViewState(m_last, m_selectedPlayers);
    scheduleViewRequest();
    updateEnabledStates();
}

// ---- File actions ----------------------------------------------------------------

bool TasEditorDialog::askDiscard()
{
    return m_prompts.question(this, text("Редактор ввода (TAS)"), text("Закрыть проект без сохранения изменений?"));
}

// True means the caller may go on. The question is put only when the last snapshot reports unsaved
// changes.
bool TasEditorDialog::confirmDiscardChanges()
{
    return !m_last.dirty || askDiscard();
}

void TasEditorDialog::newProject()
{
    if (m_last.dirty && !askDiscard())
        return;
    // The old project is closed before the new one is requested, so a receiver has to handle the
    // two commands in this order.
    if (m_last.projectOpen)
        emitCommand(TasCommand::CloseProject);
    emitCommand(TasCommand::NewProject);
}

void TasEditorDialog::openOrImport(bool project)
{
    if (m_last.fileTaskRunning || !confirmDiscardChanges())
        return;
    const QString path = project
        ? m_prompts.openFileName(this, text("Открыть проект TAS"), defaultFolder, text("Vimo TAS (*.vctas)"))
        : m_prompts.openFileName(this, text("Импорт записи ввода"), defaultFolder, text("Vimo input (*.vcm)"));
    // The open project is closed only after a file has been chosen, so cancelling the file dialog
    // leaves it as it was.
    if (path.isEmpty())
        return;
    if (m_last.projectOpen)
        emitCommand(TasCommand::CloseProject);
    TasCommand open;
    open.kind = project ? TasCommand::OpenProject : TasCommand::ImportMovie;
    open.text = path;
    emit command(open);
}

void TasEditorDialog::saveOrExport(bool project)
{
    if (!m_last.projectOpen || m_last.fileTaskRunning)
        return;
    const QString game = m_last.gameName.isEmpty() ? QStringLiteral("edited") : m_last.gameName;
    // A project that has a path proposes that path again; otherwise the name is made from the
    // default folder and the game, or "edited" when the game has no name.
    QString proposed = m_last.projectPath.isEmpty() ? defaultFolder + QLatin1Char('/') + game + QStringLiteral(".vctas")
                                                    : m_last.projectPath;
    const QString suffix = project ? QStringLiteral("vctas") : QStringLiteral("vcm");
    if (!project) {
        // Six is the length of ".vctas", so run.vctas is proposed as run.vcm. A path with another
        // ending keeps it and becomes, for example, run.bak.vcm.
        if (proposed.endsWith(QStringLiteral(".vctas"), Qt::CaseInsensitive))
            proposed.chop(6);
        proposed += QStringLiteral(".vcm");
    }
    // The dialog appends the suffix itself, so that its replace question
    // names the file that will really be written.
    QString path = project ? m_prompts.saveFileNameWithSuffix(this, text("Сохранить проект TAS"), proposed,
                                                              text("Vimo TAS (*.vctas)"), suffix)
                           : m_prompts.saveFileNameWithSuffix(this, text("Экспорт записи ввода"), proposed,
                                                              text("Vimo input (*.vcm)"), suffix);
    if (path.isEmpty())
        return;
    // Adds the suffix to a path that came back without it. Case is ignored, so RUN.VCM does not
    // turn into RUN.VCM.vcm.
    const QString dotted = QLatin1Char('.') + suffix;
    if (!path.endsWith(dotted, Qt::CaseInsensitive))
        path += dotted;
    TasCommand save;
    save.kind = project ? TasCommand::SaveProject : TasCommand::ExportMovie;
    save.text = path;
    emit command(save);
}

// ---- Markers and variants ------------------------------------------------------

bool TasEditorDialog::askText(const QString& title, QString& value)
{
    QInputDialog dialog(this);
    dialog.setWindowTitle(title);
    dialog.setLabelText(text("Название"));
    dialog.setTextEchoMode(QLineEdit::Normal);
    dialog.setTextValue(QString());
    if (m_prompts.exec(dialog) != QDialog::Accepted)
        return false;
    value = dialog.textValue();
    // A name made of blanks counts as a cancel, and callers then send nothing. The value itself is
    // not trimmed, so outer blanks around a real name are kept.
    return !value.trimmed().isEmpty();
}

// The mark goes on the first frame of the range that selectedRange reports once the name is
// accepted, so it also works with a wide range or with just a current row.
void TasEditorDialog::addMarker()
{
    QString name;
    if (!askText(text("Отметка"), name))
        return;
    TasCommand mark;
    mark.kind = TasCommand::SetMarker;
    mark.frame = selectedRange().first;
    mark.text = name;
    emit command(mark);
}

void TasEditorDialog::saveVariant()
{
    QString name;
    if (!askText(text("Вариант"), name))
        return;
    TasCommand variant;
    variant.kind = TasCommand::NewVariant;
    variant.text = name;
    emit command(variant);
}

// Sends the entry's stored number in the command's frame field. For markers that is the frame, but
// for variants it is the id, so a receiver has to read the field according to the kind. With no
// current entry nothing is sent.
void TasEditorDialog::actOnCurrent(QListWidget* list, qint32 kind)
{
    const QListWidgetItem* item = list->currentItem();
    if (item)
        emitCommand(kind, item->data(Qt::UserRole).toULongLong());
}

void TasEditorDialog::fitColumnWidths()
{
    m_grid->setColumnWidth(0, 84);
    const QFontMetrics metrics(m_grid->font());
    // The frame column keeps its fixed width; the others fit the widest line of their header plus
    // 12 pixels. A 10-pixel text in a checkable column gives 22, raised to 30, while other columns
    // are at least 64 wide. Long headers stop at 180.
    for (int c = 1; c < m_model->columnCount(); ++c) {
        int widest = 0;
        const QStringList lines =
            m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().split(QLatin1Char('\n'));
        for (const QString& line : lines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        const TasColumn* column = m_model->column(c);
        const int least = column && column->checkable ? 30 : 64;
        m_grid->setColumnWidth(c, std::clamp(widest + 12, least, 180));
    }
}

// ---- Closing ---------------------------------------------------------------------

void TasEditorDialog::closeEvent(QCloseEvent* event)
{
    // Refusing to discard the changes ignores the event, and the window stays open with its
    // project.
    if (m_last.dirty && !askDiscard()) {
        event->ignore();
        return;
    }
    emitCommand(TasCommand::CloseProject);
    // Accepted here without calling the QDialog handler, which would call reject() and so lead
    // back to close().
    event->accept();
}

// Escape reaches a dialog as reject(), which by default hides it without a close event. Going
// through close() makes that path ask about unsaved changes and close the project too.
void TasEditorDialog::reject()
{
    close();
}

void TasEditorDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    scheduleViewRequest();
}

// A taller table can uncover rows that have not been delivered yet.
void TasEditorDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    scheduleViewRequest();
}

// ---- Grid editing -----------------------------------------------------------------

TasEditorDialog::FrameRange TasEditorDialog::selectedRange() const
{
    // The wide range comes first because it can reach beyond the section, where the grid has no
    // rows to select.
    if (m_wide.active)
        return {m_wide.first, m_wide.count};
    const quint64 start = m_model->sectionStart();
    const QItemSelection selection = m_grid->selectionModel()->selection();
    // With nothing selected the range is the current row alone, or the first frame of the section
    // when there is no current row. The count is therefore at least 1. Returning here also
    // protects the first() calls below, which need a selection that is not empty.
    if (selection.isEmpty()) {
        const QModelIndex current = m_grid->currentIndex();
        return {start + quint64(current.isValid() ? std::max(current.row(), 0) : 0), 1};
    }
    int top = selection.first().top();
    int bottom = selection.first().bottom();
    // Takes the span from the topmost to the lowest selected row, gaps included: rows 3 to 5 plus
    // row 10 give rows 3 to 10, a count of 8.
    for (const QItemSelectionRange& range : selection) {
        top = std::min(top, range.top());
        bottom = std::max(bottom, range.bottom());
    }
    return {start + quint64(std::max(top, 0)), quint64(bottom - top + 1)};
}

void TasEditorDialog::runRangeCommand(qint32 kind)
{
    if (!m_last.projectOpen)
        return;
    const FrameRange range = selectedRange();
    TasCommand out;
    out.kind = kind;
    out.frame = range.first;
    out.count = range.count;
    // Returns false on cancel, and each caller then leaves without sending a command. The result
    // is written only when the dialog is accepted.
    const auto askInt = [this](const char* title, const char* label, int initial, int low, int high, int& value) {
        QInputDialog dialog(this);
        dialog.setInputMode(QInputDialog::IntInput);
        dialog.setWindowTitle(text(title));
        dialog.setLabelText(text(label));
        dialog.setIntRange(low, high);
        dialog.setIntStep(1);
        dialog.setIntValue(initial);
        if (m_prompts.exec(dialog) != QDialog::Accepted)
            return false;
        value = dialog.intValue();
        return true;
    };
    int value = 0;
    switch (kind) {
    case TasCommand::InsertFrames:
        // Proposes as many new frames as are selected. The count is cut to the limit before the
        // cast, since a wide range could exceed an int.
        if (!askInt("Вставить кадры", "Количество", int(std::min<quint64>(range.count, kFrameLimit)), 1, kFrameLimit,
                    value))
            return;
        out.count = quint64(value);
        break;
    case TasCommand::ShiftButtons: {
        // A negative answer shifts to earlier frames. It is widened to 64 bits with its sign
        // before it goes into the unsigned value, so -2 travels as 18446744073709551614.
        if (!askInt("Сдвинуть кнопки", "Кадры: минус — раньше, плюс — позже", 1, -kFrameLimit, kFrameLimit, value))
            return;
        std::array<quint16, 8> masks {};
        // Collects the buttons to shift, one mask per player, from all selected columns. Column 0
        // holds frame numbers and is skipped, and columns without a mask are not buttons. The port
        // test keeps the array index in range. Columns come from the grid even when a wide range
        // supplies the frames.
        for (const QItemSelectionRange& selected : m_grid->selectionModel()->selection()) {
            for (int c = std::max(selected.left(), 1); c <= selected.right(); ++c) {
                const TasColumn* column = m_model->column(c);
                if (column && column->mask != 0 && column->port < 8)
                    masks[column->port] |= column->mask;
            }
        }
        // A selection without any button column leaves nothing to shift, so the user is told and
        // no empty group is sent.
        if (std::all_of(masks.begin(), masks.end(), [](quint16 mask) { return mask == 0; })) {
            m_error->setText(text("Выберите столбцы кнопок для сдвига."));
            return;
        }
        // Each player with selected buttons needs a command of their own. The bracket marks them
        // as one edit, and both its ends are sent on this path.
        emitCommand(TasCommand::BeginEditGroup);
        for (quint32 port = 0; port < 8; ++port) {
            if (masks[port] == 0)
                continue;
            // Copied from out, so each command has the same kind and frame range and differs only
            // in port and mask.
            TasCommand shift = out;
            shift.port = port;
            shift.mask = masks[port];
            shift.value = quint64(qint64(value));
            emit command(shift);
        }
        emitCommand(TasCommand::EndEditGroup);
        // Returns instead of breaking, as the emit after the switch would send one more command
        // without a port or mask.
        return;
    }
    case TasCommand::RepeatRange:
        if (!askInt("Повторить участок", "Количество копий", 1, 1, 10000, value))
            return;
        out.value = quint64(value);
        break;
    case TasCommand::Truncate:
        // The first selected frame is kept: with frame 120 picked, the cut is at 121. At the last
        // frame this equals frameCount, and the minimum keeps it from going past the end.
        out.frame = std::min(range.first + 1, m_last.frameCount);
        break;
    default:
        break;
    }
    emit command(out);
}

void TasEditorDialog::showWideSelection()
{
    // The count becomes an inclusive last frame: first 100 and count 50 read 100–149. The count
    // has to be at least 1, which both callers ensure by leaving early on an empty recording.
    m_notice->setText(text("Выделены кадры %1–%2").arg(m_wide.first).arg(m_wide.first + m_wide.count - 1));
    m_notice->setVisible(true);
}

void TasEditorDialog::selectAllFrames()
{
    if (!m_last.projectOpen || m_last.frameCount == 0)
        return;
    // The grid can select no more than the rows of its section, so the whole recording is held as
    // a wide range. The grid's own selection stays as it is.
    m_wide = {true, 0, m_last.frameCount};
    showWideSelection();
}

void TasEditorDialog::chooseFrameRange()
{
    // An empty recording has to stop here, because frameCount - 1 below would wrap around.
    if (!m_last.projectOpen || m_last.frameCount == 0)
        return;
    const FrameRange range = selectedRange();
    QDialog dialog(this);
    dialog.setWindowTitle(text("Выделить диапазон"));
    auto* form = new QFormLayout(&dialog);
    const int highest = int(std::min<quint64>(m_last.frameCount - 1, quint64(kFrameLimit)));
    auto* first = new QSpinBox(&dialog);
    auto* last = new QSpinBox(&dialog);
    first->setRange(0, highest);
    last->setRange(0, highest);
    first->setValue(int(std::min<quint64>(range.first, quint64(highest))));
    // The field shows the last frame itself, not the one after it, hence the minus one; it is
    // added back when the range is stored.
    last->setValue(int(std::min<quint64>(range.first + range.count - 1, quint64(highest))));
    form->addRow(text("Первый кадр"), first);
    form->addRow(text("Последний кадр"), last);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (m_prompts.exec(dialog) != QDialog::Accepted)
        return;
    // The two fields may be filled in either order: 300 and 100 give frames 100 to 300, a count of
    // 201.
    const quint64 lo = quint64(std::min(first->value(), last->value()));
    const quint64 hi = quint64(std::max(first->value(), last->value()));
    const quint64 start = m_model->sectionStart();
    if (lo < start || lo >= start + kSection)
        resetSection(lo < kHalfSection ? 0 : lo - kHalfSection);
    m_grid->scrollTo(m_model->index(int(lo - m_model->sectionStart()), 0), QAbstractItemView::EnsureVisible);
    scheduleViewRequest();
    // Keeps the next snapshot from taking the table away from the chosen range.
    m_follow->setChecked(false);
    // Set after the section change and the scrolling, because a selection change raised on the way
    // would switch the wide range off again.
    m_wide = {true, lo, hi - lo + 1};
    showWideSelection();
}

void TasEditorDialog::showGridContextMenu(const QPoint& position)
{
    QMenu menu(this);
    connect(menu.addAction(text("Выделить диапазон…")), &QAction::triggered, this, [this] { chooseFrameRange(); });
    menu.addSeparator();
    const std::pair<const char*, qint32> entries[] = {
        {"Копировать", TasCommand::Copy},           {"Вставить", TasCommand::Paste},
        {"Вставить кадры…", TasCommand::InsertFrames}, {"Удалить кадры", TasCommand::DeleteFrames},
        {"Очистить ввод", TasCommand::ClearInput},    {"Сдвинуть кнопки…", TasCommand::ShiftButtons},
        {"Повторить участок…", TasCommand::RepeatRange}, {"Удалить всё после кадра", TasCommand::Truncate}};
    for (const auto& [label, kind] : entries)
        connect(menu.addAction(text(label)), &QAction::triggered, this, [this, kind = kind] { runRangeCommand(kind); });
    // Blocks until the menu closes, so the local menu outlives the use of its entries. The
    // requested position is relative to the viewport, not to the grid's frame, and is mapped from
    // there.
    menu.exec(m_grid->viewport()->mapToGlobal(position));
}

void TasEditorDialog::paintCells(int firstRow, int lastRow, int column, bool value)
{
    // Columns without a descriptor hold nothing that can be painted, so the gesture has no effect
    // on them.
    const TasColumn* descriptor = m_model->column(column);
    if (!descriptor)
        return;
    TasCommand paint;
    // A column with a button mask sets buttons, and any other sets an input field, so port, mask
    // and field can be filled in for both kinds.
    paint.kind = descriptor->mask != 0 ? TasCommand::SetButtons : TasCommand::SetInputField;
    paint.frame = m_model->sectionStart() + quint64(std::max(firstRow, 0));
    // Both rows belong to the gesture, so rows 4 to 9 make 6 frames. The first row must not lie
    // below the last one, as a negative count would turn into a huge unsigned number.
    paint.count = quint64(lastRow - firstRow + 1);
    paint.port = descriptor->port;
    paint.mask = descriptor->mask;
    paint.field = descriptor->field;
    paint.value = value ? 1 : 0;
    // Fields of this sort are written in the first row however far the gesture reached; button
    // columns keep the full count.
    if (paint.kind == TasCommand::SetInputField && isSingleFrameField(descriptor->field))
        paint.count = 1;
    emit command(paint);
}
