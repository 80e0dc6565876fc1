#pragma once

// What a user would call cut in a shown window, on every tab (of a tab
// widget or of a tab bar of its own) and every page of a stacked widget: a
// shown text wider or taller than the room its style gives it (see
// shown_text.h), an elided view cell or header, a widget smaller than its
// minimum size hint, two widgets of one layout on top of each other, a
// separator with nothing after it, columns hidden behind the view's edge
// with no way to scroll to them, a page or a text area that scrolls where
// the design has no scrolling, and a menu bar whose entries do not all fit.
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace window_fit {

// A view column meant to elide: a cell cut there is whole when its tool tip
// holds its full text.
struct ElidingColumn {
    QString view; // the view's object name
    int column = 0;
};

// What a window may do by its design.
struct Allowances {
    // Scroll areas and text areas that may scroll down, never across.
    QList<const QWidget*> scrollingDown;
    QList<ElidingColumn> elidingColumns;
};

// The cuts found in root and its visible children, each a line naming the
// widget, what is cut and the sizes; empty when everything is whole. Each
// tab and stacked page is selected in turn and checked; the current ones are
// selected again at the end.
QStringList cutsIn(QWidget& root, const Allowances& allowances = {});

} // namespace window_fit
