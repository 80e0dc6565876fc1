// The memory window: its widgets, shortcuts and window events.
#include "debug/ui/debug_memory_dialog.h"

#include "app/text_lookup.h"
#include "debug/ui/debug_state_view.h"
#include "debug/ui/debug_widgets.h"
#include "debug/ui/memory_page_model.h"

#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

constexpr int kInitialWidth = 720;
constexpr int kInitialHeight = 530;
constexpr int kDomainBoxCharacters = 14;
// The longest input, "0x" and eight digits, has 10 characters; the field is given the width of 12.
constexpr int kOffsetFieldDigits = 12;
constexpr int kOffsetFieldPadding = 12;
constexpr int kPageButtonWidth = 40;
constexpr int kFindFieldLength = 64;
constexpr int kMinimumHeaderMargin = 12;
constexpr int kRowPadding = 8;


// Plain text keeps a shown string with angle brackets from being read as markup.
QLabel* plainLabel(const QString& objectName)
{
    auto* label = new QLabel;
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The accessible name stands in for a visible label, which boxes made here need not have.
QComboBox* namedBox(const QString& objectName, const QString& accessibleName)
{
    auto* box = new QComboBox;
    box->setObjectName(objectName);
    box->setAccessibleName(accessibleName);
    return box;
}

// The events after which the table's metrics are measured again.
bool changesMetrics(QEvent::Type type)
{
    switch (type) {
    case QEvent::ApplicationFontChange:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    // A move to another screen can change the metrics without any change of font or style.
    case QEvent::ScreenChangeInternal:
        return true;
    default:
        return false;
    }
}

} // namespace

// Builds both tabs before connecting the handlers, which use widgets from them. The first updates
// come last, once every widget and the page model exist.
DebugMemoryDialog::DebugMemoryDialog(UserPrompts& prompts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
    , prompts(prompts)
{
    setObjectName(QStringLiteral("debugMemoryDialog"));
    setWindowTitle(translateText(QStringLiteral("Память")));
    setModal(false);
    resize(kInitialWidth, kInitialHeight);

    auto* layout = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("debugMemoryTabs"));
    // Must stay the first tab, since focusField opens it by index 0.
    tabs->addTab(buildMemoryPage(), translateText(QStringLiteral("Память")));
    stateInspector = new DebugStateInspector(DebugInspectionPage::Hardware, tabs);
    tabs->addTab(stateInspector, translateText(QStringLiteral("Оборудование")));
    consoleBox = namedBox(QStringLiteral("debugMemoryInstance"), translateText(QStringLiteral("Консоль Link Cable")));
    // Filled before the connection below: the first item added becomes current and would call
    // setInstance during construction. The item data is the number passed to it.
    consoleBox->addItem(consoleName(0), 0u);
    consoleBox->addItem(consoleName(1), 1u);
    tabs->setCornerWidget(consoleBox, Qt::TopRightCorner);
    consoleBox->hide();
    layout->addWidget(tabs);

    connect(tabs, &QTabWidget::currentChanged, this, &DebugMemoryDialog::tabChanged);
    connect(consoleBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { setInstance(consoleBox->itemData(index).toUInt()); });
    // A search result describes the page it was found on, so it is cleared when the inspected
    // place or the window's visibility changes.
    connect(this, &DebugMemoryDialog::inspectionChanged, findResult, &QLabel::clear);
    addShortcuts();
    updateColumnWidths();
    updateControls();
    updateValue();
}

// Builds the page from top to bottom in the order the rows appear, and sets the widget members
// that the constructor's later steps use.
QWidget* DebugMemoryDialog::buildMemoryPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    status = plainLabel(QStringLiteral("debugMemoryStatus"));
    status->setText(translateText(QStringLiteral("Нет данных снимка")));
    layout->addWidget(status);
    buildDomainRow(layout);
    buildHexTable(layout);
    buildFindRow(layout);
    buildValueRow(layout);
    writeStatus = plainLabel(QStringLiteral("debugMemoryWriteStatus"));
    writeStatus->setWordWrap(true);
    // Takes no room in the layout while there is nothing to report.
    writeStatus->hide();
    layout->addWidget(writeStatus);
    return page;
}

void DebugMemoryDialog::buildDomainRow(QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    domainBox = namedBox(QStringLiteral("debugMemoryDomain"), translateText(QStringLiteral("Область памяти")));
    domainBox->setMinimumContentsLength(kDomainBoxCharacters);
    // The width follows the 14 characters set above and not the longest entry, so a long area name
    // does not widen the window.
    domainBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    row->addWidget(domainBox, 1);
    auto* offsetLabel = new QLabel(translateText(QStringLiteral("Смещение (hex)")));
    offsetField = new QLineEdit;
    offsetField->setObjectName(QStringLiteral("debugMemoryOffset"));
    // One to eight hex digits with an optional prefix, such as 1f40 or 0x1F40, so the value fits
    // 32 bits. returnPressed is not emitted while the text fails the validator, which keeps an
    // empty field from reaching offsetEntered.
    offsetField->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("(?:0[xX])?[0-9a-fA-F]{1,8}")), offsetField));
    offsetField->setMaximumWidth(kOffsetFieldDigits * offsetField->fontMetrics().horizontalAdvance(u'0')
                                 + kOffsetFieldPadding);
    offsetLabel->setBuddy(offsetField);
    row->addWidget(offsetLabel);
    row->addWidget(offsetField);
    previousButton = toolButton(QStringLiteral("‹"), QStringLiteral("debugMemoryPreviousPage"));
    nextButton = toolButton(QStringLiteral("›"), QStringLiteral("debugMemoryNextPage"));
    // The arrows alone tell a screen reader nothing, so the same text serves as tool tip and
    // accessible name.
    const QString previousText = translateText(QStringLiteral("Предыдущая страница"));
    const QString nextText = translateText(QStringLiteral("Следующая страница"));
    previousButton->setToolTip(previousText);
    previousButton->setAccessibleName(previousText);
    nextButton->setToolTip(nextText);
    nextButton->setAccessibleName(nextText);
    for (QPushButton* button : {previousButton, nextButton}) {
        button->setMaximumWidth(kPageButtonWidth);
        row->addWidget(button);
    }
    layout->addLayout(row);

    // The box is still empty here. The first item added to it becomes current and runs
    // domainPicked, unless the code that fills it blocks the signals.
    connect(domainBox, &QComboBox::currentIndexChanged, this, &DebugMemoryDialog::domainPicked);
    connect(offsetField, &QLineEdit::returnPressed, this, &DebugMemoryDialog::offsetEntered);
    connect(previousButton, &QPushButton::clicked, this, [this] {
        // pageStart is unsigned, so going back from less than one page would wrap to a huge
        // offset; the click then does nothing.
        if (pageStart >= quint32(DebugMemoryPageModel::kPageBytes))
            goToOffset(pageStart - DebugMemoryPageModel::kPageBytes);
    });
    connect(nextButton, &QPushButton::clicked, this,
            [this] { goToOffset(pageStart + quint32(DebugMemoryPageModel::kPageBytes)); });
}

void DebugMemoryDialog::buildHexTable(QVBoxLayout* layout)
{
    hexTable = new QTableView;
    hexTable->setObjectName(QStringLiteral("debugMemoryHex"));
    // A fixed font keeps the bytes and the text column aligned from row to row.
    hexTable->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Owned by the table, since setModel does not take ownership.
    pageModel = new DebugMemoryPageModel(hexTable);
    hexTable->setModel(pageModel);
    // The view opens no editor of its own; a double click goes to editCell instead.
    hexTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    hexTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Makes the table emit customContextMenuRequested, which is connected below.
    hexTable->setContextMenuPolicy(Qt::CustomContextMenu);
    hexTable->setAlternatingRowColors(true);
    hexTable->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The user cannot drag the columns. updateColumnWidths sets them, and the last one takes the
    // width left over.
    hexTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    hexTable->horizontalHeader()->setStretchLastSection(true);
    auto* copy = new QShortcut(QKeySequence::Copy, hexTable);
    copy->setObjectName(QStringLiteral("debugMemoryCopy"));
    // Acts while the table or a child of it has the focus, so the copy key in the offset and
    // search fields still copies their own text.
    copy->setContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QShortcut::activated, this, &DebugMemoryDialog::copyBytes);
    // The table and its header can get different fonts, so eventFilter watches both.
    hexTable->installEventFilter(this);
    hexTable->horizontalHeader()->installEventFilter(this);
    layout->addWidget(hexTable, 1);

    // The selection model exists only after setModel, and another setModel call would replace it
    // and lose this connection.
    connect(hexTable->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &DebugMemoryDialog::cursorCellChanged);
    connect(hexTable, &QTableView::doubleClicked, this, &DebugMemoryDialog::editCell);
    connect(hexTable, &QWidget::customContextMenuRequested, this, &DebugMemoryDialog::showContextMenu);
}

void DebugMemoryDialog::buildFindRow(QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    findField = new QLineEdit;
    findField->setObjectName(QStringLiteral("debugMemoryFind"));
    findField->setAccessibleName(translateText(QStringLiteral("Байты в hex")));
    findField->setMaxLength(kFindFieldLength);
    findField->setPlaceholderText(QStringLiteral("00 FF"));
    // Hex digits and spaces in any grouping. An empty text passes too, so findOnPage can be called
    // with nothing to search for.
    findField->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9a-fA-F ]*")), findField));
    findButton = toolButton(translateText(QStringLiteral("Найти на странице")), QStringLiteral("debugMemoryFindButton"));
    findResult = plainLabel(QStringLiteral("debugMemoryFindResult"));
    row->addWidget(findField);
    row->addWidget(findButton);
    row->addWidget(findResult, 1);
    layout->addLayout(row);

    // A result no longer fits once the searched bytes are edited.
    connect(findField, &QLineEdit::textChanged, findResult, &QLabel::clear);
    connect(findField, &QLineEdit::returnPressed, this, &DebugMemoryDialog::findOnPage);
    connect(findButton, &QPushButton::clicked, this, &DebugMemoryDialog::findOnPage);
}

void DebugMemoryDialog::buildValueRow(QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(translateText(QStringLiteral("Значение"))));
    widthBox = namedBox(QStringLiteral("debugMemoryWidth"), translateText(QStringLiteral("Тип числа")));
    // The item data is the width in bytes, negative for signed types: U16 carries 2 and S16
    // carries -2.
    for (const int width : {1, 2, 4}) {
        widthBox->addItem(QStringLiteral("U%1").arg(width * 8), width);
        widthBox->addItem(QStringLiteral("S%1").arg(width * 8), -width);
    }
    orderBox = namedBox(QStringLiteral("debugMemoryByteOrder"), translateText(QStringLiteral("Порядок байтов")));
    // The data is 0 for the area's own order, 1 for little-endian and 2 for big-endian.
    orderBox->addItem(translateText(QStringLiteral("Порядок области")), 0);
    orderBox->addItem(QStringLiteral("Little-endian"), 1);
    orderBox->addItem(QStringLiteral("Big-endian"), 2);
    valueLabel = plainLabel(QStringLiteral("debugMemoryValue"));
    // Lets the user select the value with the mouse to copy it.
    valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    editButton = toolButton(translateText(QStringLiteral("Изменить…")), QStringLiteral("debugMemoryEdit"));
    watchButton = toolButton(translateText(QStringLiteral("Добавить наблюдение")), QStringLiteral("debugMemoryAddWatch"));
    row->addWidget(widthBox);
    row->addWidget(orderBox);
    row->addWidget(valueLabel, 1);
    row->addWidget(editButton);
    row->addWidget(watchButton);
    layout->addLayout(row);

    // Connected after both boxes are filled, so building the row does not call updateValue before
    // its widgets exist.
    connect(widthBox, &QComboBox::currentIndexChanged, this, &DebugMemoryDialog::updateValue);
    connect(orderBox, &QComboBox::currentIndexChanged, this, &DebugMemoryDialog::updateValue);
    // valueWidth is read at the click, so the type chosen at that moment counts.
    connect(editButton, &QPushButton::clicked, this, [this] { editValue(valueWidth()); });
    connect(watchButton, &QPushButton::clicked, this, &DebugMemoryDialog::addWatch);
}

// Both shortcuts belong to the dialog and work from the hardware tab too, because focusField opens
// the memory tab.
void DebugMemoryDialog::addShortcuts()
{
    auto* goTo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);
    connect(goTo, &QShortcut::activated, this, [this] { focusField(offsetField); });
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] { focusField(findField); });
}

void DebugMemoryDialog::focusField(QLineEdit* field)
{
    // The tab comes first, so that the field is on a visible page when it gets the focus.
    // Selecting its text lets typing replace the old entry.
    tabs->setCurrentIndex(0);
    field->setFocus(Qt::ShortcutFocusReason);
    field->selectAll();
}

// Hex columns fit "FF" in the table's and the header's font, the text
// column sixteen wide characters; rows are a line and 8 px high.
void DebugMemoryDialog::updateColumnWidths()
{
    QHeaderView* header = hexTable->horizontalHeader();
    // The style's margin counts once for each side, with a floor of 12. A style margin of 4 gives
    // 8, so 12 is used; if "FF" is 14 wide in the table and 16 in the header, the column becomes
    // 28.
    const int margin = qMax(2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header), kMinimumHeaderMargin);
    const QFontMetrics tableMetrics(hexTable->font());
    const QFontMetrics headerMetrics(header->font());
    const int hexWidth = margin
        + qMax(tableMetrics.horizontalAdvance(QStringLiteral("FF")), headerMetrics.horizontalAdvance(QStringLiteral("FF")));
    header->setDefaultSectionSize(hexWidth);
    for (int column = 0; column < DebugMemoryPageModel::kTextColumn; ++column)
        header->resizeSection(column, hexWidth);
    // The text column is given at least this width; as the last section it also stretches over the
    // free space.
    header->resizeSection(DebugMemoryPageModel::kTextColumn,
                          margin + tableMetrics.horizontalAdvance(QString(DebugMemoryPageModel::kBytesPerRow, u'M')));
    hexTable->verticalHeader()->setDefaultSectionSize(tableMetrics.height() + kRowPadding);
}

bool DebugMemoryDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Only watches: the event goes on to the base class in either case.
    if ((watched == hexTable || watched == hexTable->horizontalHeader()) && changesMetrics(event->type()))
        updateColumnWidths();
    return QDialog::eventFilter(watched, event);
}

void DebugMemoryDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // inspectionRequest depends on visibility, so the owner is told to ask again.
    emit inspectionChanged();
}

void DebugMemoryDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // The message of an earlier write must not greet the user at the next opening.
    writeStatus->hide();
    // Replaces the last snapshot with an empty one, so old bytes are not shown as current later.
    setInspection(DebugInspectionSnapshot());
    emit inspectionChanged();
}

DebugInspectionRequest DebugMemoryDialog::inspectionRequest() const
{
    DebugInspectionRequest request;
    // While hidden captureMask keeps its default. The place fields below are filled in either case
    // and name the current area, page and console.
    if (isVisible())
        request.captureMask = memoryTabCurrent() ? DebugInspectionPage::Memory : DebugInspectionPage::Hardware;
    request.pageDomain = domain;
    request.pageOffset = pageStart;
    request.pageLength = kRequestLength;
    request.console = console;
    return request;
}
