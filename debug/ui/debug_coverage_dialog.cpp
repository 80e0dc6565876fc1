/*
 * Builds the coverage window and turns the user's actions into commands sent through
 * commandRequested. The selection lives in plain members: console, processor mask, source, page
 * offset and cursor. Handlers update these first, then refresh the widgets, and send a command
 * last. The held snapshot is what the window shows, and the selection can run ahead of it until
 * the next snapshot comes, so a jump to memory first checks that the two agree.
 */
#include "debug/ui/debug_coverage_dialog.h"

#include "app/text_lookup.h"
#include "debug/debug_hex_address.h"
#include "debug/ui/debug_coverage_page_model.h"
#include "debug/ui/debug_widgets.h"
#include "ui/user_prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>

namespace {


// The combo starts without a parent. The row already belongs to the dialog's layout, so adding the
// combo to it makes the dialog its owner.
QComboBox* addCombo(QHBoxLayout* row, const QString& objectName, const QString& accessibleName)
{
    auto* combo = new QComboBox;
    combo->setObjectName(objectName);
    combo->setAccessibleName(accessibleName);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->addWidget(combo);
    return combo;
}


// The unchecked cast holds only while the constructor installs a QVBoxLayout before the first
// builder runs.
QVBoxLayout* dialogLayout(QDialog* dialog)
{
    return static_cast<QVBoxLayout*>(dialog->layout());
}

} // namespace

CoverageDialog::CoverageDialog(UserPrompts& prompts, QWidget* parent)
    : QDialog(parent)
    , prompts(prompts)
{
    setObjectName(QStringLiteral("coverageDialog"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setWindowTitle(translateText(QStringLiteral("Покрытие кода и данных")));
    setModal(false);
    resize(850, 535);
    // Constructing the layout with the dialog as parent installs it, so no variable is needed.
    // Each builder appends to it, which makes their call order the window's order from top to
    // bottom. connectWidgets() must follow them, because it uses the finished widgets.
    new QVBoxLayout(this);
    buildSelectionRow();
    buildButtonRow();
    buildTextLines();
    buildPageRow();
    buildPageTable();
    connectWidgets();
    updateControls();
}

CoverageDialog::~CoverageDialog() = default;

void CoverageDialog::buildSelectionRow()
{
    auto* row = new QHBoxLayout;
    dialogLayout(this)->addLayout(row);
    consoleCombo = addCombo(row, QStringLiteral("coverageConsole"), translateText(QStringLiteral("Консоль")));
    cpuCombo = addCombo(row, QStringLiteral("coverageCpu"), translateText(QStringLiteral("Процессор")));
    executionBox = new QCheckBox(translateText(QStringLiteral("Код")));
    executionBox->setObjectName(QStringLiteral("coverageExecution"));
    row->addWidget(executionBox);
    readsBox = new QCheckBox(translateText(QStringLiteral("Чтение данных")));
    readsBox->setObjectName(QStringLiteral("coverageReads"));
    row->addWidget(readsBox);
    row->addStretch();
}

void CoverageDialog::buildButtonRow()
{
    auto* row = new QHBoxLayout;
    dialogLayout(this)->addLayout(row);
    startButton = addToolButton(row, translateText(QStringLiteral("Начать")), QStringLiteral("coverageStart"));
    stopButton = addToolButton(row, translateText(QStringLiteral("Остановить")), QStringLiteral("coverageStop"));
    clearButton = addToolButton(row, translateText(QStringLiteral("Очистить покрытие")), QStringLiteral("coverageClear"));
    exportButton
        = addToolButton(row, translateText(QStringLiteral("Экспорт покрытия…")), QStringLiteral("coverageExport"));
    row->addStretch();
}

void CoverageDialog::buildTextLines()
{
    QVBoxLayout* layout = dialogLayout(this);
    statusLabel = addTextLine(layout, QStringLiteral("coverageStatus"));
    summaryLabel = addTextLine(layout, QStringLiteral("coverageSummary"));
    // The two counts overlap: 10 code bytes and 6 read bytes with 4 in both are 12 distinct bytes,
    // not 16.
    summaryLabel->setToolTip(
        translateText(QStringLiteral("Счётчики кода и данных включают байты, попавшие в обе категории.")));
    feedbackLabel = addTextLine(layout, QStringLiteral("coverageFeedback"));
    feedbackLabel->hide();
}

void CoverageDialog::buildPageRow()
{
    auto* row = new QHBoxLayout;
    dialogLayout(this)->addLayout(row);
    const QString sourceName = translateText(QStringLiteral("Физический источник"));
    sourceCombo = addCombo(row, QStringLiteral("coverageSource"), sourceName);
    // Shown while no source is current, that is, at index -1.
    sourceCombo->setPlaceholderText(sourceName);
    row->setStretchFactor(sourceCombo, 1);
    previousButton = addToolButton(row, translateText(QStringLiteral("Назад")), QStringLiteral("coveragePrevious"));
    offsetEdit = new QLineEdit;
    offsetEdit->setObjectName(QStringLiteral("coverageOffset"));
    offsetEdit->setAccessibleName(translateText(QStringLiteral("Смещение в физическом источнике")));
    offsetEdit->setPlaceholderText(QStringLiteral("0x00000000"));
    offsetEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The width is measured from the edit's own font, so the fixed font must be set before this.
    // Ten characters are the longest text the validator accepts.
    offsetEdit->setFixedWidth(QFontMetrics(offsetEdit->font()).horizontalAdvance(QStringLiteral("0x00000000")) + 22);
    // Accepts one to eight hex digits with an optional prefix, in either case: "1F" and "0X1f"
    // pass, nine digits do not.
    offsetEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("(?i)(?:0x)?[0-9a-f]{1,8}")), offsetEdit));
    row->addWidget(offsetEdit);
    nextButton = addToolButton(row, translateText(QStringLiteral("Далее")), QStringLiteral("coverageNext"));
    openMemoryButton
        = addToolButton(row, translateText(QStringLiteral("Открыть в памяти")), QStringLiteral("coverageOpenMemory"));
}

void CoverageDialog::buildPageTable()
{
    pageTable = new QTableView(this);
    pageTable->setObjectName(QStringLiteral("coveragePage"));
    pageTable->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    pageTable->setSelectionMode(QAbstractItemView::SingleSelection);
    pageTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pageTable->verticalHeader()->hide();
    pageTable->setAlternatingRowColors(true);
    pageTable->installEventFilter(this);
    // The model has to be set before the header calls below, since section 0 exists only once the
    // model supplies columns. Setting it also creates the selection model that connectWidgets()
    // listens to.
    pageModel = new CoveragePageModel(pageTable);
    pageTable->setModel(pageModel);
    QHeaderView* header = pageTable->horizontalHeader();
    // The call for all sections comes first, because it would otherwise undo the fixed mode of the
    // offset column. The byte columns share the remaining width.
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    updateColumnWidths();
    dialogLayout(this)->addWidget(pageTable, 1);
    QLabel* legend = addTextLine(dialogLayout(this), QStringLiteral("coverageLegend"));
    legend->setText(translateText(QStringLiteral("C — код · R — чтение данных · B — код и данные · U — не наблюдалось")));
}

void CoverageDialog::connectWidgets()
{
    connect(consoleCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An emptied combo reports index -1; ignoring it keeps the last selection.
        if (index < 0)
            return;
        selectedConsole = qint32(consoleCombo->itemData(index).toLongLong());
        // Processor bits belong to the previous console, so the choice falls back to 0, all
        // processors.
        selectedCpuMask = 0;
        updateControls();
        sendCommand(DebugCoverageCommand::SelectPage);
    });
    // The processor and the two record boxes send no command when changed. They matter only to
    // Start, which picks them up when it is built.
    connect(cpuCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        selectedCpuMask = quint32(cpuCombo->itemData(index).toLongLong());
        updateControls();
    });
    connect(executionBox, &QCheckBox::toggled, this, [this](bool checked) {
        recordExecution = checked;
        updateControls();
    });
    connect(readsBox, &QCheckBox::toggled, this, [this](bool checked) {
        recordReads = checked;
        updateControls();
    });
    connect(startButton, &QPushButton::clicked, this, [this] { sendCommand(DebugCoverageCommand::Start); });
    connect(stopButton, &QPushButton::clicked, this, [this] { sendCommand(DebugCoverageCommand::Stop); });
    connect(clearButton, &QPushButton::clicked, this, [this] { sendCommand(DebugCoverageCommand::Clear); });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportCoverage(); });
    connect(sourceCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        selectedSourceId = quint32(sourceCombo->itemData(index).toLongLong());
        // The old offset may lie past the end of the new source, so both positions return to the
        // start before the page is redrawn.
        pageOffset = 0;
        cursor = 0;
        refreshPage();
        updateControls();
        sendCommand(DebugCoverageCommand::SelectPage);
    });
    connect(previousButton, &QPushButton::clicked, this, [this] {
        // Without this test, page 0 minus 256 would wrap to 0xFFFFFF00, and goToOffset() would
        // clamp that to the source's last byte.
        if (pageOffset >= 256)
            goToOffset(pageOffset - 256);
    });
    connect(nextButton, &QPushButton::clicked, this, [this] {
        // The sum is made in 64 bits because 0xFFFFFF00 + 256 would wrap to 0. goToOffset() does
        // the real limiting: in a source of 0x150 bytes, Next on page 0x100 asks for 0x200, gets
        // cursor 0x14F and stays on page 0x100.
        goToOffset(quint32(qMin<quint64>(quint64(pageOffset) + 256, 0xFFFFFFFFu)));
    });
    connect(offsetEdit, &QLineEdit::returnPressed, this, [this] { goToTypedOffset(); });
    connect(pageTable->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { moveCursorTo(current); });
    connect(openMemoryButton, &QPushButton::clicked, this, [this] { openInMemory(); });
    connect(pageTable, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { openByteInMemory(index); });
}

// Describes only the view. The dataset id comes from the held snapshot, while the other fields
// come from the selection.
DebugCoverageCommand CoverageDialog::currentCommand() const
{
    DebugCoverageCommand command;
    command.kind = DebugCoverageCommand::SelectPage;
    command.viewConsole = selectedConsole;
    command.viewSource = selectedSourceId;
    command.viewOffset = pageOffset;
    command.datasetId = held.datasetId;
    return command;
}

// Every command carries the current view; only Start adds what to record.
void CoverageDialog::sendCommand(qint32 kind, const QString& path)
{
    DebugCoverageCommand command = currentCommand();
    command.kind = kind;
    command.path = path;
    if (kind == DebugCoverageCommand::Start) {
        command.console = selectedConsole;
        command.cpu = selectedCpuMask;
        command.execution = executionBox->isChecked();
        command.reads = readsBox->isChecked();
    }
    // Page requests do not block the controls. A hidden window must not start waiting, because
    // setCoverageData() ignores the snapshot that would end the wait.
    if (kind != DebugCoverageCommand::SelectPage && isVisible()) {
        pending = true;
        setFeedback(QString());
        updateControls();
    }
    // Emitted last, so a receiver that answers at once finds the waiting state already set.
    emit commandRequested(command);
}

// Moves the cursor and derives the page from it, so 0x1234 selects page 0x1200. An empty source is
// refused first, as its size minus 1 would wrap. A move inside the same page sends nothing.
void CoverageDialog::goToOffset(quint32 offset)
{
    const DebugCoverageSource* source = selectedSource();
    if (!source || source->size == 0)
        return;
    const quint32 previousPage = pageOffset;
    cursor = qMin(offset, source->size - 1);
    pageOffset = cursor & ~quint32(255);
    refreshPage();
    updateControls();
    if (pageOffset != previousPage)
        sendCommand(DebugCoverageCommand::SelectPage);
}

// A text that does not parse keeps its modified flag, so that the refreshes
// leave it alone while the user corrects it.
void CoverageDialog::goToTypedOffset()
{
    quint32 offset = 0;
    if (!parseDebugHexAddress(offsetEdit->text(), 0xFFFFFFFFu, offset))
        return;
    // Must be cleared before the jump, since refreshes leave a modified text alone.
    offsetEdit->setModified(false);
    goToOffset(offset);
}

// The offset column and the blank cells after the last byte give -1 and leave the cursor where it
// was. On page 0x1200, row 2, column 4 is byte 35, so the cursor becomes 0x1223.
void CoverageDialog::moveCursorTo(const QModelIndex& index)
{
    const int byte = pageModel->byteIndex(index);
    if (byte < 0)
        return;
    cursor = pageOffset + quint32(byte);
    updateControls();
}

void CoverageDialog::openByteInMemory(const QModelIndex& index)
{
    // Checked here as well, because moveCursorTo() would silently ignore such a cell and the
    // previous cursor's byte would then open.
    if (pageModel->byteIndex(index) < 0)
        return;
    moveCursorTo(index);
    openInMemory();
}

// The held link describes the held page only, so it is refused while another source or page is
// selected and its snapshot is still due.
bool CoverageDialog::canOpenMemory() const
{
    if (!held.memoryLinkValid || held.memoryDomain == 0 || selectedSourceId != held.viewSource
        || pageOffset != held.pageOffset)
        return false;
    // A cursor below the page would wrap to a huge value and fail the size test. The 64-bit sum
    // keeps openInMemory() from wrapping: 0xFFFFFFF0 + 0x10 is refused.
    const quint32 byte = cursor - pageOffset;
    return byte < quint32(held.page.size()) && quint64(held.memoryOffset) + byte <= 0xFFFFFFFFu;
}

// The test is repeated because a double click gets here without the button. With a held memory
// offset of 0x4000, page 0x1200 and cursor 0x1223, the target is 0x4023.
void CoverageDialog::openInMemory()
{
    if (!canOpenMemory())
        return;
    emit navigateRequested(uint(held.datasetConsole), held.memoryDomain, held.memoryOffset + (cursor - pageOffset));
}

// The save dialog asks nothing about an existing file, so the window
// refuses one itself: an export never replaces a file.
void CoverageDialog::exportCoverage()
{
    QString path = prompts.newFileName(this, translateText(QStringLiteral("Экспорт покрытия")), QString(),
                                       translateText(QStringLiteral("Покрытие Vimo (*.vcdl);;Все файлы (*)")));
    if (path.isEmpty())
        return;
    // "map" and "map." both become "map.vcdl", while "map.txt" stays. This must precede the
    // existence test, which has to see the final name.
    if (QFileInfo(path).suffix().isEmpty())
        path += path.endsWith(QLatin1Char('.')) ? QStringLiteral("vcdl") : QStringLiteral(".vcdl");
    if (QFileInfo::exists(path)) {
        setFeedback(translateText(QStringLiteral("Файл уже существует. Выберите новое имя.")));
        return;
    }
    sendCommand(DebugCoverageCommand::Export, path);
}

void CoverageDialog::setFeedback(const QString& text)
{
    if (feedbackLabel->text() != text)
        feedbackLabel->setText(text);
    feedbackLabel->setVisible(!text.isEmpty());
}

// The pointer leads into held.sources, so it must not be kept once held changes. Null means that
// the snapshot does not list the selected source.
const DebugCoverageSource* CoverageDialog::selectedSource() const
{
    for (const DebugCoverageSource& source : held.sources) {
        if (source.id == selectedSourceId)
            return &source;
    }
    return nullptr;
}

// Column 0 fits both eight hex digits and its translated heading, whichever is wider.
void CoverageDialog::updateColumnWidths()
{
    const QFontMetrics metrics = pageTable->fontMetrics();
    const int offsetWidth = qMax(metrics.horizontalAdvance(QStringLiteral("00000000")),
                                 metrics.horizontalAdvance(translateText(QStringLiteral("Смещение"))));
    pageTable->horizontalHeader()->resizeSection(0, offsetWidth + 20);
    pageTable->horizontalHeader()->setMinimumSectionSize(metrics.horizontalAdvance(QStringLiteral("00")) + 14);
    pageTable->verticalHeader()->setDefaultSectionSize(metrics.height() + 5);
}

// The sizes are pixels measured from the table's font, so a new font or style needs them measured
// again. The event itself is left to the base class.
bool CoverageDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == pageTable && (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange))
        updateColumnWidths();
    return QDialog::eventFilter(watched, event);
}

void CoverageDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Requests the page at once, as hiding emptied the held one.
    emit commandRequested(currentCommand());
}

// Recording runs only while the window is shown; the map stays.
void CoverageDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Snapshots are ignored from here on, so a wait could not end. The dataset id and sources stay
    // in held for the next showing; the page and memory link do not.
    pending = false;
    held.active = false;
    held.memoryLinkValid = false;
    held.page.clear();
    refreshPage();
    updateControls();
    sendCommand(DebugCoverageCommand::Stop);
}
