#pragma once

// What a user would call cut in a shown window: a widget smaller than its
// minimum size hint (a squeezed group, a button whose text is cut), a
// wrapped label shorter than its text, a header or fixed column narrower than
// what it shows, columns hidden behind the view's edge with no way to scroll
// to them, a page that scrolls where the design has no scrolling, and a menu
// bar whose entries do not all fit.
#include <QString>
#include <QStringList>

class QWidget;

namespace window_fit {

// The cuts found in root and its visible children, each a line naming the
// widget, what is cut and the sizes; empty when everything is whole.
// Scrolling of the scroll areas in scrollingAllowed is not a cut.
QStringList cutsIn(const QWidget& root, const QList<const QWidget*>& scrollingAllowed = {});

} // namespace window_fit
