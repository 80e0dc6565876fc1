// The badge half of AchievementNetwork: explicit requests and prefetch runs
// share at most two loads; each load looks at the disk cache on the worker
// and downloads only what is not there. Every job carries the cache
// generation it started under, so nothing from before a clear lands after.
#include "achievements/achievement_network.h"

#include "app/outside_file.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkReply>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

// A cache name is 64 lowercase hex digits plus ".img", hence 68 characters, the shape
// badgeCachePath builds. Clearing deletes by this test, so if the naming there changes, this must
// change with it, or old entries stay on disk.
bool isCacheFileName(const QString& name)
{
    if (name.size() != 68 || !name.endsWith(QLatin1String(".img")))
        return false;
    for (qsizetype i = 0; i < 64; ++i) {
        const QChar c = name.at(i);
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

// Only a regular file of the cache is decoded: whatever else sits under a
// cache name (a link, a FIFO, a device) counts as missing.
QImage decodeFile(const QString& path)
{
    // A null image stands for every kind of miss: unreadable, over the limit, empty or not
    // decodable. The caller then downloads the badge again.
    QByteArray bytes;
    if (readOutsideFile(path, AchievementNetwork::kBadgeFileLimit, bytes, OutsideFileLinks::Refuse)
            != OutsideFileRead::Done
        || bytes.isEmpty())
        return QImage();
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    return decodeBadgeImage(&device);
}

bool isUsableCacheFile(const QString& path)
{
    // A cheap test for prefetch, which needs the file on disk but not its picture. A damaged file
    // passes here; an explicit request decodes it, gets a null image and fetches a fresh copy. The
    // link test is separate because isFile() follows links.
    const QFileInfo info(path);
    return !info.isSymLink() && info.isFile() && info.size() >= 1
        && info.size() <= AchievementNetwork::kBadgeFileLimit;
}

// Written to a new file beside the cache name and renamed over it, which
// replaces whatever is there (a planted link included) instead of writing
// through it.
void storeBadgeFile(const QString& path, const QByteArray& bytes)
{
    // A file that still decodes is kept as it is; a damaged one is replaced.
    if (!decodeFile(path).isNull())
        return;
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    // The flush matters because the rename happens while the file is still open. On any early
    // return the temporary file removes itself.
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return;
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) == 0)
        file.setAutoRemove(false);
}

bool clearBadgeFolder(const QString& folder)
{
    // The link test comes before exists(), which follows links: a dangling link would otherwise be
    // reported as a folder already gone, and so as success.
    const QFileInfo info(folder);
    if (info.isSymLink())
        return false;
    if (!info.exists())
        return true;
    if (!info.isDir())
        return false;
    bool success = true;
    const QDir dir(folder);
    // System and Hidden bring in broken links and special files, so that they can be removed too.
    const QFileInfoList entries
        = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // isDir() follows links, so a link to a directory is still removed, as a link. Real
        // directories and foreign names stay and do not count as failures.
        if (!isCacheFileName(entry.fileName()) || (entry.isDir() && !entry.isSymLink()))
            continue;
        // One failed removal does not stop the rest; it makes the final answer false.
        if (!QFile::remove(entry.filePath()))
            success = false;
    }
    return success;
}

} // namespace

QImage decodeBadgeImage(QIODevice* device)
{
    QImageReader reader(device);
    reader.setDecideFormatFromContent(true);
    // The size is read from the header before any pixels are decoded, so an oversized picture is
    // turned away without allocating its memory. The decoded image is measured again below because
    // it need not agree with the header.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > AchievementNetwork::kBadgeSideLimit
        || size.height() > AchievementNetwork::kBadgeSideLimit)
        return QImage();
    const QImage image = reader.read();
    if (image.isNull() || image.width() > AchievementNetwork::kBadgeSideLimit
        || image.height() > AchievementNetwork::kBadgeSideLimit)
        return QImage();
    return image;
}

QString AchievementNetwork::badgeCachePath(const QString& url) const
{
    // Hashing gives any URL a name of fixed length without path characters. toHex() writes
    // lowercase, as isCacheFileName expects.
    const QByteArray digest = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(m_badgeDirectory).filePath(QString::fromLatin1(digest) + QStringLiteral(".img"));
}

bool AchievementNetwork::badgeUrlUsable(const QString& url) const
{
    return url.size() <= kBadgeUrlLimit && isAllowedUrl(QUrl(url, QUrl::TolerantMode), true);
}

void AchievementNetwork::cacheImage(const QString& url, const QImage& image)
{
    // The cost is the size in bytes: a 512 × 512 image at 4 bytes per pixel costs 1048576, so
    // sixteen of them fill the cache.
    const qint64 bytes = std::min<qint64>(image.sizeInBytes(), std::numeric_limits<int>::max());
    // QCache drops an entry that alone costs more than the maximum, with the
    // older one of that URL.
    m_memoryCache.insert(url, new QImage(image), bytes);
}

// Answers from memory within the call, otherwise queues the URL. Unusable URLs, known failures and
// requests beyond the queue limit are dropped without a signal, so callers must not count on an
// answer.
void AchievementNetwork::requestBadge(const QString& url)
{
    if (!badgeUrlUsable(url))
        return;
    if (const QImage* image = m_memoryCache.object(url)) {
        emit badgeReady(url, *image);
        return;
    }
    if (m_failedUrls.contains(url))
        return;
    // The URL is already queued or loading. The mark matters when that load is a prefetch, which
    // ends without a picture if the file is on disk: finishDiskLookup then requests the badge
    // again.
    if (m_pendingUrls.contains(url)) {
        m_waitingUrls.insert(url);
        return;
    }
    // Refused before the pending mark is set, so a later request for the same URL can still get
    // in.
    if (m_requestQueue.size() >= kBadgeQueueLimit)
        return;
    m_pendingUrls.insert(url);
    m_requestQueue.append(url);
    scheduleBadgeProcessing();
}

void AchievementNetwork::prefetchBadges(const QStringList& urls)
{
    m_prefetchUrls = urls;
    // The new number keeps a late server error of the previous run from stopping this one.
    ++m_prefetchGeneration;
    m_prefetchIndex = 0;
    m_prefetchedUrls.clear();
    // Forgetting failures gives each URL another try in the new run.
    m_failedUrls.clear();
    // Explicit requests still queued are dropped, and their pending marks with them, or they could
    // not be requested again. Loads already running keep their marks.
    for (const QString& url : std::as_const(m_requestQueue))
        m_pendingUrls.remove(url);
    m_requestQueue.clear();
    scheduleBadgeProcessing();
}

void AchievementNetwork::scheduleBadgeProcessing()
{
    // Many calls in a row collapse into one timer, and the queue is processed from the event loop
    // rather than inside the caller.
    if (m_processingScheduled)
        return;
    m_processingScheduled = true;
    QTimer::singleShot(1, this, [this] {
        m_processingScheduled = false;
        processBadgeQueue();
    });
}

void AchievementNetwork::processBadgeQueue()
{
    if (m_clearing || m_badgeLoadsInFlight >= kBadgeLoadLimit)
        return;
    // At most two items per pass, skipped ones included, so a long list of cached badges does not
    // hold up the GUI thread. At the load limit no new pass is scheduled; the end of a load does
    // that.
    for (int taken = 0; taken < 2; ++taken) {
        if (!takeBadgeItem())
            break;
        if (m_badgeLoadsInFlight >= kBadgeLoadLimit)
            return;
    }
    if (!m_requestQueue.isEmpty() || m_prefetchIndex < m_prefetchUrls.size())
        scheduleBadgeProcessing();
}

// Takes the next explicit or prefetch item; false when there is none.
bool AchievementNetwork::takeBadgeItem()
{
    // Explicit requests go first; prefetch advances only when their queue is empty. True means
    // that an item was used up, even if it needed no load.
    if (!m_requestQueue.isEmpty()) {
        const QString url = m_requestQueue.takeFirst();
        if (!badgeUrlUsable(url)) {
            m_pendingUrls.remove(url);
            return true;
        }
        // The image may have reached memory while the URL was queued.
        if (const QImage* image = m_memoryCache.object(url)) {
            m_pendingUrls.remove(url);
            emit badgeReady(url, *image);
            return true;
        }
        startDiskLookup(url, true);
        return true;
    }
    if (m_prefetchIndex >= m_prefetchUrls.size())
        return false;
    const QString url = m_prefetchUrls.at(m_prefetchIndex++);
    if (!badgeUrlUsable(url) || m_prefetchedUrls.contains(url))
        return true;
    m_prefetchedUrls.insert(url);
    if (m_pendingUrls.contains(url) || m_failedUrls.contains(url) || m_memoryCache.object(url))
        return true;
    m_pendingUrls.insert(url);
    startDiskLookup(url, false);
    return true;
}

void AchievementNetwork::startDiskLookup(const QString& url, bool explicitItem)
{
    // The slot taken here covers the lookup and a download that may follow. It is given back in
    // finishDiskLookup or finishBadgeDownload, or by the reset in clearBadgeCache.
    ++m_badgeLoadsInFlight;
    const QString path = badgeCachePath(url);
    // Both numbers are taken on the GUI thread and travel with the job. The cache generation is
    // atomic because the download job also reads it on the worker.
    const quint64 run = m_prefetchGeneration;
    const quint64 generation = m_cacheGeneration.load();
    m_workerPool.start([this, url, path, explicitItem, run, generation] {
        QImage image;
        bool found = false;
        if (explicitItem)
            image = decodeFile(path);
        else
            found = isUsableCacheFile(path);
        QMetaObject::invokeMethod(
            this,
            [this, url, explicitItem, run, generation, found, image] {
                finishDiskLookup(url, explicitItem, run, generation, found, image);
            },
            Qt::QueuedConnection);
    });
}

void AchievementNetwork::finishDiskLookup(const QString& url, bool explicitItem, quint64 prefetchRun,
                                          quint64 generation, bool found, const QImage& image)
{
    // The clear has already set the load count to zero and emptied the URL sets, so a stale result
    // must leave without touching them.
    if (generation != m_cacheGeneration.load())
        return;
    // A miss keeps both the pending mark and the load slot for the download.
    if (!found && image.isNull()) {
        startBadgeDownload(url, prefetchRun, generation);
        return;
    }
    if (explicitItem) {
        cacheImage(url, image);
        emit badgeReady(url, image);
    }
    const bool waiting = m_waitingUrls.remove(url);
    m_pendingUrls.remove(url);
    --m_badgeLoadsInFlight;
    // An explicit lookup has just answered everyone with badgeReady. A prefetch has only confirmed
    // the file, so a waiting request is queued now as an explicit one; the pending mark had to go
    // first.
    if (!explicitItem && waiting)
        requestBadge(url);
    scheduleBadgeProcessing();
}

void AchievementNetwork::startBadgeDownload(const QString& url, quint64 prefetchRun, quint64 generation)
{
    QNetworkReply* reply = m_accessManager.get(buildRequest(QUrl(url, QUrl::TolerantMode)));
    m_badgeReplies.insert(reply);
    const auto buffer = std::make_shared<ReplyBuffer>();
    connect(reply, &QIODevice::readyRead, this, [reply, buffer] { readBoundedReply(reply, *buffer, kBadgeFileLimit); });
    connect(reply, &QNetworkReply::finished, this, [this, reply, buffer, url, prefetchRun, generation] {
        m_badgeReplies.remove(reply);
        reply->deleteLater();
        if (generation != m_cacheGeneration.load())
            return;
        // Picks up bytes that arrived after the last readyRead.
        readBoundedReply(reply, *buffer, kBadgeFileLimit);
        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int status = statusAttribute.toInt();
        const bool failed = reply->error() != QNetworkReply::NoError;
        // Rate limiting, a server error or no HTTP answer at all ends the current prefetch run by
        // moving its index to the end. A 404 does not: it marks that one URL as failed and the run
        // goes on. Overflow is excluded from the no-answer case because it aborts the reply
        // itself.
        if (prefetchRun == m_prefetchGeneration
            && (status == 429 || status >= 500 || (!buffer->overflowed && failed && !statusAttribute.isValid())))
            m_prefetchIndex = m_prefetchUrls.size();
        if (buffer->overflowed || failed || status != 200) {
            finishBadgeDownload(url, QImage(), generation);
            return;
        }
        const QString path = badgeCachePath(url);
        const QByteArray bytes = buffer->bytes;
        m_workerPool.start([this, url, path, generation, bytes] {
            QBuffer device;
            device.setData(bytes);
            device.open(QIODevice::ReadOnly);
            const QImage image = decodeBadgeImage(&device);
            // Checked on the worker right before writing. If a clear begins after this check, its
            // deletion job still runs later on the single worker thread and removes the file.
            if (!image.isNull() && generation == m_cacheGeneration.load() && !bytes.isEmpty()
                && bytes.size() <= kBadgeFileLimit && !path.isEmpty())
                storeBadgeFile(path, bytes);
            QMetaObject::invokeMethod(
                this, [this, url, image, generation] { finishBadgeDownload(url, image, generation); },
                Qt::QueuedConnection);
        });
    });
}

void AchievementNetwork::finishBadgeDownload(const QString& url, const QImage& image, quint64 generation)
{
    if (generation != m_cacheGeneration.load())
        return;
    if (image.isNull()) {
        // The set is emptied when full, which bounds its memory at the price of retrying old
        // failures.
        if (m_failedUrls.size() >= kFailedBadgeLimit)
            m_failedUrls.clear();
        m_failedUrls.insert(url);
    } else {
        cacheImage(url, image);
        emit badgeReady(url, image);
    }
    m_waitingUrls.remove(url);
    m_pendingUrls.remove(url);
    --m_badgeLoadsInFlight;
    scheduleBadgeProcessing();
}

void AchievementNetwork::clearBadgeCache()
{
    // A clear already running serves this call too; the count makes finishClear emit one answer
    // per call.
    if (m_clearing) {
        ++m_clearRequests;
        return;
    }
    m_clearing = true;
    m_clearRequests = 1;
    // Raised before the aborts below, since abort() can emit finished at once and that handler
    // must already see its generation as stale.
    ++m_cacheGeneration;
    ++m_prefetchGeneration;
    m_memoryCache.clear();
    m_requestQueue.clear();
    m_prefetchUrls.clear();
    m_prefetchIndex = 0;
    m_prefetchedUrls.clear();
    m_pendingUrls.clear();
    m_waitingUrls.clear();
    m_failedUrls.clear();
    m_badgeLoadsInFlight = 0;
    // Iterates over a copy because the finished handler removes its reply from the set.
    for (QNetworkReply* reply : QSet<QNetworkReply*>(m_badgeReplies))
        reply->abort();
    const QString folder = m_badgeDirectory;
    m_workerPool.start([this, folder] {
        const bool success = folder.isEmpty() || clearBadgeFolder(folder);
        QMetaObject::invokeMethod(this, [this, success] { finishClear(success); }, Qt::QueuedConnection);
    });
}

void AchievementNetwork::finishClear(bool success)
{
    // The state is reset before the signals, so a slot that calls clearBadgeCache again starts a
    // new clear. Requests queued meanwhile are picked up by the last line.
    m_clearing = false;
    const int answers = m_clearRequests;
    m_clearRequests = 0;
    for (int i = 0; i < answers; ++i)
        emit badgeCacheCleared(success);
    scheduleBadgeProcessing();
}
