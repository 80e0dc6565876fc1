// The idle cursor: hidden over the picture (anywhere over the view in full
// screen) after a quiet interval, shown again on any pointer activity.
#include "video/game_view.h"

#include <QApplication>

#include <algorithm>

namespace {

constexpr int kMaxIdleSeconds = 60;

} // namespace

void GameView::setCursorIdleSeconds(int seconds)
{
    // Clamping bounds the interval: 90 gives 60000 ms, and -5 gives 0, which canHideCursor() takes
    // as never hiding the cursor.
    const int intervalMs = std::clamp(seconds, 0, kMaxIdleSeconds) * 1000;
    if (intervalMs == m_idleTimer.interval())
        return;
    m_idleTimer.setInterval(intervalMs);
    restoreCursor(true);
}

bool GameView::canHideCursor() const
{
    if (m_idleTimer.interval() <= 0 || m_captured || !m_pointerInside || !isVisible() || !isEnabled())
        return false;
    if (!window()->isActiveWindow() || m_loading || QApplication::activePopupWidget()
        || QApplication::activeModalWidget())
        return false;
    if (window()->isFullScreen())
        return rect().contains(m_lastPointerPos.toPoint());
    return hasFrame() && displayRect().contains(m_lastPointerPos);
}

void GameView::hideIdleCursor()
{
    if (!canHideCursor() || cursor().shape() == Qt::BlankCursor)
        return;
    m_savedCursor = cursor();
    // Tells a cursor set on this view from one inherited from its parent, so that restoreCursor()
    // can return to inheriting with unsetCursor().
    m_savedCursorWasSet = testAttribute(Qt::WA_SetCursor);
    m_cursorHidden = true;
    // setCursor() sends CursorChange at once; the flag keeps handlePointerEvent() from taking it
    // for a foreign change and clearing m_cursorHidden.
    m_changingCursor = true;
    setCursor(Qt::BlankCursor);
    m_changingCursor = false;
}

void GameView::restoreCursor(bool restart)
{
    m_idleTimer.stop();
    if (m_cursorHidden) {
        m_cursorHidden = false;
        m_changingCursor = true;
        if (m_savedCursorWasSet)
            setCursor(m_savedCursor);
        else
            unsetCursor();
        m_changingCursor = false;
    }
    // Stopping the timer above and starting it here begins the quiet interval anew on each call;
    // with restart false the cursor is shown and the timer stays stopped.
    if (restart && canHideCursor() && cursor().shape() != Qt::BlankCursor)
        m_idleTimer.start();
}

void GameView::trackPointer(const QPointF& position)
{
    m_lastPointerPos = position;
    m_pointerInside = rect().contains(position.toPoint());
    restoreCursor(true);
}
