// The binding tables of the controls page: game buttons and hotkey
// commands, their cell texts, mouse selectors and capture highlight.
#include "input/controls_page.h"

#include "app/text_lookup.h"
#include "input/controller_diagram.h"
#include "input/game_buttons.h"
#include "input/pad_binding.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The table never gets shorter than its rows: a page too small for it
// scrolls instead of cutting the last ones off (a status line shown below
// would otherwise take their place).
void keepEveryRowShown(QTableWidget& table)
{
    const int frame = 2 * table.frameWidth();
    // The vertical header's length is the sum of the row heights, so this has to run after the
    // rows and their heights are set.
    table.setMinimumHeight(table.horizontalHeader()->sizeHint().height() + table.verticalHeader()->length() + frame);
}

// Kept apart from Qt::UserRole, which holds the action id in the first column.
constexpr int kPendingRole = Qt::UserRole + 1;
// Mouse cells contain widgets that the delegate does not paint, so they get the same red, #a92d31,
// through a style sheet.
const QString kPendingMouseStyle = QStringLiteral("QComboBox { background: #a92d31; color: white; font-weight: bold; }");

// Draws a cell that waits for input in bold white on red.
class BindingCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    ~BindingCellDelegate() override = default;

    // An item whose pending role was not set yields false and is drawn in the normal way. A
    // pending cell is filled completely, which also hides the selection colour while it waits.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!index.data(kPendingRole).toBool()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The view uses the same painter for other cells, so font and pen have to be restored
        // afterwards.
        painter->save();
        painter->fillRect(option.rect, QColor(169, 45, 49));
        QFont font = option.font;
        font.setWeight(QFont::Bold);
        painter->setFont(font);
        painter->setPen(Qt::white);
        const QRect rect = option.rect.adjusted(4, 0, -4, 0);
        // Measured with the bold font, since the text may need more room than in the cell's
        // regular font.
        const QString text
            = QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), option.textElideMode, rect.width());
        painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter->restore();
    }
};

QTableWidgetItem* makeActionItem(const QString& text, int action)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    // A negative action leaves the role unset. rowOf() and actionOfRow() depend on that to tell a
    // cell without an action from action 0.
    if (action >= 0)
        item->setData(Qt::UserRole, action);
    return item;
}

QTableWidgetItem* makeTextItem(const QString& text)
{
    QTableWidgetItem* item = makeActionItem(text, -1);
    // The tooltip gives the full text when the column is too narrow for it.
    item->setToolTip(text);
    return item;
}

struct MouseChoice {
    const char16_t* name;
    int button;
};

// The button numbers are distinct bits, and 0 stands for no binding. The dash comes first, so a
// stored value missing from this table falls back to it in the selectors.
constexpr MouseChoice kMouseChoices[] = {
    {u"—", 0}, {u"Левая", 1}, {u"Правая", 2}, {u"Средняя", 4}, {u"Боковая 1", 8}, {u"Боковая 2", 16},
};

int mouseValue(const MouseBindingMap& map, int kind, int action)
{
    // A device kind or action without an entry reads as 0, meaning no button.
    return map.value(kind).value(action, 0);
}

// Children are returned in the order of their creation, so the list position equals the slot
// number. The direct-children option keeps out widgets nested inside the combo boxes. A row
// without a cell widget gives an empty list.
QList<QComboBox*> mouseSelectors(QTableWidget* table, int row)
{
    QWidget* cell = table->cellWidget(row, 3);
    return cell ? cell->findChildren<QComboBox*>(Qt::FindDirectChildrenOnly) : QList<QComboBox*>();
}

} // namespace

void installBindingDelegate(QTableWidget* table)
{
    // The view does not take ownership of a delegate, so the table is made its parent and deletes
    // it.
    table->setItemDelegate(new BindingCellDelegate(table));
}

// The names are found by position, so their order must follow the command ids from kFirst to
// kLast. A new command needs its name at the matching place, or later ones shift.
QString hotkeyCommandName(int id)
{
    static const char16_t* const names[] = {
        u"Пауза", u"Ускорение (удерживать)", u"Быстрое сохранение", u"Быстрая загрузка", u"Сброс",
        u"Полный экран", u"Без звука", u"Следующий слот", u"Предыдущий слот", u"Меню",
        u"Перемотка назад (удерживать)", u"Перезапуск питания", u"Следующий кадр", u"Предыдущий кадр",
        u"Замедлить на 5%", u"Ускорить на 5%", u"Вернуть 100%", u"Сохранить в файл", u"Загрузить из файла",
        u"Сохранить скриншот",
    };
    if (id < HotkeyCommand::kFirst || id > HotkeyCommand::kLast)
        return {};
    // The first command has offset 0; ids outside the range were turned away above, which keeps
    // the index within the array.
    return translateText(QString::fromUtf16(names[id - HotkeyCommand::kFirst]));
}

// Empty slots are skipped, so a lone secondary key appears without a separator. Two keys are
// joined by a slash, and a pair of zeros gives a dash.
QString keyCellText(int primary, int secondary)
{
    QStringList parts;
    for (int key : {primary, secondary}) {
        if (key != 0)
            parts.append(QKeySequence(QKeyCombination::fromCombined(key)).toString(QKeySequence::NativeText));
    }
    return parts.isEmpty() ? QStringLiteral("—") : parts.join(QStringLiteral(" / "));
}

QString padCellText(const PlayerConfig& config, int action)
{
    QStringList parts;
    for (const PadBindingMap* map : {&config.pad, &config.padSecondary}) {
        const auto it = map->constFind(action);
        // A missing entry and an explicit None both count as empty; an Auto binding is displayed.
        if (it != map->constEnd() && it->kind != PadBinding::None)
            parts.append(padBindingDisplayText(*it));
    }
    return parts.isEmpty() ? QStringLiteral("—") : parts.join(QStringLiteral(" / "));
}

// Rebuilds all rows for the shown player. Pointer kinds also get a cell with two mouse selectors,
// one above the other, which is why their rows are taller.
void ControlsPage::fillGameTable()
{
    const QList<int> buttons = playerActions();
    const PlayerConfig config = shownConfig();
    const int kind = config.controllerType;
    const bool pointer = kind >= DeviceKind::LightPhaser && kind <= DeviceKind::SportsPad;
    m_gameTable->clearContents();
    m_gameTable->setRowCount(int(buttons.size()));
    for (int row = 0; row < buttons.size(); ++row) {
        const int button = buttons[row];
        m_gameTable->setRowHeight(row, pointer ? 52 : 30);
        m_gameTable->setItem(row, 0, makeActionItem(buttonName(currentProfile(), button, kind), button));
        m_gameTable->setItem(row, 1,
                             makeTextItem(keyCellText(config.key.value(button), config.keySecondary.value(button))));
        m_gameTable->setItem(row, 2, makeTextItem(padCellText(config, button)));
        if (!pointer)
            continue;
        auto* cell = new QWidget;
        auto* layout = new QVBoxLayout(cell);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (int slot = 0; slot < 2; ++slot) {
            auto* selector = new QComboBox(cell);
            selector->setObjectName(QStringLiteral("mouseBinding%1").arg(slot));
            selector->setToolTip(translateText(QStringLiteral("Назначение мыши %1")).arg(slot + 1));
            for (const MouseChoice& choice : kMouseChoices) {
                const QString name = QString::fromUtf16(choice.name);
                // The dash is the same in every language and skips the translation lookup.
                selector->addItem(choice.button == 0 ? name : translateText(name), choice.button);
            }
            const int value = mouseValue(slot == 0 ? config.mouse : config.mouseSecondary, kind, button);
            selector->setCurrentIndex(std::max(0, selector->findData(value)));
            // activated is emitted for a choice made by the user and not for setCurrentIndex(), so
            // filling or syncing the selectors does not assign anything.
            connect(selector, &QComboBox::activated, this, [this, button, slot, selector](int index) {
                assignMouseButton(button, slot, selector->itemData(index).toInt());
            });
            layout->addWidget(selector);
        }
        // The table takes ownership of the cell, and the cell in turn owns its layout and
        // selectors.
        m_gameTable->setCellWidget(row, 3, cell);
    }
    keepEveryRowShown(*m_gameTable);
}

// The two binding columns have different sources: keys come from m_commandKeys, shared by all
// players, while gamepad bindings belong to the shown player's configuration. Switching the player
// can therefore change the third column but not the second.
void ControlsPage::fillCommandTable()
{
    const PlayerConfig config = shownConfig();
    const QList<int>& commands = hotkeyCommandList();
    m_commandTable->clearContents();
    m_commandTable->setRowCount(int(commands.size()));
    for (int row = 0; row < commands.size(); ++row) {
        const int id = commands[row];
        const QList<int> keys = m_commandKeys.value(id);
        m_commandTable->setRowHeight(row, 30);
        m_commandTable->setItem(row, 0, makeActionItem(hotkeyCommandName(id), id));
        // QList::value() returns 0 for a missing position, so commands with fewer than two keys
        // need no padding here.
        m_commandTable->setItem(row, 1, makeTextItem(keyCellText(keys.value(0), keys.value(1))));
        m_commandTable->setItem(row, 2, makeTextItem(padCellText(config, id)));
    }
}

QTableWidget* ControlsPage::shownTable() const
{
    return isCommandTab() ? m_commandTable : m_gameTable;
}

// Finds the row through the action id stored in the first column, so callers need not know the
// table's order. Returns -1 if the action is not listed.
int ControlsPage::rowOf(QTableWidget* table, int action) const
{
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* item = table->item(row, 0);
        // The validity test matters for action 0, because an unset role also converts to 0.
        if (item && item->data(Qt::UserRole).toInt() == action && item->data(Qt::UserRole).isValid())
            return row;
    }
    return -1;
}

int ControlsPage::actionOfRow(QTableWidget* table, int row) const
{
    const QTableWidgetItem* item = table->item(row, 0);
    // A row without an item, such as -1 when nothing is selected, gives -1.
    return item && item->data(Qt::UserRole).isValid() ? item->data(Qt::UserRole).toInt() : -1;
}

void ControlsPage::refreshPadCell(int action)
{
    // Action numbers below kGameButtonCount are game buttons and the rest are commands, so the
    // number alone decides the table, whichever tab is open.
    QTableWidget* table = action < kGameButtonCount ? m_gameTable : m_commandTable;
    const int row = rowOf(table, action);
    // An action that the current device does not list has no row. Its binding may still have
    // changed, and there is simply nothing to redraw.
    if (row < 0 || !table->item(row, 2))
        return;
    const QString text = padCellText(editedConfig(), action);
    table->item(row, 2)->setText(text);
    table->item(row, 2)->setToolTip(text);
}

void ControlsPage::refreshKeyCell(int action)
{
    QTableWidget* table = action < kGameButtonCount ? m_gameTable : m_commandTable;
    const int row = rowOf(table, action);
    if (row < 0 || !table->item(row, 1))
        return;
    QString text;
    // Game keys belong to the player's configuration, command keys to the page-wide m_commandKeys.
    if (action < kGameButtonCount) {
        const PlayerConfig& config = editedConfig();
        text = keyCellText(config.key.value(action), config.keySecondary.value(action));
    } else {
        const QList<int> keys = m_commandKeys.value(action);
        text = keyCellText(keys.value(0), keys.value(1));
    }
    table->item(row, 1)->setText(text);
    table->item(row, 1)->setToolTip(text);
}

// Sets both selectors of the action from the stored pair. One assignment can move a button from
// one slot to the other, so updating just the selector that was used would not be enough.
void ControlsPage::syncMouseCells(int action)
{
    const int row = rowOf(m_gameTable, action);
    if (row < 0)
        return;
    const int kind = shownConfig().controllerType;
    const PlayerConfig& config = editedConfig();
    const QList<QComboBox*> selectors = mouseSelectors(m_gameTable, row);
    for (qsizetype slot = 0; slot < selectors.size(); ++slot) {
        const QSignalBlocker block(selectors[slot]);
        const int value = mouseValue(slot == 0 ? config.mouse : config.mouseSecondary, kind, action);
        selectors[slot]->setCurrentIndex(std::max(0, selectors[slot]->findData(value)));
    }
}

// Moving to another action ends a pending capture, while selecting the captured action again
// leaves it running. Setting the current cell can lead back here through
// onTableSelectionChanged(); the row is current by then, so the second call does not move it
// again.
void ControlsPage::selectAction(int action)
{
    if (m_captureAction >= 0 && m_captureAction != action)
        endCapture();
    m_selectedAction = action;
    QTableWidget* table = shownTable();
    const int row = rowOf(table, action);
    // The current column stays: "Назначить" captures for it.
    if (row >= 0 && row != table->currentRow())
        table->setCurrentCell(row, std::max(0, table->currentColumn()));
    updateButtons();
}

void ControlsPage::onTableSelectionChanged(QTableWidget* table)
{
    // Filling the tables during refresh() moves the selection too; those changes are not choices
    // of the user.
    if (m_updating || table->currentRow() < 0)
        return;
    const int action = actionOfRow(table, table->currentRow());
    if (action >= 0)
        selectAction(action);
}

// Switches the highlight of the cells waiting for input. Kind 0 covers the key and gamepad columns
// together, 1 the key, 2 the gamepad and 3 the mouse. The same kind has to be passed when
// switching off, or a marked cell stays red.
void ControlsPage::markPending(int action, int kind, bool on)
{
    if (action < 0)
        return;
    QTableWidget* table = action < kGameButtonCount ? m_gameTable : m_commandTable;
    const int row = rowOf(table, action);
    if (row < 0)
        return;
    auto mark = [table, row, on](int column) {
        // Changing the item's data makes the view repaint the cell, and the delegate then picks
        // the style from this role.
        if (QTableWidgetItem* item = table->item(row, column))
            item->setData(kPendingRole, on);
    };
    switch (kind) {
    case 0:
        mark(1);
        mark(2);
        break;
    case 1:
        mark(1);
        break;
    case 2:
        mark(2);
        break;
    case 3:
        // Only the game table has mouse cells, and a row of a non-pointer device has no widget
        // there.
        if (QWidget* cell = table == m_gameTable ? table->cellWidget(row, 3) : nullptr)
            cell->setStyleSheet(on ? kPendingMouseStyle : QString());
        break;
    default:
        break;
    }
}
