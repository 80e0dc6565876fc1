#pragma once

// The texts a widget shows, each with the room its style gives it to draw
// in: a label's text, a button's, check box's, radio button's or tool
// button's text (clear of its menu indicator), a group title, each tab
// title, a line edit's text or its placeholder, a combo box's shown item,
// the cells of a view's visible rows as its delegates paint them, and an
// empty text area's placeholder. A text needs its exact width rounded up,
// in the font it is drawn with; it is whole when its need fits its room in
// both directions and the style did not elide it there.
#include <QList>
#include <QSize>
#include <QString>

class QAbstractItemView;
class QWidget;

namespace window_fit {

struct ShownText {
    QString part; // "text", "placeholder", "tab 1", "cell 2, 0", ...
    QString text;
    QSize need; // a zero extent is not judged
    QSize room;
    // A view cell's tool tip, for a column meant to elide.
    QString toolTip;
    int column = -1;
    // The style drew it shortened to its room (an ellipsis), whatever its need.
    bool elided = false;

    bool whole() const { return !elided && need.width() <= room.width() && need.height() <= room.height(); }
};

// The widget's own texts; empty for a widget that shows none.
QList<ShownText> shownTexts(const QWidget& widget);

// The text with its mnemonic marks taken out, as it is drawn.
QString drawnText(const QString& text);

} // namespace window_fit
