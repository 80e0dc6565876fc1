// The badge cache against the local server: memory, disk and downloads,
// the prefetch run, size limits and clearing.

#include "achievements/achievement_network.h"
#include "achievements/local_http_server.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>

namespace {

// Replies and queued signals arrive only while events are processed, so the loop has to pump them
// instead of sleeping. The condition is tested once more at the end, so a success in the last
// round still counts.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Used before checks that something did not happen: it always runs its full time, giving an
// unwanted signal or request the chance to show up.
void settle(int ms = 300)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Each test gets its own server and temporary folder, so hit counts and cache files start empty.
class BadgeCache : public ::testing::Test {
protected:
    BadgeCache()
        : server([](const HttpExchange& exchange) {
            // A path that the shared badge table doesn't know gets a 404.
            return badgeAnswer(exchange.path).value_or(HttpAnswer::reply(404, {}));
        })
    {
        create();
    }

    // Acts as a program restart when called again: the memory cache is new, while the folder and
    // the server's request log stay. The spies are replaced too, so their counts begin at zero.
    void create()
    {
        // The old object goes first, so that two caches never work on the same folder at once.
        network.reset();
        QString warning;
        network = std::make_unique<AchievementNetwork>(
            parseAchievementServer(QStringLiteral("http://127.0.0.1:%1").arg(server.port()), &warning), nullptr,
            data.path());
        ready = std::make_unique<QSignalSpy>(network.get(), &AchievementNetwork::badgeReady);
        cleared = std::make_unique<QSignalSpy>(network.get(), &AchievementNetwork::badgeCacheCleared);
    }

    QString url(const char* name) const
    {
        return QStringLiteral("http://127.0.0.1:%1/Badge/%2").arg(server.port()).arg(QLatin1String(name));
    }
    // Counts what the server received, so the number keeps growing across create() and tells a
    // download from a cache hit.
    int hits(const char* name) const { return hitsOf(server.exchanges(), "/Badge/" + QByteArray(name)); }
    QString badgeFolder() const { return QDir(data.path()).filePath(QStringLiteral("achievements/badges")); }
    QImage readyImage(int index) const { return ready->at(index).at(1).value<QImage>(); }

    // The order matters: members are destroyed from the last to the first, so the spies and the
    // network are gone before the server stops and the folder is deleted.
    QTemporaryDir data;
    LocalHttpServer server;
    std::unique_ptr<AchievementNetwork> network;
    std::unique_ptr<QSignalSpy> ready;
    std::unique_ptr<QSignalSpy> cleared;
};

TEST_F(BadgeCache, TheFileHoldsTheExactBytesAndServesARestart)
{
    network->requestBadge(url("red.png"));
    network->requestBadge(url("red.png"));
    ASSERT_TRUE(waitUntil([&] { return ready->size() >= 1; }));
    // A second answer to the doubled request would arrive only after the first, so the count is
    // checked after a pause.
    settle();
    EXPECT_EQ(ready->size(), 1) << "two requests while loading: one answer";
    EXPECT_EQ(readyImage(0).pixel(3, 3), kBadgeRed);
    const QString path = network->badgeCachePath(url("red.png"));
    // The name is the SHA-256 of the URL as 64 lower-case hex digits plus ".img", the form that
    // clearing looks for.
    EXPECT_EQ(QFileInfo(path).fileName(),
              QString::fromLatin1(
                  QCryptographicHash::hash(url("red.png").toUtf8(), QCryptographicHash::Sha256).toHex())
                  + QStringLiteral(".img"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), badgeAnswer("/Badge/red.png")->body);
    file.close();

    // No events are processed before the check, so the signal has to be emitted within the call
    // itself.
    network->requestBadge(url("red.png"));
    EXPECT_EQ(ready->size(), 2) << "a memory hit answers at once";

    create();
    network->requestBadge(url("red.png"));
    ASSERT_TRUE(waitUntil([&] { return ready->size() == 1; }));
    EXPECT_EQ(hits("red.png"), 1) << "the restart is served from disk";

    // The running network still has the image in memory. Only the create() after the overwriting
    // makes the next request read the damaged file.
    QFile corrupt(path);
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly | QIODevice::Truncate));
    corrupt.write("not an image");
    corrupt.close();
    create();
    network->requestBadge(url("red.png"));
    ASSERT_TRUE(waitUntil([&] { return ready->size() == 1; }));
    EXPECT_EQ(hits("red.png"), 2) << "a corrupt cache file is fetched again";
    // The file is read right after the signal, without a pause, so the fresh bytes have to be on
    // disk before the badge is announced.
    ASSERT_TRUE(corrupt.open(QIODevice::ReadOnly));
    EXPECT_EQ(corrupt.readAll(), badgeAnswer("/Badge/red.png")->body);
}

TEST_F(BadgeCache, SizesFormatsAndLimits)
{
    struct Case {
        const char* name;
        bool delivered;
    };
    const Case cases[] = {
        {"512.png", true}, {"blue.jpg", true}, {"513x1.png", false}, {"1x513.png", false},
        {"corrupt.png", false}, {"oversize.png", false}, {"missing.gif", false},
    };
    for (const Case& c : cases) {
        ready->clear();
        network->requestBadge(url(c.name));
        // No loads in flight would also be true before the request has gone out. The hit count
        // makes sure the download really took place.
        ASSERT_TRUE(waitUntil([&] { return network->badgeLoadsInFlight() == 0 && hits(c.name) == 1; })) << c.name;
        settle(100);
        EXPECT_EQ(ready->size(), c.delivered ? 1 : 0) << c.name;
        // A rejected image must not leave a file behind either, or a restart would find it.
        EXPECT_EQ(QFile::exists(network->badgeCachePath(url(c.name))), c.delivered) << c.name;
        // The second request must not reach the server in either case: a delivered badge comes
        // from memory, a failed one is remembered as failed.
        network->requestBadge(url(c.name));
        settle(100);
        EXPECT_EQ(hits(c.name), 1) << c.name << ": a failed badge is not tried again in this run";
    }
    ready->clear();
    // The port's length varies, so the padding is computed. With a five-digit port url("a.png")
    // has 34 units, which leaves 2014.
    const int filler = 2048 - int(url("a.png").size());
    const QString exact = url(qPrintable(QString(filler, QLatin1Char('x')) + QStringLiteral("a.png")));
    ASSERT_EQ(exact.size(), 2048);
    // The URL of 2049 units is requested first, so if it were fetched it would have a head start
    // over the allowed one.
    network->requestBadge(url(qPrintable(QString(filler + 1, QLatin1Char('x')) + QStringLiteral("a.png"))));
    network->requestBadge(exact);
    ASSERT_TRUE(waitUntil([&] { return ready->size() == 1; }));
    EXPECT_EQ(ready->at(0).at(0).toString(), exact) << "2048 units are fetched, 2049 ignored";
}

TEST_F(BadgeCache, PrefetchRunsTwoAtATimeAndStopsOnThrottling)
{
    QStringList urls;
    for (int i = 0; i < 6; ++i)
        urls.append(url(qPrintable(QStringLiteral("p%1.png").arg(i))));
    // The copy sits right behind the original, giving p0, p1, p1, p2 and so on. With two loads at
    // a time both would be in flight together if duplicates were not dropped.
    urls.insert(2, urls.at(1));
    int peakLoads = 0;
    // The number of loads is sampled whenever a badge arrives, the moment at which a run moves on
    // to its next URL.
    QObject::connect(network.get(), &AchievementNetwork::badgeReady, network.get(),
                     [&] { peakLoads = std::max(peakLoads, network->badgeLoadsInFlight()); });
    network->prefetchBadges(urls);
    ASSERT_TRUE(waitUntil([&] { return ready->size() == 6; }));
    settle();
    EXPECT_LE(peakLoads, 2);
    EXPECT_EQ(hits("p1.png"), 1) << "a URL listed twice loads once";
    ready->clear();
    // Unlike requestBadge, which answers a memory hit with a signal, a prefetch stays silent about
    // images it already has.
    network->prefetchBadges(urls);
    settle();
    EXPECT_EQ(ready->size(), 0) << "images in memory are neither loaded again nor announced";

    for (const char* busy : {"429.png", "503.png"}) {
        // The second load of the pass stalls, so that nothing but the
        // throttled answer can end or advance the run.
        const QString later = url(qPrintable(QStringLiteral("after-%1").arg(QLatin1String(busy))));
        // The throttled URL and the stalling one take both slots, so the third has to wait for a
        // free one. The second pass also shows that a new run can start after a throttled one.
        network->prefetchBadges({url(busy), url(qPrintable(QStringLiteral("stall-%1").arg(QLatin1String(busy)))),
                                 later});
        ASSERT_TRUE(waitUntil([&] { return hits(busy) == 1; }));
        settle();
        EXPECT_EQ(hitsOf(server.exchanges(), QUrl(later).path().toUtf8()), 0) << busy << " ends the run";
        ready->clear();
        network->requestBadge(later);
        ASSERT_TRUE(waitUntil([&] { return ready->size() == 1; })) << "explicit requests go on";
    }
}

TEST_F(BadgeCache, ClearingDeletesOnlyCacheNamesAndAnswersEveryCall)
{
    // Loading one badge first puts a genuine cache file into the folder, next to the files made by
    // hand.
    network->requestBadge(url("red.png"));
    ASSERT_TRUE(waitUntil([&] { return ready->size() == 1; }));
    const QDir folder(badgeFolder());
    // Each name misses the cache form by one detail: upper-case digits, another extension, 63
    // digits instead of 64, or no resemblance at all.
    const QString keptNames[] = {QString(64, QLatin1Char('A')) + QStringLiteral(".img"),
                                 QString(64, QLatin1Char('a')) + QStringLiteral(".png"),
                                 QString(63, QLatin1Char('a')) + QStringLiteral(".img"), QStringLiteral("notes.txt")};
    for (const QString& name : keptNames) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // No request produced this file, but its name has the right form, and the name alone decides
    // what is deleted.
    QFile lower(folder.filePath(QString(64, QLatin1Char('b')) + QStringLiteral(".img")));
    ASSERT_TRUE(lower.open(QIODevice::WriteOnly));
    lower.close();

    // The calls follow each other without events in between, and each still gets its own answer
    // instead of being merged into one.
    network->clearBadgeCache();
    network->clearBadgeCache();
    network->clearBadgeCache();
    ASSERT_TRUE(waitUntil([&] { return cleared->size() == 3; }));
    for (const QList<QVariant>& arguments : *cleared)
        EXPECT_TRUE(arguments.at(0).toBool());
    EXPECT_FALSE(QFile::exists(network->badgeCachePath(url("red.png"))));
    EXPECT_FALSE(lower.exists());
    for (const QString& name : keptNames)
        EXPECT_TRUE(QFile::exists(folder.filePath(name))) << qPrintable(name);

    ready->clear();
    network->requestBadge(url("red.png"));
    ASSERT_TRUE(waitUntil([&] { return ready->size() == 1; }));
    EXPECT_EQ(hits("red.png"), 2) << "the memory cache was emptied too";
}

TEST_F(BadgeCache, ADownloadEndingAfterAClearWritesNothing)
{
    network->requestBadge(url("stall.png"));
    // The hit shows that the server has the request, so the clearing falls in the middle of the
    // download.
    ASSERT_TRUE(waitUntil([&] { return hits("stall.png") == 1; }));
    network->clearBadgeCache();
    ASSERT_TRUE(waitUntil([&] { return cleared->size() == 1; }));
    settle();
    EXPECT_EQ(ready->size(), 0);
    EXPECT_FALSE(QFile::exists(network->badgeCachePath(url("stall.png"))));
    // The abandoned load must also give up its slot, or the counter would stay above zero.
    EXPECT_EQ(network->badgeLoadsInFlight(), 0);
}

// What someone plants under a cache name is neither decoded nor written
// through: a FIFO would block the worker for good, a link would send the
// badge's bytes into the file it names.
TEST_F(BadgeCache, ACacheNameHoldsOnlyARegularFileOfOurs)
{
    // The link's target holds known bytes, so that any write through the link shows up when it is
    // read back.
    const QByteArray precious = "precious\n";
    const QString victim = QDir(data.path()).filePath(QStringLiteral("victim.txt"));
    const QString picture = QDir(data.path()).filePath(QStringLiteral("picture.png"));
    QFile pictureFile(picture);
    ASSERT_TRUE(pictureFile.open(QIODevice::WriteOnly));
    // This is a valid image that isn't red. If the cache followed the link, decoding would succeed
    // and the colour check would notice.
    pictureFile.write(badgeAnswer("/Badge/blue.jpg")->body);
    pictureFile.close();
    // The four cases are a FIFO, a link to a text file, a link to a real image and a link to
    // nothing, through which a write would create a new file.
    const struct {
        const char* badge;
        std::function<bool(const QString&)> plant;
    } cases[] = {
        {"fifo.png", [](const QString& at) { return ::mkfifo(QFile::encodeName(at).constData(), 0600) == 0; }},
        {"link.png", [&victim](const QString& at) { return QFile::link(victim, at); }},
        {"image-link.png", [&picture](const QString& at) { return QFile::link(picture, at); }},
        {"dangling.png", [this](const QString& at) { return QFile::link(data.filePath("none"), at); }},
    };
    for (const auto& c : cases) {
        // With the prefetch, the explicit request comes while the same badge is already being
        // handled. Both together may cost only one download.
        for (const bool prefetch : {false, true}) {
            SCOPED_TRACE(std::string(c.badge) + (prefetch ? ", prefetched" : ""));
            QFile victimFile(victim);
            ASSERT_TRUE(victimFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
            victimFile.write(precious);
            victimFile.close();
            const QString badge = url(c.badge);
            const QString path = network->badgeCachePath(badge);
            // The previous pass left a regular file under this name, which has to go before
            // something else can be planted there.
            QFile::remove(path);
            ASSERT_TRUE(c.plant(path));
            // A new network has nothing in memory, so it has to look at the planted entry.
            create();
            // The log covers earlier passes with the same badge too, so only the increase is
            // compared.
            const int before = hits(c.badge);
            if (prefetch)
                network->prefetchBadges({badge});
            network->requestBadge(badge);
            // A worker stuck on opening the FIFO would never answer, and this wait would run out.
            ASSERT_TRUE(waitUntil([&] { return ready->size() >= 1; }, 5000));
            EXPECT_EQ(readyImage(0).pixel(3, 3), kBadgeRed) << "the planted file is not decoded";
            EXPECT_EQ(hits(c.badge), before + 1);
            ASSERT_TRUE(waitUntil([&] { return network->badgeLoadsInFlight() == 0; }));
            settle(100);
            const QFileInfo stored(path);
            // isFile() follows links, so a link to a regular file would satisfy it. The link is
            // therefore ruled out separately.
            EXPECT_FALSE(stored.isSymLink());
            EXPECT_TRUE(stored.isFile());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), badgeAnswer("/Badge/" + QByteArray(c.badge))->body);
            ASSERT_TRUE(victimFile.open(QIODevice::ReadOnly));
            EXPECT_EQ(victimFile.readAll(), precious);
        }
    }
}

TEST_F(BadgeCache, ALinkedOrMissingFolder)
{
    // The network is gone before the folder is swapped for a link, so nothing is using the path
    // meanwhile.
    network.reset();
    const QString folder = badgeFolder();
    // The file has a proper cache name and lies in the folder the link will point to. Clearing
    // through the link would find it and delete it.
    QFile victim(QDir(data.path()).filePath(QString(64, QLatin1Char('c')) + QStringLiteral(".img")));
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.close();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile::link(data.path(), folder));
    create();
    network->clearBadgeCache();
    ASSERT_TRUE(waitUntil([&] { return cleared->size() == 1; }));
    // The call is still answered, but with false, because a linked folder is refused.
    EXPECT_FALSE(cleared->at(0).at(0).toBool());
    EXPECT_TRUE(victim.exists()) << "nothing is deleted through a link";

    network.reset();
    // Removes the link itself, not the folder it points to.
    ASSERT_TRUE(QFile::remove(folder));
    // A network built without a data path has nothing on disk to delete, and clearing then counts
    // as a success.
    AchievementNetwork noFolder(AchievementServer(), nullptr, QString());
    QSignalSpy answered(&noFolder, &AchievementNetwork::badgeCacheCleared);
    noFolder.clearBadgeCache();
    ASSERT_TRUE(waitUntil([&] { return answered.size() == 1; }));
    EXPECT_TRUE(answered.at(0).at(0).toBool());
}

} // namespace
