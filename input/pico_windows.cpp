// The public face of the Pico windows: the game they serve, window placement
// and the application-wide filter for keyboard capture, visibility, closing
// and deactivation.
#include "input/pico_windows.h"

#include "input/key_codes.h"
#include "input/pico_keyboard.h"
#include "input/pico_surface.h"
#include "input/pico_windows_impl.h"

#include "app/text_lookup.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kWindowGap = 8;
// Either of these bits in the profile is enough for usesMouse().
constexpr uint kMouseBits = 0x600;
const QString kTabletPicture = QStringLiteral(":/controllers/pico-tablet.png");

} // namespace

// A parent that is not a widget gives a null dialog parent; placeWindows() then takes the screen
// from the page window instead.
PicoWindows::PicoWindows(PicoSessionLink session, const QString& dataDirectory, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Impl>(this, std::move(session), dataDirectory, qobject_cast<QWidget*>(parent)))
{
    // Installed on the application object, the filter sees the events of widgets outside these
    // windows too, so eventFilter() has to test the receiver or the active window itself.
    QCoreApplication::instance()->installEventFilter(this);
}

PicoWindows::~PicoWindows()
{
    // The filter goes first, because deleting visible windows raises hide events that would
    // otherwise come back into this object while it is being torn down.
    QCoreApplication::instance()->removeEventFilter(this);
    d->bookWatcher->cancel();
    d->imageWatcher->cancel();
    // Nothing is sent while the windows go.
    d->configuration = 0;
    delete d->pageWindow.data();
    delete d->tabletWindow.data();
    delete d->devicesWindow.data();
}

void PicoWindows::setGame(const QByteArray& romHash, uint profile)
{
    // This has to run while the old profile is still set: sendInput() sends nothing for profile 0,
    // and the session would be left with keys or buttons held.
    d->releaseInput();
    d->gameKey = romHash;
    d->configuration = profile;
    d->input.reset();
    d->pagePath.clear();
    d->keyboardCaptured = false;
    if (profile == 0) {
        deactivate();
        return;
    }
    applyProfile(profile);
}

void PicoWindows::applyProfile(uint)
{
    d->create();
    // setGame() has already cleared the capture flag, so only the check box is brought into line,
    // without running setCapture().
    d->uncheckCaptureQuietly();
    // Needs the widgets made by create(), and decides which panels adjustSize() has to make room
    // for further down.
    d->applyConfiguration();
    d->resetBook();
    d->resetPageSurface();
    d->pageSurface->loading = true;
    d->pageSurface->update();
    d->currentPage = 0;
    // Until the new book is in, handleVisibility() must not follow the page or load a picture when
    // the window is shown below.
    d->bookReady = false;
    d->updatePageControls();
    d->statusLabel->setText(translateText(QStringLiteral("Загрузка страниц Pico…")));
    d->loadBook();
    d->devicesWindow->adjustSize();
    // Showing the window raises the Show event that starts the page timer through eventFilter().
    showWindow(d->pageWindow);
    showWindow(d->tabletWindow);
    // Placed once only, so a later game leaves the windows where the user moved them.
    if (!d->windowsPlaced) {
        placeWindows();
        d->windowsPlaced = true;
    }
}

// The profile is already 0 here, so eventFilter() ignores the hide events below; the timer, the
// image job and the pictures are therefore dealt with by hand.
void PicoWindows::deactivate()
{
    d->pageTimer->stop();
    d->bookWatcher->cancel();
    d->imageWatcher->cancel();
    d->bookReady = false;
    d->reloadPending = false;
    // The windows are built for the first game with a profile, so there may be nothing to hide
    // yet.
    if (!d->pageWindow)
        return;
    d->pageWindow->hide();
    d->tabletWindow->hide();
    d->devicesWindow->hide();
    d->resetPageSurface();
    d->pageSurface->loading = false;
    d->tabletSurface->tabletPicture = QImage();
    d->resetBook();
}

// Side by side with a gap, pushed left or up only as far as the screen needs.
void PicoWindows::placeWindows()
{
    QWidget* anchor = d->dialogParent ? d->dialogParent : d->pageWindow.data();
    const QScreen* screen = anchor->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect page = d->pageWindow->frameGeometry();
    const QRect tablet = d->tabletWindow->frameGeometry();
    const int pw = page.width();
    const int tw = tablet.width();
    const int ph = page.height();
    // On a 1920 wide screen with a 600 wide page and a 516 wide tablet, a page at x 700 stays
    // there and the tablet goes to 1308; a page at 1000 is pushed back to 796 and the tablet to
    // 1404. If both do not fit, the left edge of the screen wins and the windows overlap.
    const int pageX = std::min(std::max(available.left(), available.right() + 1 - pw - kWindowGap - tw),
                               std::max(page.x(), available.left()));
    const int pageY
        = std::min(std::max(available.top(), available.bottom() + 1 - ph), std::max(page.y(), available.top()));
    const int tabletX = std::min(std::max(available.left(), available.right() + 1 - tw), pageX + pw + kWindowGap);
    d->pageWindow->move(pageX, pageY);
    d->tabletWindow->move(tabletX, pageY);
}

bool PicoWindows::isActive() const
{
    return d->configuration != 0;
}

bool PicoWindows::usesMouse() const
{
    return (d->configuration & kMouseBits) != 0;
}

bool PicoWindows::ownsWindow(const QWidget* window) const
{
    // Null is ruled out first, since the window pointers are null too before create() and would
    // compare equal.
    return window && (window == d->pageWindow || window == d->tabletWindow || window == d->devicesWindow);
}

bool PicoWindows::keyboardCaptured() const
{
    return d->keyboardCaptured;
}

void PicoWindows::clearPageCache()
{
    if (d->configuration == 0)
        return;
    d->releaseInput();
    d->loadBook();
}

void PicoWindows::showWindow(QWidget* window)
{
    window->show();
    window->raise();
}

void PicoWindows::showPageWindow()
{
    if (d->configuration == 0)
        return;
    d->create();
    showWindow(d->pageWindow);
}

void PicoWindows::showTabletWindow()
{
    if (d->configuration == 0)
        return;
    d->create();
    showWindow(d->tabletWindow);
}

void PicoWindows::showAccessoryWindow()
{
    if (d->configuration == 0)
        return;
    d->create();
    showWindow(d->devicesWindow);
}

// Minimised counts as hidden: the pictures are dropped to free their memory and loaded again when
// the window returns.
void PicoWindows::handleVisibility(QWidget* window)
{
    const bool shown = window->isVisible() && !window->isMinimized();
    if (window == d->pageWindow) {
        if (!shown) {
            d->pageTimer->stop();
            d->imageWatcher->cancel();
            d->pageSurface->pageImage = QImage();
            d->pageSurface->loading = false;
            return;
        }
        if (d->bookReady) {
            // The timer stood still while the window was hidden, so the console may have moved to
            // another page; that is caught up with before asking whether a picture is needed.
            d->followCorePage();
            if (d->pageSurface->pageImage.isNull())
                d->loadPageImage();
        }
        d->pageTimer->start();
        return;
    }
    if (window != d->tabletWindow)
        return;
    if (!shown)
        d->tabletSurface->tabletPicture = QImage();
    else if (d->tabletSurface->tabletPicture.isNull()) {
        d->tabletSurface->tabletPicture = QImage(kTabletPicture);
        d->tabletSurface->update();
    }
}

// While the PC keyboard is captured every key goes to the Pico keyboard;
// Escape ends the capture, auto-repeats send nothing.
bool PicoWindows::filterCapturedKey(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as an ordinary press instead of firing a
        // menu shortcut.
        event->accept();
        return true;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->isAutoRepeat())
        return true;
    const bool press = event->type() == QEvent::KeyPress;
    const int physicalKey = physicalKeyFromEvent(*key);
    if (physicalKey == Qt::Key_Escape) {
        // The press switches the capture off at once, so the matching release is no longer
        // filtered and goes on to the application.
        if (press)
            d->uncheckCapture();
        return true;
    }
    // Shift follows the physical key and leaves the latching on-screen Shift button alone.
    if (physicalKey == Qt::Key_Shift) {
        d->input.setShift(press);
        d->sendInput();
        return true;
    }
    const int code = picoKeyboardCodeForKey(physicalKey);
    if (code >= 0)
        d->keyboardKey(code, press);
    return true;
}

bool PicoWindows::eventFilter(QObject* watched, QEvent* event)
{
    // With no profile or no windows there is nothing to watch, and the code below may rely on the
    // windows being there.
    if (d->configuration == 0 || !d->pageWindow)
        return false;
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        if (watched == d->pageWindow || watched == d->tabletWindow)
            handleVisibility(static_cast<QWidget*>(watched));
        return false;
    case QEvent::ApplicationDeactivate:
        // Once another application is in front, the releases of held keys go there, so everything
        // is let go now.
        d->releaseInput();
        d->uncheckCapture();
        return false;
    case QEvent::Close:
        if (watched != d->pageWindow && watched != d->tabletWindow && watched != d->devicesWindow)
            return false;
        // A button held in the closing window might not get its release. Returning false below
        // lets the close itself go ahead.
        d->releaseInput();
        if (watched == d->pageWindow)
            d->pageTimer->stop();
        if (watched == d->devicesWindow)
            d->uncheckCapture();
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: {
        if (!d->keyboardCaptured)
            return false;
        // Keys are taken only while the main window or a Pico window is active, so typing in
        // another dialog still works during a capture.
        QWidget* active = QApplication::activeWindow();
        if (!active || (active != d->dialogParent && !ownsWindow(active)))
            return false;
        return filterCapturedKey(event);
    }
    default:
        return false;
    }
}
