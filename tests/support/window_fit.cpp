#include "tests/support/window_fit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTreeView>

namespace window_fit {
namespace {

QString nameOf(const QWidget& widget)
{
    QString name = widget.objectName().isEmpty() ? QString::fromLatin1(widget.metaObject()->className())
                                                 : widget.objectName();
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        text = button->text();
    else if (const auto* group = qobject_cast<const QGroupBox*>(&widget))
        text = group->title();
    if (!text.isEmpty())
        name += QStringLiteral(" \"%1\"").arg(text.left(40).simplified());
    return name;
}

QString sizeText(QSize size)
{
    return QStringLiteral("%1×%2").arg(size.width()).arg(size.height());
}

bool layoutHolds(const QLayout& layout, const QWidget& widget)
{
    for (int i = 0; i < layout.count(); ++i) {
        QLayoutItem* item = layout.itemAt(i);
        if (item->widget() == &widget || (item->layout() && layoutHolds(*item->layout(), widget)))
            return true;
    }
    return false;
}

// Only the widgets a layout places, or a scroll area's page, are judged
// against their hints: a spin box's editor or a tab widget's bar are sized by
// their owners.
bool placedByALayout(const QWidget& widget)
{
    const QWidget* parent = widget.parentWidget();
    if (!parent)
        return false;
    if (const auto* area = qobject_cast<const QScrollArea*>(parent->parentWidget()); area && area->widget() == &widget)
        return true;
    return parent->layout() && layoutHolds(*parent->layout(), widget);
}

// The width a push button needs: its text and icon inside the contents
// rectangle the style draws them in. The style's wider minimum for buttons
// with text is a look, not a need.
int pushButtonNeed(const QPushButton& button)
{
    const QFontMetrics metrics = button.fontMetrics();
    int text = metrics.horizontalAdvance(QString(button.text()).remove(QLatin1Char('&')));
    if (!button.icon().isNull())
        text += button.iconSize().width() + 4;
    QStyleOptionButton option;
    option.initFrom(&button);
    option.rect = button.rect();
    const QRect contents = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    return text + (button.width() - contents.width());
}

void checkHints(const QWidget& widget, QStringList& cuts)
{
    if (!placedByALayout(widget))
        return;
    const QSizePolicy policy = widget.sizePolicy();
    const QSize hint = widget.minimumSizeHint();
    const QSize size = widget.size();
    const auto* label = qobject_cast<const QLabel*>(&widget);
    const bool wrapped = label && label->wordWrap();
    const auto* button = qobject_cast<const QPushButton*>(&widget);
    const int needed = button ? pushButtonNeed(*button) : hint.width();
    const bool narrow = needed > 0 && size.width() < needed && policy.horizontalPolicy() != QSizePolicy::Ignored && !wrapped;
    const bool low = !wrapped && hint.height() > 0 && size.height() < hint.height()
        && policy.verticalPolicy() != QSizePolicy::Ignored;
    if (narrow || low)
        cuts.append(QStringLiteral("%1 is %2, below its minimum %3")
                        .arg(nameOf(widget), sizeText(size), sizeText(QSize(needed, hint.height()))));
    if (wrapped && !label->text().isEmpty() && label->heightForWidth(size.width()) > size.height())
        cuts.append(QStringLiteral("%1 is %2 high, its text needs %3")
                        .arg(nameOf(widget))
                        .arg(size.height())
                        .arg(label->heightForWidth(size.width())));
}

void checkColumns(const QAbstractItemView& view, const QHeaderView& header, QStringList& cuts)
{
    const int count = header.count();
    for (int section = 0; section < count; ++section) {
        if (header.isSectionHidden(section))
            continue;
        const int size = header.sectionSize(section);
        const QString title = view.model()->headerData(section, header.orientation()).toString();
        if (header.isVisible() && size < header.sectionSizeHint(section))
            cuts.append(QStringLiteral("%1 header \"%2\" is %3 wide, needs %4")
                            .arg(nameOf(view), title)
                            .arg(size)
                            .arg(header.sectionSizeHint(section)));
        // A width chosen in pixels must hold every value the column shows.
        if (header.sectionResizeMode(section) == QHeaderView::Fixed) {
            const int contents = view.sizeHintForColumn(section);
            if (size < contents)
                cuts.append(QStringLiteral("%1 column \"%2\" is %3 wide, its values need %4")
                                .arg(nameOf(view), title)
                                .arg(size)
                                .arg(contents));
        }
    }
    // A stretched last column means the columns are meant to fill the view,
    // not to run past its edge.
    const int viewport = view.viewport()->width();
    const bool meantToFit = view.horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff || header.stretchLastSection();
    if (meantToFit && header.orientation() == Qt::Horizontal && header.length() > viewport + 1)
        cuts.append(QStringLiteral("%1 columns end at %2 behind its %3-wide view")
                        .arg(nameOf(view))
                        .arg(header.length())
                        .arg(viewport));
}

void checkView(const QAbstractItemView& view, QStringList& cuts)
{
    if (!view.model())
        return;
    const QHeaderView* header = nullptr;
    if (const auto* table = qobject_cast<const QTableView*>(&view))
        header = table->horizontalHeader();
    else if (const auto* tree = qobject_cast<const QTreeView*>(&view))
        header = tree->header();
    if (header)
        checkColumns(view, *header, cuts);
}

void checkScrolling(const QScrollArea& area, const QList<const QWidget*>& allowed, QStringList& cuts)
{
    if (allowed.contains(&area))
        return;
    for (const QScrollBar* bar : {area.verticalScrollBar(), area.horizontalScrollBar()}) {
        if (bar->maximum() > 0)
            cuts.append(QStringLiteral("%1 scrolls by %2 px %3")
                            .arg(nameOf(area))
                            .arg(bar->maximum())
                            .arg(bar->orientation() == Qt::Vertical ? QStringLiteral("down") : QStringLiteral("across")));
    }
}

void checkWidget(const QWidget& widget, const QList<const QWidget*>& scrollingAllowed, QStringList& cuts)
{
    checkHints(widget, cuts);
    if (const auto* view = qobject_cast<const QAbstractItemView*>(&widget))
        checkView(*view, cuts);
    if (const auto* area = qobject_cast<const QScrollArea*>(&widget))
        checkScrolling(*area, scrollingAllowed, cuts);
    if (const auto* bar = qobject_cast<const QMenuBar*>(&widget); bar && bar->sizeHint().width() > bar->width())
        cuts.append(QStringLiteral("the menu bar is %1 wide, its entries need %2").arg(bar->width()).arg(bar->sizeHint().width()));
}

} // namespace

QStringList cutsIn(const QWidget& root, const QList<const QWidget*>& scrollingAllowed)
{
    QStringList cuts;
    const QString where = root.objectName();
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        if (widget->isVisibleTo(&root) && !widget->isWindow())
            checkWidget(*widget, scrollingAllowed, cuts);
    }
    for (QString& cut : cuts)
        cut.prepend(where + QStringLiteral(": "));
    cuts.removeDuplicates();
    return cuts;
}

} // namespace window_fit
