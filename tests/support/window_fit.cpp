/*
 * Walks through the pages a widget can show and gathers one sentence for each place where
 * something is cut, overlaps or scrolls against the allowances. The walk judges what is on show,
 * then switches standalone tab bars and outer stacks and calls itself on what each switch reveals,
 * putting the earlier page back afterwards. The checks append to one shared list, which is
 * prefixed and freed of duplicates at the end. They read live geometry and visibility, so the root
 * has to be on screen, and each switch is followed by a short wait before anything is measured.
 */
#include "tests/support/window_fit.h"

#include "tests/support/shown_text.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTextDocumentFragment>
#include <QTreeView>

namespace window_fit {
namespace {

// Names a widget in a message by its object name, or its class name when it has none, plus the
// start of its text. Folding white space keeps a multi-line label on one line of the report.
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

QString sizeText(QRect rect)
{
    return sizeText(rect.size()) + QStringLiteral(" at %1,%2").arg(rect.x()).arg(rect.y());
}

// Searches nested layouts too: their widgets have the same parent widget as those of the outer
// layout, so the parent alone doesn't tell which layout places them.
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
    // A scroll area's page is a child of the viewport, which is a child of the area, hence the
    // grandparent. At a top-level parent that is null, and the cast then yields null as well.
    if (const auto* area = qobject_cast<const QScrollArea*>(parent->parentWidget()); area && area->widget() == &widget)
        return true;
    return parent->layout() && layoutHolds(*parent->layout(), widget);
}

// A label's and a push button's width is judged by its text (see
// shown_text.h); the hint of a wrapping label is no need.
void checkHints(const QWidget& widget, QStringList& cuts)
{
    if (!placedByALayout(widget) || qobject_cast<const QLabel*>(&widget))
        return;
    // An Ignored policy tells the layout to disregard the hint, and a hint of zero or less sets no
    // minimum, so neither counts as a cut. A push button is exempt in width only; its height is
    // still compared. For example, a spin box 70 wide with a minimum hint of 80 is reported.
    const QSizePolicy policy = widget.sizePolicy();
    const QSize hint = widget.minimumSizeHint();
    const QSize size = widget.size();
    const bool judgedByText = qobject_cast<const QPushButton*>(&widget) != nullptr;
    const bool narrow = !judgedByText && hint.width() > 0 && size.width() < hint.width()
        && policy.horizontalPolicy() != QSizePolicy::Ignored;
    const bool low = hint.height() > 0 && size.height() < hint.height() && policy.verticalPolicy() != QSizePolicy::Ignored;
    if (narrow || low)
        cuts.append(QStringLiteral("%1 is %2, below its minimum %3").arg(nameOf(widget), sizeText(size), sizeText(hint)));
}

// An elided text passes only if its column is listed for this view's object name and the cell's
// tool tip holds the full text, so that nothing is lost to the user. Texts that aren't cells keep
// column -1 and can't match an allowance.
bool elidingAllowed(const QWidget& widget, const ShownText& text, const Allowances& allowances)
{
    const bool named = std::any_of(allowances.elidingColumns.begin(), allowances.elidingColumns.end(),
                                   [&](const ElidingColumn& column) {
                                       return column.view == widget.objectName() && column.column == text.column;
                                   });
    return named && text.column >= 0 && text.toolTip.contains(text.text);
}

void checkTexts(const QWidget& widget, const Allowances& allowances, QStringList& cuts)
{
    for (const ShownText& text : shownTexts(widget)) {
        if (text.whole() || elidingAllowed(widget, text, allowances))
            continue;
        // One call with all the strings fills the markers in a single pass, so a "%1" inside a
        // shown text is printed as it stands.
        cuts.append(QStringLiteral("%1 %2 \"%3\" needs %4, has %5%6")
                        .arg(nameOf(widget), text.part, text.text.left(60).simplified(), sizeText(text.need),
                             sizeText(text.room), text.elided ? QStringLiteral(", elided") : QString()));
    }
}

// A list joined by separators whose last or first item is empty ends or
// starts with a separator that separates nothing.
void checkSeparators(const QLabel& label, QStringList& cuts)
{
    // Markup is stripped first; otherwise a closing tag after the last separator would hide that
    // the text ends with it.
    const QString plain = Qt::mightBeRichText(label.text()) ? QTextDocumentFragment::fromHtml(label.text()).toPlainText()
                                                            : label.text();
    const QString trimmed = plain.trimmed();
    const QChar separator(0x00B7);
    // Catches "· a", "a ·" and "a · · b", the last being an empty item in the middle of the list.
    if (trimmed.startsWith(separator) || trimmed.endsWith(separator)
        || trimmed.contains(QString(separator) + u' ' + separator))
        cuts.append(QStringLiteral("%1 has a separator with nothing beside it").arg(nameOf(label)));
}

// Serves both kinds of header: section widths and the fit to the view are judged for a horizontal
// one, while a vertical one is judged as a whole by its own width.
void checkColumns(const QAbstractItemView& view, const QHeaderView& header, QStringList& cuts)
{
    for (int section = 0; section < header.count(); ++section) {
        if (header.isSectionHidden(section) || !header.isVisible())
            continue;
        const int size = header.sectionSize(section);
        const QString title = view.model()->headerData(section, header.orientation()).toString();
        if (header.orientation() == Qt::Horizontal && size < header.sectionSizeHint(section))
            cuts.append(QStringLiteral("%1 header \"%2\" is %3 wide, needs %4")
                            .arg(nameOf(view), title)
                            .arg(size)
                            .arg(header.sectionSizeHint(section)));
    }
    // Row headers are done here: the sections of a vertical header run downwards, so its length
    // says nothing about the width of the view.
    if (header.orientation() == Qt::Vertical) {
        if (header.isVisible() && header.width() < header.sizeHint().width())
            cuts.append(QStringLiteral("%1 row headers are %2 wide, need %3")
                            .arg(nameOf(view))
                            .arg(header.width())
                            .arg(header.sizeHint().width()));
        return;
    }
    // A stretched last column means the columns are meant to fill the view,
    // not to run past its edge.
    const int viewport = view.viewport()->width();
    const bool meantToFit = view.horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff || header.stretchLastSection();
    // One pixel of excess is tolerated: in a view 300 wide, columns ending at 301 pass and at 302
    // are reported.
    if (meantToFit && header.length() > viewport + 1)
        cuts.append(QStringLiteral("%1 columns end at %2 behind its %3-wide view")
                        .arg(nameOf(view))
                        .arg(header.length())
                        .arg(viewport));
}

void checkView(const QAbstractItemView& view, QStringList& cuts)
{
    // Without a model there are no header titles to read, and checkColumns uses the model without
    // testing it.
    if (!view.model())
        return;
    if (const auto* table = qobject_cast<const QTableView*>(&view)) {
        checkColumns(view, *table->horizontalHeader(), cuts);
        checkColumns(view, *table->verticalHeader(), cuts);
    } else if (const auto* tree = qobject_cast<const QTreeView*>(&view)) {
        checkColumns(view, *tree->header(), cuts);
    }
}

// The places of a layout's shown items: its widgets, and for a nested
// layout the bounds of the widgets it shows.
QRect shownBounds(QLayoutItem& item)
{
    // Geometry is relative to the parent widget, which nested layouts share, so rectangles from
    // different depths can be compared directly. A hidden widget gives a null rectangle, which
    // adds nothing to a union; a spacer ends up with one too.
    if (QWidget* widget = item.widget())
        return widget->isVisible() ? widget->geometry() : QRect();
    QRect bounds;
    if (QLayout* layout = item.layout()) {
        for (int i = 0; i < layout->count(); ++i)
            bounds |= shownBounds(*layout->itemAt(i));
    }
    return bounds;
}

// Expects an item that holds a widget or a layout. A spacer has neither, but checkOverlaps drops
// it beforehand because its bounds are empty. A nested layout is named by the visible widgets
// directly in it, as "[a, b]".
QString itemName(QLayoutItem& item)
{
    if (QWidget* widget = item.widget())
        return nameOf(*widget);
    QStringList names;
    for (int i = 0; i < item.layout()->count(); ++i) {
        if (QWidget* widget = item.layout()->itemAt(i)->widget(); widget && widget->isVisible())
            names.append(nameOf(*widget));
    }
    return QStringLiteral("[%1]").arg(names.join(QStringLiteral(", ")));
}

void checkOverlaps(QLayout& layout, QStringList& cuts)
{
    // The pages of a stacked layout share one place by design, so comparing them would report
    // overlaps that nobody sees.
    if (qobject_cast<QStackedLayout*>(&layout))
        return;
    QList<QLayoutItem*> items;
    for (int i = 0; i < layout.count(); ++i) {
        QLayoutItem* item = layout.itemAt(i);
        // Pairs inside a nested layout are compared by this call; at this level the nested layout
        // counts as a single item with its joint bounds.
        if (item->layout())
            checkOverlaps(*item->layout(), cuts);
        if (!shownBounds(*item).isEmpty())
            items.append(item);
    }
    for (qsizetype first = 0; first < items.size(); ++first) {
        for (qsizetype second = first + 1; second < items.size(); ++second) {
            // Items that merely touch have no common area. With one at x 0, 100 wide, and the next
            // at x 90, 50 wide, both 20 high at y 0, the message ends in "10×20 at 90,0".
            const QRect common = shownBounds(*items[first]) & shownBounds(*items[second]);
            if (!common.isEmpty())
                cuts.append(QStringLiteral("%1 and %2 overlap in %3")
                                .arg(itemName(*items[first]), itemName(*items[second]), sizeText(common)));
        }
    }
}

// A scroll area's page or a text area's text scrolls only where the
// design lets it.
void checkScrolling(const QAbstractScrollArea& area, const Allowances& allowances, QStringList& cuts)
{
    // The allowance covers the vertical bar alone; scrolling across is reported even for a listed
    // area.
    const bool downAllowed = allowances.scrollingDown.contains(&area);
    for (const QScrollBar* bar : {area.verticalScrollBar(), area.horizontalScrollBar()}) {
        const bool down = bar->orientation() == Qt::Vertical;
        // The maximum is how far the content can be scrolled, and it is zero when everything fits.
        if (bar->maximum() > 0 && !(down && downAllowed))
            cuts.append(QStringLiteral("%1 scrolls by %2 px %3")
                            .arg(nameOf(area))
                            .arg(bar->maximum())
                            .arg(down ? QStringLiteral("down") : QStringLiteral("across")));
    }
}

void checkWidget(const QWidget& widget, const Allowances& allowances, QStringList& cuts)
{
    checkHints(widget, cuts);
    checkTexts(widget, allowances, cuts);
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        checkSeparators(*label, cuts);
    // Only the widget's own top layout is passed on, since checkOverlaps goes down into nested
    // layouts itself.
    if (widget.layout())
        checkOverlaps(*widget.layout(), cuts);
    if (const auto* view = qobject_cast<const QAbstractItemView*>(&widget))
        checkView(*view, cuts);
    // Item views are scroll areas as well but are left out here, so a long list may scroll. The
    // three types named all derive from QAbstractScrollArea, which makes the static cast valid.
    if (qobject_cast<const QScrollArea*>(&widget) || qobject_cast<const QTextEdit*>(&widget)
        || qobject_cast<const QPlainTextEdit*>(&widget))
        checkScrolling(static_cast<const QAbstractScrollArea&>(widget), allowances, cuts);
    if (const auto* bar = qobject_cast<const QMenuBar*>(&widget); bar && bar->sizeHint().width() > bar->width())
        cuts.append(QStringLiteral("the menu bar is %1 wide, its entries need %2").arg(bar->width()).arg(bar->sizeHint().width()));
}

void checkShown(const QWidget& root, const Allowances& allowances, QStringList& cuts)
{
    checkWidget(root, allowances, cuts);
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        // The search also finds children that are windows of their own, such as dialogs, and
        // everything inside them; comparing windows keeps the report to the root's window.
        if (widget->isVisible() && !widget->isWindow() && widget->window() == root.window())
            checkWidget(*widget, allowances, cuts);
    }
}

// Layouts, views and lazily built pages settle after a page is selected.
void settle()
{
    // Waiting runs the event loop, which delivers the posted layout requests; measuring straight
    // after a switch could read the old geometry.
    QTest::qWait(10);
}

// The stacked widgets shown in scope that no other shown stack of scope
// holds: their pages are selected one by one.
QList<QStackedWidget*> outerStacks(QWidget& scope)
{
    QList<QStackedWidget*> stacks;
    for (QStackedWidget* stack : scope.findChildren<QStackedWidget*>()) {
        if (!stack->isVisible() || stack->window() != scope.window())
            continue;
        bool nested = false;
        // The climb stops below scope, so a scope that is itself a page of a stack still yields
        // the stacks within it. Nested stacks are passed over here and found once the walk takes
        // their page as its scope.
        for (QWidget* above = stack->parentWidget(); above && above != &scope; above = above->parentWidget())
            nested = nested || qobject_cast<QStackedWidget*>(above);
        if (!nested)
            stacks.append(stack);
    }
    return stacks;
}

// The tab bars shown in scope outside a tab widget, each switching what
// its parent shows, that no shown stack of scope holds and that are not
// being walked already.
QList<QTabBar*> standaloneTabBars(QWidget& scope, const QList<const QTabBar*>& walking)
{
    QList<QTabBar*> bars;
    for (QTabBar* bar : scope.findChildren<QTabBar*>()) {
        // A tab widget's bar is left out because its pages are reached through the stack inside
        // the tab widget. Bars being walked are left out because checkTabs searches the bar's
        // parent again and would otherwise recurse on the same bar without end.
        if (!bar->isVisible() || bar->window() != scope.window() || qobject_cast<QTabWidget*>(bar->parentWidget())
            || walking.contains(bar) || !bar->parentWidget())
            continue;
        bool stacked = false;
        for (QWidget* above = bar->parentWidget(); above && above != &scope; above = above->parentWidget())
            stacked = stacked || qobject_cast<QStackedWidget*>(above);
        if (!stacked)
            bars.append(bar);
    }
    return bars;
}

// A tab widget's pages are selected through it, so that its bar follows.
void select(QStackedWidget& stack, int index)
{
    // The stack inside a tab widget has that tab widget as its parent; setting the stack's index
    // directly would leave the bar on the old tab.
    if (auto* tabs = qobject_cast<QTabWidget*>(stack.parentWidget()))
        tabs->setCurrentIndex(index);
    else
        stack.setCurrentIndex(index);
    settle();
}

// Declared ahead because checkTabs and checkPages call each other.
void checkPages(QWidget& scope, const Allowances& allowances, QStringList& cuts, QList<const QTabBar*>& walking);

// Each tab of a standalone bar in turn, with what its parent then shows;
// the current tab again at the end.
void checkTabs(QTabBar& bar, const Allowances& allowances, QStringList& cuts, QList<const QTabBar*>& walking)
{
    // Marked for as long as the walk lasts. Other bars under the same parent aren't marked, so
    // their tabs are walked for each tab of this one, which covers the combinations.
    walking.append(&bar);
    const int current = bar.currentIndex();
    for (int index = 0; index < bar.count(); ++index) {
        // The current tab was already judged by the checkPages call that led here, and a hidden or
        // disabled tab can't be reached by the user.
        if (index == current || !bar.isTabVisible(index) || !bar.isTabEnabled(index))
            continue;
        bar.setCurrentIndex(index);
        settle();
        checkPages(*bar.parentWidget(), allowances, cuts, walking);
    }
    bar.setCurrentIndex(current);
    settle();
    walking.removeOne(&bar);
}

void checkPages(QWidget& scope, const Allowances& allowances, QStringList& cuts, QList<const QTabBar*>& walking)
{
    // What is on show comes first, before any switch changes it; checkTabs relies on this when it
    // skips the current tab.
    checkShown(scope, allowances, cuts);
    for (QTabBar* bar : standaloneTabBars(scope, walking))
        checkTabs(*bar, allowances, cuts, walking);
    for (QStackedWidget* stack : outerStacks(scope)) {
        const int current = stack->currentIndex();
        for (int index = 0; index < stack->count(); ++index) {
            // The current page is left for last: with three pages and page 1 current, the order is
            // 0, 2, 1. The stack is then back where it began.
            if (index == current)
                continue;
            select(*stack, index);
            if (QWidget* page = stack->currentWidget())
                checkPages(*page, allowances, cuts, walking);
        }
        select(*stack, current);
        // The page's widgets were judged above, but the stacks inside it were passed over by
        // outerStacks, so it still needs a walk of its own. An empty stack has no current widget
        // and is skipped.
        if (QWidget* page = stack->currentWidget())
            checkPages(*page, allowances, cuts, walking);
    }
}

} // namespace

// Returns an empty list when nothing is cut. The pages are switched on the live widget and
// selected back, so handlers connected to page changes do run.
QStringList cutsIn(QWidget& root, const Allowances& allowances)
{
    QStringList cuts;
    QList<const QTabBar*> walking;
    checkPages(root, allowances, cuts, walking);
    const QString where = root.objectName();
    for (QString& cut : cuts)
        cut.prepend(where + QStringLiteral(": "));
    // Widgets that stay visible across tab switches are judged again each time and give the same
    // sentence. Two different widgets whose messages read alike also become one entry.
    cuts.removeDuplicates();
    return cuts;
}

} // namespace window_fit
