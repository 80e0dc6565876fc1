#include "tests/support/shown_text.h"

#include "tests/support/painted_text.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QStyleOptionTab>
#include <QStyleOptionToolButton>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

#include <cmath>

namespace window_fit {

QString drawnText(const QString& text)
{
    QString drawn;
    drawn.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&' && i + 1 < text.size())
            ++i;
        drawn.append(text.at(i));
    }
    return drawn;
}

namespace {

// The exact width of the widest line in font, rounded up: under slight
// hinting advances are fractional, and a text 0.2 px wider than its room is
// cut or elided.
int exactWidth(const QFont& font, const QPaintDevice* device, const QString& text)
{
    const QFontMetricsF metrics(font, device);
    qreal widest = 0;
    for (const QString& line : drawnText(text).split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return int(std::ceil(widest));
}

int exactWidth(const QWidget& widget, const QString& text)
{
    return exactWidth(widget.font(), &widget, text);
}

ShownText widthOnly(const QString& part, const QString& text, int need, int room)
{
    return {part, text, QSize(need, 0), QSize(room, 0), {}, -1};
}

// A text the style elides to its room: cut when its elided form differs.
ShownText elidedAtRoom(const QString& part, const QWidget& widget, const QString& text, int room)
{
    ShownText shown = widthOnly(part, text, exactWidth(widget, text), room);
    shown.elided = widget.fontMetrics().elidedText(text, Qt::ElideRight, room) != text;
    return shown;
}

// A label that does not wrap needs its size hint: its text, margins and
// frame; a wrapping one the height of its text at its width.
QList<ShownText> labelTexts(const QLabel& label)
{
    if (label.text().isEmpty())
        return {};
    if (label.wordWrap())
        return {{QStringLiteral("text"), label.text(), QSize(0, label.heightForWidth(label.width())), label.size(), {}, -1}};
    return {{QStringLiteral("text"), label.text(), label.minimumSizeHint(), label.size(), {}, -1}};
}

int iconRoom(const QAbstractButton& button)
{
    return button.icon().isNull() ? 0 : button.iconSize().width() + 4;
}

QStyleOptionButton buttonOption(const QAbstractButton& button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.rect = button.rect();
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    return option;
}

// A push button draws its text, icon and menu arrow inside the contents
// rectangle of its style; the style's wider minimum for buttons with text is
// a look, not a need.
ShownText pushButtonText(const QPushButton& button)
{
    QStyleOptionButton option = buttonOption(button);
    if (button.menu())
        option.features |= QStyleOptionButton::HasMenu;
    int need = exactWidth(button, button.text()) + iconRoom(button);
    if (button.menu())
        need += button.style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, &button);
    const QRect contents = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    return widthOnly(QStringLiteral("text"), button.text(), need, contents.width());
}

// A check box or radio button draws its text right of its indicator.
ShownText indicatorButtonText(const QAbstractButton& button, QStyle::SubElement contentsElement)
{
    const QStyleOptionButton option = buttonOption(button);
    const QRect contents = button.style()->subElementRect(contentsElement, &option, &button);
    return widthOnly(QStringLiteral("text"), button.text(), exactWidth(button, button.text()) + iconRoom(button),
                     contents.width());
}

// A tool button shows its text beside, under or instead of its icon or
// arrow, inside its button area less the frame and clear of a menu
// indicator drawn inside it.
QList<ShownText> toolButtonTexts(const QToolButton& button)
{
    Qt::ToolButtonStyle style = button.toolButtonStyle();
    if (style == Qt::ToolButtonFollowStyle)
        style = Qt::ToolButtonStyle(button.style()->styleHint(QStyle::SH_ToolButtonStyle, nullptr, &button));
    const bool graphic = !button.icon().isNull() || button.arrowType() != Qt::NoArrow;
    if (button.text().isEmpty() || (graphic && style == Qt::ToolButtonIconOnly))
        return {};
    int need = exactWidth(button, button.text());
    if (graphic && style == Qt::ToolButtonTextBesideIcon)
        need += button.iconSize().width() + 4;
    if (graphic && style == Qt::ToolButtonTextUnderIcon)
        need = std::max(need, button.iconSize().width());
    QStyleOptionToolButton option;
    option.initFrom(&button);
    option.rect = button.rect();
    option.subControls = QStyle::SC_ToolButton;
    const bool menuBeside = button.menu() && button.popupMode() == QToolButton::MenuButtonPopup;
    if (button.menu())
        option.features |= QStyleOptionToolButton::HasMenu;
    if (menuBeside) {
        option.subControls |= QStyle::SC_ToolButtonMenu;
        option.features |= QStyleOptionToolButton::MenuButtonPopup;
    }
    const QRect area = button.style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButton, &button);
    const int frame = button.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &button);
    int room = area.width() - 2 * frame;
    // A menu that opens from the whole button has its indicator drawn in the
    // button's corner, over the centred text unless the text keeps clear of
    // the indicator's room on both sides.
    if (button.menu() && !menuBeside)
        room -= 2 * button.style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, &button);
    return {widthOnly(QStringLiteral("text"), button.text(), need, room)};
}

// The title with its check box, placed by the style, inside the group's
// width less the title's margin on the other side.
QList<ShownText> groupTitle(const QGroupBox& group)
{
    if (group.title().isEmpty())
        return {};
    QStyleOptionGroupBox option;
    option.initFrom(&group);
    option.rect = group.rect();
    option.text = group.title();
    option.textAlignment = group.alignment();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (group.isFlat())
        option.features |= QStyleOptionFrame::Flat;
    if (group.isCheckable())
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    QRect title = group.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &group);
    if (group.isCheckable())
        title |= group.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxCheckBox, &group);
    return {widthOnly(QStringLiteral("title"), group.title(), title.right() + 1 + title.left(), group.width())};
}

// Each tab's text in the text rectangle the style leaves beside its icon
// and buttons; a tab beyond the bar's ends is not shown at all.
QList<ShownText> tabTitles(const QTabBar& bar)
{
    QList<ShownText> titles;
    for (int index = 0; index < bar.count(); ++index) {
        if (!bar.isTabVisible(index) || bar.tabText(index).isEmpty())
            continue;
        QStyleOptionTab option;
        option.initFrom(&bar);
        option.rect = bar.tabRect(index);
        option.text = bar.tabText(index);
        option.icon = bar.tabIcon(index);
        option.iconSize = bar.iconSize();
        option.shape = bar.shape();
        option.documentMode = bar.documentMode();
        if (const QWidget* left = bar.tabButton(index, QTabBar::LeftSide))
            option.leftButtonSize = left->size();
        if (const QWidget* right = bar.tabButton(index, QTabBar::RightSide))
            option.rightButtonSize = right->size();
        const QRect text = bar.style()->subElementRect(QStyle::SE_TabBarTabText, &option, &bar);
        const QString part = QStringLiteral("tab %1").arg(index);
        titles.append(widthOnly(part, bar.tabText(index), exactWidth(bar, bar.tabText(index)), text.width()));
        const bool behind = option.rect.left() < 0 || option.rect.right() >= bar.width();
        if (behind)
            titles.append(widthOnly(part + QStringLiteral(" (beyond the bar)"), bar.tabText(index), option.rect.right() + 1,
                                    bar.width()));
    }
    return titles;
}

// The text rectangle of the style, less the text margins and the line
// edit's own margin of 2, and less the icons and buttons inside the field.
int lineEditRoom(const QLineEdit& edit)
{
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = edit.rect();
    option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
    option.state |= QStyle::State_Sunken;
    QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
    contents = contents.marginsRemoved(edit.textMargins());
    int left = contents.left() + 2;
    int right = contents.right() - 2;
    for (const QWidget* inside : edit.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (inside->isWindow() || !inside->isVisibleTo(&edit))
            continue;
        if (inside->geometry().center().x() < edit.width() / 2)
            left = std::max(left, inside->geometry().right() + 1);
        else
            right = std::min(right, inside->geometry().left() - 1);
    }
    return right - left + 1;
}

// A hidden entry (a password) shows nothing to read but its placeholder.
QList<ShownText> lineEditTexts(const QLineEdit& edit)
{
    const int room = lineEditRoom(edit);
    if (!edit.text().isEmpty() && edit.echoMode() == QLineEdit::Normal)
        return {widthOnly(QStringLiteral("text"), edit.text(), exactWidth(edit, edit.text()), room)};
    if (!edit.text().isEmpty())
        return {};
    if (!edit.placeholderText().isEmpty())
        return {elidedAtRoom(QStringLiteral("placeholder"), edit, edit.placeholderText(), room)};
    return {};
}

// The shown item of a combo box that is not edited in place (an editable
// one shows it in its line edit).
QList<ShownText> comboText(const QComboBox& combo)
{
    if (combo.isEditable())
        return {};
    const bool chosen = combo.currentIndex() >= 0;
    const QString text = chosen ? combo.currentText() : combo.placeholderText();
    if (text.isEmpty())
        return {};
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.rect = combo.rect();
    option.frame = combo.hasFrame();
    option.currentText = text;
    option.iconSize = combo.iconSize();
    option.subControls = QStyle::SC_All;
    const QRect field = combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
    int room = field.width() - 2;
    if (chosen && !combo.itemIcon(combo.currentIndex()).isNull())
        room -= combo.iconSize().width() + 4;
    return {widthOnly(chosen ? QStringLiteral("shown item") : QStringLiteral("placeholder"), text,
                      exactWidth(combo, text), room)};
}

// An empty text area shows its placeholder wrapped inside the document's
// margin, from the top; what the area holds otherwise is judged by its
// scrolling (window_fit.h).
template<typename TextArea>
QList<ShownText> textAreaPlaceholder(const TextArea& area)
{
    if (!area.document()->isEmpty() || area.placeholderText().isEmpty())
        return {};
    const int margin = int(std::ceil(area.document()->documentMargin()));
    const QRect room = area.viewport()->rect().adjusted(margin, margin, -margin, -margin);
    const QRect need = QFontMetrics(area.font(), &area)
                           .boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::AlignTop | Qt::TextWordWrap,
                                         area.placeholderText());
    return {{QStringLiteral("placeholder"), area.placeholderText(), need.size(), room.size(), {}, -1}};
}

bool wrapsCells(const QAbstractItemView& view)
{
    if (const auto* table = qobject_cast<const QTableView*>(&view))
        return table->wordWrap();
    if (const auto* tree = qobject_cast<const QTreeView*>(&view))
        return tree->wordWrap();
    if (const auto* list = qobject_cast<const QListView*>(&view))
        return list->wordWrap();
    return false;
}

// The options the view paints its items with, as far as they decide an
// item's size.
QStyleOptionViewItem itemOption(const QAbstractItemView& view)
{
    QStyleOptionViewItem option;
    option.initFrom(view.viewport());
    option.font = view.font();
    option.fontMetrics = view.fontMetrics();
    const int icon = view.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &view);
    option.decorationSize = view.iconSize().isValid() ? view.iconSize() : QSize(icon, icon);
    option.decorationPosition = QStyleOptionViewItem::Left;
    option.decorationAlignment = Qt::AlignCenter;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.textElideMode = view.textElideMode();
    return option;
}

// What the cell needs on one line; in a view that wraps, a text that fits
// its cell in more lines needs those.
QSize cellNeed(const QAbstractItemView& view, QStyleOptionViewItem option, const QModelIndex& cell)
{
    QAbstractItemDelegate* delegate = view.itemDelegateForIndex(cell);
    const QSize line = delegate->sizeHint(option, cell);
    if (line.width() <= option.rect.width() || !wrapsCells(view))
        return line;
    option.features |= QStyleOptionViewItem::WrapText;
    const QSize wrapped = delegate->sizeHint(option, cell);
    return wrapped.width() <= option.rect.width() && wrapped.height() <= option.rect.height() ? wrapped : line;
}

// What the delegate really paints in a cell, in the font it paints with
// (a delegate may draw a cell bold while its size hint measures the view's
// font): the text elided (drawn with an ellipsis, other than its text) and the
// width from the cell's left edge that the text needs.
struct CellPainting {
    bool elided = false;
    int need = 0;
};

CellPainting cellPainting(const QAbstractItemView& view, const QStyleOptionViewItem& option, const QModelIndex& cell,
                          const QString& text)
{
    const QList<PaintedText> painted = textsPainted(view.viewport()->size(), [&](QPainter& painter) {
        view.itemDelegateForIndex(cell)->paint(&painter, option, cell);
    });
    if (painted.isEmpty())
        return {};
    const QChar ellipsis(0x2026);
    QString drawn;
    qreal right = option.rect.left();
    for (const PaintedText& item : painted) {
        drawn += item.text;
        right = std::max(right, item.right());
    }
    const auto joined = [](const QString& shown) { return QString(shown).remove(QRegularExpression(QStringLiteral("\\s"))); };
    CellPainting painting;
    painting.elided = drawn.contains(ellipsis) && joined(drawn) != joined(text);
    const PaintedText& first = painted.first();
    const qreal whole = painting.elided ? first.origin.x() + QFontMetricsF(first.font).horizontalAdvance(text) : right;
    painting.need = int(std::ceil(std::max(right, whole) - option.rect.left()));
    return painting;
}

// The cells of the rows the viewport shows, each against its rectangle:
// the delegate's size for it is what it draws unelided, and what it paints
// must be neither elided nor wider than the cell.
QList<ShownText> cellTexts(const QAbstractItemView& view)
{
    const QAbstractItemModel* model = view.model();
    if (!model || qobject_cast<const QHeaderView*>(&view) || model->columnCount(view.rootIndex()) == 0)
        return {};
    const QStyleOptionViewItem base = itemOption(view);
    QList<ShownText> cells;
    const int height = view.viewport()->height();
    const int width = view.viewport()->width();
    for (int y = 0; y < height;) {
        QModelIndex row;
        for (int x = 0; x < width && !row.isValid(); x += 4)
            row = view.indexAt(QPoint(x, y));
        if (!row.isValid())
            break;
        for (int column = 0; column < model->columnCount(row.parent()); ++column) {
            const QModelIndex cell = row.siblingAtColumn(column);
            const QRect rect = view.visualRect(cell);
            const QString text = cell.data(Qt::DisplayRole).toString();
            if (rect.isEmpty() || text.isEmpty() || view.indexWidget(cell))
                continue;
            QStyleOptionViewItem option = base;
            option.rect = rect;
            QSize need = cellNeed(view, option, cell);
            const CellPainting painting = cellPainting(view, option, cell, text);
            need.setWidth(std::max(need.width(), painting.need));
            ShownText shown {QStringLiteral("cell %1, %2").arg(cell.row()).arg(column), text, need, rect.size(),
                             cell.data(Qt::ToolTipRole).toString(), column};
            shown.elided = painting.elided;
            cells.append(shown);
        }
        y = std::max(y + 1, view.visualRect(row).bottom() + 1);
    }
    return cells;
}

} // namespace

QList<ShownText> shownTexts(const QWidget& widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        return labelTexts(*label);
    if (const auto* button = qobject_cast<const QPushButton*>(&widget))
        return button->text().isEmpty() ? QList<ShownText> {} : QList<ShownText> {pushButtonText(*button)};
    if (const auto* box = qobject_cast<const QCheckBox*>(&widget))
        return box->text().isEmpty() ? QList<ShownText> {}
                                     : QList<ShownText> {indicatorButtonText(*box, QStyle::SE_CheckBoxContents)};
    if (const auto* radio = qobject_cast<const QRadioButton*>(&widget))
        return radio->text().isEmpty() ? QList<ShownText> {}
                                       : QList<ShownText> {indicatorButtonText(*radio, QStyle::SE_RadioButtonContents)};
    if (const auto* tool = qobject_cast<const QToolButton*>(&widget))
        return toolButtonTexts(*tool);
    if (const auto* group = qobject_cast<const QGroupBox*>(&widget))
        return groupTitle(*group);
    if (const auto* bar = qobject_cast<const QTabBar*>(&widget))
        return tabTitles(*bar);
    if (const auto* edit = qobject_cast<const QLineEdit*>(&widget))
        return lineEditTexts(*edit);
    if (const auto* combo = qobject_cast<const QComboBox*>(&widget))
        return comboText(*combo);
    if (const auto* view = qobject_cast<const QAbstractItemView*>(&widget))
        return cellTexts(*view);
    if (const auto* area = qobject_cast<const QPlainTextEdit*>(&widget))
        return textAreaPlaceholder(*area);
    if (const auto* area = qobject_cast<const QTextEdit*>(&widget))
        return textAreaPlaceholder(*area);
    return {};
}

} // namespace window_fit
