// The storybook of the Pico windows: page turns, the book and page picture
// jobs, and following the console's page.
#include "input/pico_page_picture.h"
#include "input/pico_surface.h"
#include "input/pico_windows_impl.h"

#include "app/data_directories.h"
#include "app/text_lookup.h"

#include <QDialog>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QThreadPool>

#include <memory>

namespace {

// How long a page turn may wait for the console before the window follows
// the console again.
constexpr qint64 kTurnGraceMs = 500;

// Runs work(isCanceled) on the global thread pool; its value becomes the
// future's single result unless the future was cancelled meanwhile.
template <typename T, typename Work>
QFuture<T> startJob(Work work)
{
    // QPromise can be moved but not copied, so the queued task and this function share one through
    // a pointer. The future is taken and the promise started before the task is queued.
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        const auto isCanceled = [&promise] { return promise->isCanceled(); };
        T result = work(isCanceled);
        // A cancelled job finishes without a result, which is why the handlers below test
        // resultCount() before they call result().
        if (!promise->isCanceled())
            promise->addResult(std::move(result));
        promise->finish();
    });
    return future;
}

} // namespace

bool PicoWindows::Impl::pageWindowShown() const
{
    // The QPointer turns null when the dialog is destroyed, so a closed and deleted window counts
    // as not shown.
    return pageWindow && pageWindow->isVisible() && !pageWindow->isMinimized();
}

void PicoWindows::Impl::updatePageControls()
{
    if (!pageLabel)
        return;
    // Page 0 is the cover and has no number; with lastPage 6, page 3 reads "3 / 6".
    pageLabel->setText(currentPage == 0 ? translateText(QStringLiteral("Обложка"))
                                        : QStringLiteral("%1 / %2").arg(currentPage).arg(book.lastPage));
    previousPageButton->setEnabled(bookReady && currentPage > 0);
    nextPageButton->setEnabled(bookReady && currentPage < book.lastPage);
}

void PicoWindows::Impl::turnPage(int step)
{
    if (!bookReady)
        return;
    // With lastPage 6, a step of 1 from page 6 gives 7 and is refused, so the index below stays
    // inside the book.
    const int index = currentPage + step;
    if (index < 0 || index > book.lastPage)
        return;
    currentPage = index;
    // Remembered together with the clock before the record goes out: followCorePage() needs both
    // to tell a console that has not caught up from one that moved by itself.
    turnedHardwarePage = book.pages[size_t(index)].hardwarePage;
    turnClock.start();
    input.selectPage(turnedHardwarePage);
    sendInput();
    showCurrentPage();
}

void PicoWindows::Impl::showCurrentPage()
{
    updatePageControls();
    if (!pageSurface || currentPage < 0 || currentPage >= PicoBook::kPageCount)
        return;
    // Runs while the surface still holds the old page's rectangle and hardware page, which the
    // lines below replace.
    pageSurface->sendLift();
    const PicoPage& page = book.pages[size_t(currentPage)];
    pageSurface->rawRect = page.rawRect;
    pageSurface->hardwarePage = page.hardwarePage;
    pageSurface->imagePath = page.imagePath;
    pageSurface->zones = page.zones;
    pageSurface->zoom = 1.0;
    pageSurface->pan = QPointF();
    // pageImageLoaded() compares this path with the requested one, so changing it here makes a
    // picture still being read for the previous page outdated.
    pagePath = page.imagePath;
    pageSurface->pageImage = QImage();
    pageSurface->update();
    loadPageImage();
}

void PicoWindows::Impl::followCorePage()
{
    if (configuration == 0 || !pageWindowShown() || !bookReady || !session.picoPage)
        return;
    const qint32 consolePage = session.picoPage();
    if (turnedHardwarePage >= 0) {
        // At 100 ms a console still on the old page is ignored; past 500 ms the wait ends and the
        // window goes back to the console's page. Reaching the turned page ends the wait at once.
        if (consolePage != turnedHardwarePage && turnClock.elapsed() <= kTurnGraceMs)
            return;
        turnedHardwarePage = -1;
    }
    // Checked before the search because pages may share a hardware page: the search takes the
    // first match and would otherwise pull the reader off a later one.
    if (currentPage >= 0 && currentPage <= book.lastPage
        && book.pages[size_t(currentPage)].hardwarePage == consolePage)
        return;
    for (int index = 0; index <= book.lastPage; ++index) {
        if (book.pages[size_t(index)].hardwarePage == consolePage) {
            currentPage = index;
            showCurrentPage();
            return;
        }
    }
}

void PicoWindows::Impl::resetBook()
{
    book = PicoBook::Book();
}

void PicoWindows::Impl::resetPageSurface()
{
    if (!pageSurface)
        return;
    pageSurface->rawRect = PicoPage::kDefaultRawRect;
    pageSurface->hardwarePage = 0;
    pageSurface->imagePath.clear();
    pageSurface->zones.clear();
    pageSurface->pageImage = QImage();
    pageSurface->update();
}

void PicoWindows::Impl::loadBook()
{
    // Page turns and following the console stay blocked until bookLoaded() accepts a book.
    bookReady = false;
    turnedHardwarePage = -1;
    updatePageControls();
    // requestedKey keeps naming the running job. The restart reads gameKey afresh, so several
    // requests during one job end in a single load of the newest key.
    if (bookJobActive) {
        reloadPending = true;
        bookWatcher->cancel();
        return;
    }
    reloadPending = false;
    requestedKey = gameKey;
    if (requestedKey.isEmpty())
        return;
    startBookJob();
}

void PicoWindows::Impl::startBookJob()
{
    const QString zones = DataDirectories::folderPath(dataDirectory, QStringLiteral("pico-zones"));
    const QString pages = DataDirectories::folderPath(dataDirectory, QStringLiteral("pico-pages"));
    // The job captures copies, so the pool thread never reads members that this thread may change.
    const QByteArray key = requestedKey;
    bookJobActive = true;
    bookWatcher->setFuture(startJob<PicoBook::Book>([zones, pages, key](const std::function<bool()>& isCanceled) {
        return loadPicoBook(zones, pages, key, isCanceled);
    }));
}

void PicoWindows::Impl::showStatus()
{
    if (!book.status.isEmpty())
        statusLabel->setText(translateText(book.status));
    else if (book.coverage == QLatin1String("partial"))
        statusLabel->setText(translateText(QStringLiteral("Зоны разобраны частично")) + QStringLiteral(" · ")
                             + book.title);
    else
        statusLabel->setText(book.title);
}

void PicoWindows::Impl::bookLoaded()
{
    // Each job's finish is handled once. The empty future set below already counts as finished,
    // and a call it causes stops here.
    if (!bookJobActive)
        return;
    bookJobActive = false;
    const QFuture<PicoBook::Book> future = bookWatcher->future();
    // The game may have changed while the job ran; a book for another key is dropped.
    if (!future.isCanceled() && future.resultCount() > 0 && !requestedKey.isEmpty() && requestedKey == gameKey) {
        book = future.result();
        bookReady = true;
        currentPage = 0;
        if (statusLabel)
            showStatus();
        showCurrentPage();
    }
    // Must come before the reload, since clearing the watcher afterwards would detach it from the
    // new job.
    bookWatcher->setFuture(QFuture<PicoBook::Book>());
    if (reloadPending)
        loadBook();
}

void PicoWindows::Impl::loadPageImage()
{
    if (configuration == 0 || !pageWindowShown())
        return;
    pageSurface->loading = !pagePath.isEmpty();
    pageSurface->update();
    // A running picture job is left to finish. If the reader goes from A to B to C while A is
    // read, B is skipped and pageImageLoaded() then asks for C.
    if (imageJobActive)
        return;
    requestedPagePath = pagePath;
    if (requestedPagePath.isEmpty()) {
        pageSurface->pageImage = QImage();
        return;
    }
    startImageJob();
}

void PicoWindows::Impl::startImageJob()
{
    const QString path = requestedPagePath;
    imageJobActive = true;
    imageWatcher->setFuture(startJob<QImage>(
        [path](const std::function<bool()>& isCanceled) { return readPicoPagePicture(path, isCanceled); }));
}

void PicoWindows::Impl::pageImageLoaded()
{
    if (!imageJobActive)
        return;
    imageJobActive = false;
    const QFuture<QImage> future = imageWatcher->future();
    const bool wanted = configuration != 0 && pageWindowShown();
    if (!future.isCanceled() && future.resultCount() > 0 && requestedPagePath == pagePath && wanted) {
        pageSurface->pageImage = future.result();
        pageSurface->loading = false;
        pageSurface->update();
    }
    imageWatcher->setFuture(QFuture<QImage>());
    // Loads again when the path changed meanwhile or the job gave no result, which leaves loading
    // set. A null image is still a result and is not retried. With the window hidden nothing is
    // restarted.
    if (wanted && !(requestedPagePath == pagePath && !pageSurface->loading))
        loadPageImage();
}
