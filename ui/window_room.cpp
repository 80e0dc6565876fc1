#include "ui/window_room.h"

#include <QEvent>
#include <QLayout>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>

namespace {

// QLineEdit's size hint is this many 'x' wide plus its margins and frame.
constexpr int kLineEditHintCharacters = 17;

} // namespace

WindowRoom::WindowRoom(QWidget& window, QSize floor)
    : QObject(&window)
    , m_window(window)
    , m_floor(floor.expandedTo(QSize(0, 0)))
{
    window.installEventFilter(this);
    keepWhole();
}

QSize WindowRoom::wholeMinimum(const QWidget& window)
{
    const QLayout* layout = window.layout();
    if (!layout)
        return window.minimumSizeHint().expandedTo(QSize(0, 0));
    QSize whole = layout->totalMinimumSize();
    if (layout->hasHeightForWidth())
        whole.setHeight(std::max(whole.height(), layout->totalMinimumHeightForWidth(std::max(window.width(), whole.width()))));
    return whole;
}

int WindowRoom::lineEditWidthFor(const QLineEdit& edit, const QString& text)
{
    const QFontMetrics metrics = edit.fontMetrics();
    const int chrome = edit.sizeHint().width() - kLineEditHintCharacters * metrics.horizontalAdvance(QLatin1Char('x'));
    return chrome + metrics.horizontalAdvance(text);
}

bool WindowRoom::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_window) {
        switch (event->type()) {
        case QEvent::LayoutRequest:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::FontChange:
        case QEvent::StyleChange:
            keepWhole();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Setting a larger minimum also grows a smaller window.
void WindowRoom::keepWhole()
{
    const QSize whole = wholeMinimum(m_window).expandedTo(m_floor);
    if (m_window.minimumSize() != whole)
        m_window.setMinimumSize(whole);
}
