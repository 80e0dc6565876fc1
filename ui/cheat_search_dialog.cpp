/*
 * Finds RAM addresses by repeated searches and turns a chosen result into a cheat or a watch. The
 * dialog reads no memory itself: startSearch emits a numbered request, and handleResults takes
 * only the answer with that number and lets applyResult check and show it. The row, width, base
 * and byte order of the last answer then feed addCheat and addWatch. A cheat stays pending until
 * setCheats sees it in the list or showError reports a failure. updateControls derives the buttons
 * from this state, so it has to follow each change of it, and closing the dialog resets
 * everything.
 */
#include "ui/cheat_search_dialog.h"

#include "app/text_lookup.h"
#include "cheats/cheat_codes.h"
#include "cheats/cheat_search.h"
#include "ui/window_room.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <atomic>

namespace {

// Limits the rows that are checked and shown, not the search: the status line still gives the full
// count.
constexpr int kMaxRows = 256;
// The largest 32-bit number; inRange uses it for addresses and values alike, so both fit the
// quint32 fields.
constexpr qint64 kMaxAddress = 0xFFFFFFFFll;
const QString kErrorStyle = QStringLiteral("color: #c84a3a;");

// Shared by all dialogs of the process, so two of them never wait for the same number. The first
// request gets 1, which leaves 0 free to mean that nothing is pending.
std::atomic<quint64> requestCounter {0};

QString badNumberText()
{
    return translateText(QStringLiteral("Введите беззнаковое число в диапазоне выбранной ширины."));
}

QString unreadableText()
{
    return translateText(QStringLiteral("Не удалось прочитать результаты поиска."));
}

// Stricter than Qt's own conversion: signs, inner spaces and an empty text are refused, so "+5"
// and a bare "0x" do not count as numbers.
bool isDigitRun(QStringView text, int base)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const bool digit = c >= u'0' && c <= u'9';
        const bool hex = (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!digit && !(base == 16 && hex))
            return false;
    }
    return true;
}

bool inRange(qint64 value, qint64 low)
{
    return value >= low && value <= kMaxAddress;
}

// A row of the answer, checked before anything is shown.
struct ResultRow {
    quint32 address = 0;
    quint32 previous = 0;
    quint32 value = 0;
};

} // namespace

// Reads decimal, or hexadecimal after 0x, and leaves value untouched on failure. "0x1FF" is 511:
// refused for one byte, whose limit is 255, and accepted for two. Spaces around the number are
// allowed.
bool parseSearchValue(const QString& text, int width, quint32& value)
{
    const QString trimmed = text.trimmed();
    const bool hex = trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const QStringView digits = hex ? QStringView(trimmed).mid(2) : QStringView(trimmed);
    const int base = hex ? 16 : 10;
    bool ok = false;
    // ok stays false when the digit check fails, and the conversion clears it when the number does
    // not fit 64 bits, so the one test below covers both.
    const qulonglong number = isDigitRun(digits, base) ? digits.toULongLong(&ok, base) : 0;
    const qulonglong limit = width == 1 ? 0xFF : width == 2 ? 0xFFFF : 0xFFFFFFFFull;
    if (!ok || number > limit)
        return false;
    value = quint32(number);
    return true;
}

QString formatSearchAddress(quint32 address, quint32 base)
{
    const QString digits = QString::number(address, 16).toUpper();
    // The padding depends on the base of the area, so all rows of one search look alike: base 0
    // and address 0x1A give 0x001A, base 0xFF0000 and address 0xFF001A give 0xFF001A. Longer
    // numbers are not cut.
    return QStringLiteral("0x") + digits.rightJustified(base < 0x10000 ? 4 : 6, QLatin1Char('0'));
}

CheatSearchDialog::CheatSearchDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("cheatSearchDialog"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(translateText(QStringLiteral("Поиск читов в RAM")));
    setModal(false);
    resize(760, 520);
    setMinimumSize(650, 460);
    setSizeGripEnabled(true);
    buildLayout();
    // buildLayout selects the "unknown" condition before it connects the handler that enables this
    // field, so the first state has to be set by hand.
    valueField->setEnabled(false);
    updateControls();
}

CheatSearchDialog::~CheatSearchDialog()
{
    pendingCheat.reset();
}

void CheatSearchDialog::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);

    widthBox = new QComboBox(this);
    widthBox->setObjectName(QStringLiteral("cheatSearchWidth"));
    // One byte has a text of its own: the English plural differs.
    widthBox->addItem(translateText(QStringLiteral("1 байт")), 1);
    for (const int bytes : {2, 4})
        widthBox->addItem(translateText(QStringLiteral("%1 байт")).arg(bytes), bytes);
    comparisonBox = new QComboBox(this);
    comparisonBox->setObjectName(QStringLiteral("cheatSearchComparison"));
    const char16_t* conditions[]
        = {u"Равно", u"Изменилось", u"Не изменилось", u"Увеличилось", u"Уменьшилось", u"Неизвестно"};
    // The position is stored as the item's data and later sent as the comparison number, so the
    // texts must stay in the order of the CheatSearch values.
    for (int k = 0; k < 6; ++k)
        comparisonBox->addItem(translateText(QString::fromUtf16(conditions[k])), k);
    comparisonBox->setCurrentIndex(CheatSearch::Unknown);
    valueField = new QLineEdit(this);
    valueField->setObjectName(QStringLiteral("cheatSearchValue"));
    valueField->setPlaceholderText(translateText(QStringLiteral("Число или 0xHEX")));
    valueField->setMaximumWidth(150);
    newButton = new QPushButton(translateText(QStringLiteral("Новый поиск")), this);
    newButton->setObjectName(QStringLiteral("cheatSearchNew"));
    filterButton = new QPushButton(translateText(QStringLiteral("Отфильтровать")), this);
    filterButton->setObjectName(QStringLiteral("cheatSearchFilter"));
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(widthBox);
    searchRow->addWidget(comparisonBox);
    searchRow->addWidget(valueField);
    searchRow->addWidget(newButton);
    searchRow->addWidget(filterButton);
    layout->addLayout(searchRow);

    scopeLabel = new QLabel(translateText(QStringLiteral("Область RAM: —")), this);
    scopeLabel->setObjectName(QStringLiteral("cheatSearchScope"));
    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("cheatSearchStatus"));
    statusLabel->setWordWrap(true);
    statusLabel->hide();
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(scopeLabel);
    statusRow->addStretch();
    statusRow->addWidget(statusLabel);
    layout->addLayout(statusRow);

    table = new QTableWidget(0, 3, this);
    table->setObjectName(QStringLiteral("cheatSearchResults"));
    table->setHorizontalHeaderLabels({translateText(QStringLiteral("Адрес")), translateText(QStringLiteral("Было")),
                                      translateText(QStringLiteral("Сейчас"))});
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    layout->addWidget(table, 1);

    desiredField = new QLineEdit(this);
    desiredField->setObjectName(QStringLiteral("cheatSearchDesiredValue"));
    desiredField->setPlaceholderText(translateText(QStringLiteral("Значение")));
    desiredField->setMaximumWidth(125);
    descriptionField = new QLineEdit(this);
    descriptionField->setObjectName(QStringLiteral("cheatSearchDescription"));
    descriptionField->setPlaceholderText(translateText(QStringLiteral("Описание")));
    descriptionField->setMaxLength(kMaxCheatDescriptionLength);
    freezeBox = new QCheckBox(translateText(QStringLiteral("Включить (заморозить)")), this);
    freezeBox->setObjectName(QStringLiteral("cheatSearchFreeze"));
    freezeBox->setChecked(true);
    addButton = new QPushButton(translateText(QStringLiteral("Добавить чит")), this);
    addButton->setObjectName(QStringLiteral("cheatSearchAdd"));
    addButton->setMinimumWidth(WindowRoom::pushButtonWidthFor(*addButton));
    auto* cheatRow = new QHBoxLayout;
    cheatRow->addWidget(desiredField);
    cheatRow->addWidget(descriptionField, 1);
    cheatRow->addWidget(freezeBox);
    cheatRow->addWidget(addButton);
    layout->addLayout(cheatRow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(translateText(QStringLiteral("Закрыть")));
    // A button with the action role neither accepts nor rejects the dialog, so the search stays
    // open after adding a watch.
    watchButton
        = buttons->addButton(translateText(QStringLiteral("Добавить наблюдение")), QDialogButtonBox::ActionRole);
    watchButton->setObjectName(QStringLiteral("cheatSearchWatch"));
    watchButton->setAutoDefault(false);
    layout->addWidget(buttons);

    // close() ends in done(), as do Escape and the title bar button, so the reset there covers
    // each of them.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    connect(newButton, &QPushButton::clicked, this, [this] { startSearch(true); });
    connect(filterButton, &QPushButton::clicked, this, [this] { startSearch(false); });
    connect(addButton, &QPushButton::clicked, this, &CheatSearchDialog::addCheat);
    connect(watchButton, &QPushButton::clicked, this, &CheatSearchDialog::addWatch);
    connect(table, &QTableWidget::itemSelectionChanged, this, &CheatSearchDialog::onSelectionChanged);
    connect(comparisonBox, &QComboBox::currentIndexChanged, this, [this] {
        valueField->setEnabled(comparisonBox->currentData().toInt() == CheatSearch::Equal);
    });
    // textEdited reports typing only, not setText, so the description filled in by fillFromRow
    // does not count as the user's own.
    connect(descriptionField, &QLineEdit::textEdited, this, [this] { descriptionEdited = true; });
}

void CheatSearchDialog::startSearch(bool restart)
{
    // Only one request runs at a time; a second one would make the first answer look outdated.
    if (pendingRequest != 0)
        return;
    if (!restart && !active) {
        showStatus(translateText(QStringLiteral("Сначала начните новый поиск.")), true);
        return;
    }
    int comparison = comparisonBox->currentData().toInt();
    // A new search has no earlier values to compare with, so "changed" or "increased" becomes
    // "unknown". The box is changed too, so the user sees what is really searched.
    if (restart && comparison != CheatSearch::Equal && comparison != CheatSearch::Unknown) {
        comparisonBox->setCurrentIndex(CheatSearch::Unknown);
        comparison = CheatSearch::Unknown;
    }
    const int requestWidth = widthBox->currentData().toInt();
    quint32 value = 0;
    // The number matters only for "equal"; the other conditions ignore the field and send 0.
    if (comparison == CheatSearch::Equal && !parseSearchValue(valueField->text(), requestWidth, value)) {
        showStatus(badNumberText(), true);
        valueField->setFocus();
        return;
    }
    // Reached only after the input is accepted, so a mistyped number does not cost the user the
    // old results. A filter keeps the table until its answer arrives. The fields are cleared after
    // the rows, because removing a selected row can fill them again.
    if (restart) {
        active = false;
        table->setRowCount(0);
        scopeLabel->setText(translateText(QStringLiteral("Область RAM: —")));
        desiredField->clear();
        descriptionField->clear();
        descriptionEdited = false;
    }
    showStatus(translateText(QStringLiteral("Поиск…")), false);
    // The number and the controls are set before the signal, as a directly connected receiver may
    // answer before emit returns.
    pendingRequest = ++requestCounter;
    updateControls();
    emit searchRequested(pendingRequest, requestWidth, comparison, value, restart);
}

void CheatSearchDialog::handleResults(quint64 requestId, const QByteArray& result)
{
    // Drops late answers: if request 7 was abandoned by a reset and 8 is now pending, the answer
    // to 7 is ignored. The test for 0 is needed because an idle dialog also holds 0.
    if (requestId == 0 || requestId != pendingRequest)
        return;
    // Cleared first, so the dialog counts as idle again even when the answer turns out to be an
    // error or unreadable.
    pendingRequest = 0;
    const QJsonDocument document = QJsonDocument::fromJson(result);
    const QString error = document.object().value(QStringLiteral("error")).toString();
    if (!document.isObject())
        showStatus(unreadableText(), true);
    else if (!error.isEmpty())
        showStatus(translateText(error), true);
    else if (!applyResult(result))
        showStatus(unreadableText(), true);
    updateControls();
}

// Checks the whole answer first; false leaves everything as it was.
bool CheatSearchDialog::applyResult(const QByteArray& result)
{
    const QJsonObject answer = QJsonDocument::fromJson(result).object();
    // The defaults lie outside the accepted ranges, so a missing or mistyped field fails the check
    // below. Only the watch domain may be absent; it then becomes 0.
    const qint64 count = answer.value(QStringLiteral("count")).toInteger(-1);
    const qint64 answerBase = answer.value(QStringLiteral("base")).toInteger(-1);
    const int answerWidth = answer.value(QStringLiteral("width")).toInt(0);
    const qint64 domain = answer.value(QStringLiteral("watchDomain")).toInteger(0);
    const QJsonValue order = answer.value(QStringLiteral("bigEndian"));
    const QJsonValue results = answer.value(QStringLiteral("results"));
    if (count < 0 || !inRange(answerBase, 0) || (answerWidth != 1 && answerWidth != 2 && answerWidth != 4)
        || !order.isBool() || !results.isArray())
        return false;
    const QJsonArray elements = results.toArray();
    QList<ResultRow> rows;
    // Entries past the limit are not looked at, so an error in them does not reject the answer.
    for (qsizetype i = 0; i < qMin<qsizetype>(elements.size(), kMaxRows); ++i) {
        if (!elements.at(i).isObject())
            return false;
        const QJsonObject element = elements.at(i).toObject();
        const qint64 address = element.value(QStringLiteral("address")).toInteger(-1);
        const qint64 previous = element.value(QStringLiteral("previous")).toInteger(-1);
        const qint64 value = element.value(QStringLiteral("value")).toInteger(-1);
        // No address may lie below the base; addWatch subtracts the base from it without a sign,
        // and a smaller address would wrap round.
        if (!inRange(address, answerBase) || !inRange(previous, 0) || !inRange(value, 0))
            return false;
        rows.append(ResultRow {quint32(address), quint32(previous), quint32(value)});
    }

    // From here on nothing can fail, so the old state is replaced as a whole.
    active = true;
    // Taken from the answer and not from the width box, which the user may change while these
    // results are still shown.
    width = answerWidth;
    base = quint32(answerBase);
    bigEndian = order.toBool();
    // A domain outside the 32-bit range counts as none, and 0 keeps the watch button disabled.
    watchDomain = inRange(domain, 1) ? quint32(domain) : 0;
    {
        // Without the blocker, a selection change during the refill could call fillFromRow on a
        // row whose cells are not all set yet.
        const QSignalBlocker blocker(table);
        table->setUpdatesEnabled(false);
        table->setRowCount(int(rows.size()));
        for (int row = 0; row < rows.size(); ++row) {
            auto* address = new QTableWidgetItem(formatSearchAddress(rows[row].address, base));
            // The plain number goes along with the formatted text, so the cheat and the watch need
            // not parse the address back.
            address->setData(Qt::UserRole, rows[row].address);
            table->setItem(row, 0, address);
            table->setItem(row, 1, new QTableWidgetItem(QString::number(rows[row].previous)));
            table->setItem(row, 2, new QTableWidgetItem(QString::number(rows[row].value)));
        }
        table->setUpdatesEnabled(true);
    }
    scopeLabel->setText(translateText(QStringLiteral("Область RAM: %1")).arg(formatSearchAddress(base, base)));
    // With 1000 matches and 256 rows the text names both numbers; when all fit, only the count.
    if (rows.size() < count)
        showStatus(translateText(QStringLiteral("Найдено: %1 · показаны первые %2")).arg(count).arg(rows.size()),
                   false);
    else
        showStatus(translateText(QStringLiteral("Найдено: %1")).arg(count), false);
    if (rows.isEmpty()) {
        desiredField->clear();
        descriptionField->clear();
        descriptionEdited = false;
    } else {
        table->setCurrentCell(0, 0);
        // Called directly as well, because row 0 may have been selected before the refill, and
        // then no selection change is signalled.
        fillFromRow(0);
    }
    return true;
}

void CheatSearchDialog::onSelectionChanged()
{
    const int row = currentAddressRow();
    if (row >= 0)
        fillFromRow(row);
    updateControls();
}

void CheatSearchDialog::fillFromRow(int row)
{
    // Proposes the value just read, in decimal, which parseSearchValue accepts as it stands.
    desiredField->setText(table->item(row, 2)->text());
    descriptionField->setText(
        QStringLiteral("RAM %1").arg(formatSearchAddress(table->item(row, 0)->data(Qt::UserRole).toUInt(), base)));
    // The text now comes from the row again, so earlier typing no longer counts.
    descriptionEdited = false;
}

// The current row when it is a result row, else -1.
int CheatSearchDialog::currentAddressRow() const
{
    const int row = table->currentRow();
    return row >= 0 && row < table->rowCount() && table->item(row, 0) ? row : -1;
}

void CheatSearchDialog::addCheat()
{
    const int row = currentAddressRow();
    if (!active || pendingRequest != 0 || row < 0)
        return;
    quint32 value = 0;
    // Checked against the width of the results: 300 is refused for one-byte results even if the
    // width box now says two.
    if (!parseSearchValue(desiredField->text(), width, value)) {
        showStatus(badNumberText(), true);
        desiredField->setFocus();
        return;
    }
    const QString code = makeRamCheatCode(table->item(row, 0)->data(Qt::UserRole).toUInt(), width, bigEndian, value);
    // An empty code means that this address cannot be written as a cheat; nothing is sent then.
    if (code.isEmpty()) {
        showStatus(translateText(QStringLiteral("Этот адрес RAM нельзя сохранить как чит.")), true);
        return;
    }
    // Kept as a copy before the signal goes out, so setCheats can recognise exactly this entry
    // even when the reply comes during emit.
    pendingCheat = CheatEntry {code, descriptionField->text().trimmed(), freezeBox->isChecked()};
    showStatus(translateText(QStringLiteral("Применение чита…")), false);
    emit saveRequested(*pendingCheat);
}

void CheatSearchDialog::addWatch()
{
    const int row = currentAddressRow();
    // The button's state already stands for active results, no running search and a known domain,
    // so only the row is tested again.
    if (!watchButton->isEnabled() || row < 0)
        return;
    DebugWatchEntry entry;
    entry.domain = watchDomain;
    // A watch counts from the start of its area: address 0xFF0120 with base 0xFF0000 gives offset
    // 0x120.
    entry.offset = table->item(row, 0)->data(Qt::UserRole).toUInt() - base;
    entry.width = quint32(width);
    entry.format = 1;
    entry.order = 0;
    // The name is passed on only when the user typed it; the proposed "RAM ..." text is not.
    if (descriptionEdited)
        entry.name = descriptionField->text().trimmed();
    emit watchRequested(entry);
}

void CheatSearchDialog::setCheats(const CheatList& cheats)
{
    // Lists without the pending cheat are ignored, so a change elsewhere does not report it as
    // saved.
    if (!pendingCheat || !cheats.contains(*pendingCheat))
        return;
    pendingCheat.reset();
    showStatus(translateText(QStringLiteral("Чит сохранён.")), false);
}

void CheatSearchDialog::showError(const QString& text)
{
    // Without a pending cheat the error does not belong to this dialog and leaves its status line
    // alone.
    if (!pendingCheat)
        return;
    pendingCheat.reset();
    showStatus(text, true);
}

void CheatSearchDialog::reset()
{
    // With 0 here, handleResults drops the answer to a search that is still running.
    pendingRequest = 0;
    pendingCheat.reset();
    active = false;
    bigEndian = false;
    base = 0;
    watchDomain = 0;
    width = 0;
    // Clearing the selection runs onSelectionChanged while a row may still be current, which fills
    // the two fields again. They are therefore cleared after the table, not before.
    table->clearSelection();
    table->setRowCount(0);
    desiredField->clear();
    descriptionField->clear();
    descriptionEdited = false;
    freezeBox->setChecked(true);
    scopeLabel->setText(translateText(QStringLiteral("Область RAM: —")));
    showStatus(QString(), false);
    updateControls();
    // Sent last, so a receiver that calls back finds the dialog already empty.
    emit clearRequested();
}

void CheatSearchDialog::done(int result)
{
    // The reset comes before the base class hides the dialog and reports the result, so the next
    // opening starts without old results.
    reset();
    QDialog::done(result);
}

void CheatSearchDialog::updateControls()
{
    const bool idle = pendingRequest == 0;
    // Both tests are needed: a row can stay current after its selection was cleared, and it must
    // not be used then.
    const bool rowChosen = active && idle && table->selectionModel()->hasSelection() && currentAddressRow() >= 0;
    newButton->setEnabled(idle);
    filterButton->setEnabled(active && idle);
    addButton->setEnabled(rowChosen);
    watchButton->setEnabled(rowChosen && watchDomain != 0);
}

void CheatSearchDialog::showStatus(const QString& text, bool isError)
{
    statusLabel->setText(text);
    statusLabel->setVisible(!text.isEmpty());
    // An empty style sheet brings back the normal colour after an error.
    statusLabel->setStyleSheet(isError ? kErrorStyle : QString());
}
