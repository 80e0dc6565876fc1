/*
 * Moves media from a netplay host to a client in 65536-byte chunks and checks what each side
 * refuses. A SharedSource builds the host's PreparedMedia, whose manifest goes to
 * MediaDownload::accept(); after that, next() yields a request, serveMediaChunk() answers it and
 * receive() stores the answer, until next() stops asking. The manifest id ties it together:
 * requests and replies carry it, and the download folder is named after it. The first test runs
 * this exchange between two NetTransferWorker objects on their own threads, while the others call
 * the classes directly on the test's thread.
 */
#include "netplay/media_chunk_server.h"
#include "netplay/media_chunks.h"
#include "netplay/media_download.h"
#include "netplay/media_files.h"
#include "netplay/net_transfer_worker.h"
#include "netplay/netplay_folders.h"
#include "tests/netplay/netplay_test_files.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

namespace {

// Repeatable test bytes in which chunks differ from each other. i * 7 alone repeats every 256
// bytes, so all 65536-byte chunks would be equal and a chunk stored at the wrong offset would go
// unnoticed. The i / 251 term breaks that: at i = 65536 it is 261, which shifts the byte by 5
// against byte 0.
QByteArray pattern(qint64 size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7 + i / 251);
    return bytes;
}

QByteArray digestOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// The host's side: files in a media folder and generated ones, in order.
class SharedSource {
public:
    explicit SharedSource(const QString& folder) : m_folder(folder) { m_media.root = folder; }

    // The order of the add calls matters: a file's position in the list is the index that chunk
    // requests name, starting at 0.
    void addDiskFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_folder + QLatin1Char('/') + name;
        writeFile(path, bytes);
        // The modification time is read after the write, so it belongs to the bytes just digested.
        // The host later compares the file with this record, and a changed time makes it refuse
        // the file.
        SharedMediaFile file{name, bytes.size(), digestOf(bytes), path, {},
                             QFileInfo(path).fileTime(QFileDevice::FileModificationTime)};
        m_media.sharedFiles.append(file);
    }
    // A generated file carries its bytes in memory, with an empty path and no modification time,
    // so nothing is written to the media folder.
    void addGenerated(const QString& name, const QByteArray& bytes)
    {
        m_media.sharedFiles.append({name, bytes.size(), digestOf(bytes), {}, bytes, std::nullopt});
    }
    PreparedMedia media(const QString& entry)
    {
        // Works on a copy, so that a second call does not append the manifest entries or add up
        // totalSize twice.
        PreparedMedia result = m_media;
        result.manifest.entry = entry;
        for (const SharedMediaFile& file : result.sharedFiles) {
            result.manifest.files.append({file.name, file.size, file.sha256});
            result.manifest.totalSize += file.size;
        }
        // Computed last, because the identity is taken from the manifest and has to cover the
        // entry, the files and the total size.
        result.manifest.id = manifestIdentity(result.manifest);
        return result;
    }

private:
    QString m_folder;
    PreparedMedia m_media;
};

// Each test gets its own temporary directory, with the host's files under media() and the client's
// under data(), so a path mix-up between the two sides shows as a missing file.
class MediaTransfer : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString media() const { return dir.path() + QStringLiteral("/media"); }
    QString data() const { return dir.path() + QStringLiteral("/data"); }
    // The folder a download uses when accept() is given an empty root. With a root of its own, the
    // folder named by the hex id lies directly under that root instead, as the two-worker test
    // expects.
    QString downloadFolder(const PreparedMedia& source) const
    {
        return data() + QStringLiteral("/netplay/downloads/") + QString::fromLatin1(source.manifest.id.toHex());
    }

    // Runs the download against the source on this thread; the number of requests sent.
    int runDownload(MediaDownload& download, const PreparedMedia& source, QString* error)
    {
        int requests = 0;
        QByteArray request;
        // Any other answer than Request ends the loop, so the count alone does not prove
        // completion; callers also compare the files on disk.
        while (download.next(&request) == MediaDownload::Next::Request) {
            ++requests;
            // An empty reply means the host refused, and error then holds its reason. Both sides
            // write to the same string, so after -1 it tells why the transfer stopped, whichever
            // side stopped it.
            const QByteArray reply = serveMediaChunk(source, request, error);
            if (reply.isEmpty() || !download.receive(reply, error))
                return -1;
        }
        return requests;
    }
};

} // namespace

// Runs the whole path with real threads: prepare on the host, manifest to the client, then
// requests and chunks through queued signals until the client reports completion.
TEST_F(MediaTransfer, TwoWorkersOnTwoThreadsMoveTheMedia)
{
    // QCoreApplication keeps references to argc and argv, so these locals are declared before it
    // and outlive it. The event loop and the queued calls below need the application object.
    int argc = 1;
    char name[] = "media_transfer";
    char* argv[] = {name};
    QCoreApplication application(argc, argv);

    // 196613 bytes, which makes three full chunks and a fourth of 5 bytes.
    const QByteArray track = pattern(3 * 65536 + 5, 1);
    writeFile(media() + QStringLiteral("/Track 1.bin"), track);
    writeFile(media() + QStringLiteral("/Game.cue"), "FILE \"Track 1.bin\" BINARY\n  TRACK 01 MODE1/2352\n");
    // The sheet as the client should receive it: the track has a new file name, and the text
    // differs from the one on disk, so the host serves a rewritten sheet and not the user's file.
    const QByteArray sheet = "FILE \"game_track01.bin\" BINARY\n  TRACK 01 MODE1/2352\n\n";
    auto root = createTemporaryRoot(data(), NetplayFolder::Downloads);
    ASSERT_TRUE(root);

    QThread hostThread;
    QThread clientThread;
    auto* host = new NetTransferWorker;
    auto* client = new NetTransferWorker;
    host->moveToThread(&hostThread);
    client->moveToThread(&clientThread);
    // The workers have no parent and live on other threads, so they may not be deleted from here.
    // A deferred delete posted when the thread finishes is still carried out by that thread.
    QObject::connect(&hostThread, &QThread::finished, host, &QObject::deleteLater);
    QObject::connect(&clientThread, &QThread::finished, client, &QObject::deleteLater);
    // The worker given as context makes each lambda run on that worker's thread. The two
    // connections stand in for the network; 7 is an arbitrary peer number, which the way back
    // ignores.
    QObject::connect(client, &NetTransferWorker::requestReady, host,
                     [host](const QByteArray& bytes) { host->requestChunk(7, bytes); });
    QObject::connect(host, &NetTransferWorker::chunkReady, client,
                     [client](qulonglong, const QByteArray& bytes) { client->receiveChunk(bytes); });

    int requests = 0;
    QString completedPath;
    QStringList failures;
    QEventLoop loop;
    // With the loop as context, these handlers run on the test's thread, so the locals need no
    // lock. Signals from the client arrive in the order sent, so the request count is final when
    // completed() quits the loop.
    QObject::connect(client, &NetTransferWorker::requestReady, &loop, [&] { ++requests; });
    QObject::connect(client, &NetTransferWorker::completed, &loop, [&](const QString& path) {
        completedPath = path;
        loop.quit();
    });
    const auto failure = [&](const QString& error) {
        failures.append(error);
        loop.quit();
    };
    QObject::connect(client, &NetTransferWorker::failed, &loop, failure);
    QObject::connect(host, &NetTransferWorker::requestFailed, &loop,
                     [&](qulonglong, const QString& error) { failure(error); });
    hostThread.start();
    clientThread.start();

    QByteArray manifest;
    // Connected before prepare() is queued, so the answer cannot be missed. It quits the loop on
    // success and on error alike, and an empty manifest marks the failure.
    QObject::connect(host, &NetTransferWorker::prepared, &loop, [&](const QByteArray& bytes, const QString& error) {
        manifest = bytes;
        if (!error.isEmpty())
            failures.append(error);
        loop.quit();
    });
    // One limit of 30 seconds for both exec() calls together. On expiry the loop just quits, and
    // the checks after it fail on the empty manifest or the empty completed path.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    // Queued by name so that the slot runs on the host's thread. The arguments are evaluated here,
    // so beginPreparation() runs on the test's thread before the call is posted.
    QMetaObject::invokeMethod(host, "prepare", Qt::QueuedConnection, Q_ARG(QString, media() + QStringLiteral("/Game.cue")),
                              Q_ARG(int, -1), Q_ARG(QByteArray, QByteArray()), Q_ARG(qulonglong, 1),
                              Q_ARG(Preparation, host->beginPreparation()));
    loop.exec();
    ASSERT_FALSE(manifest.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    const auto source = parseManifest(manifest);
    ASSERT_TRUE(source);

    // Posted to the host before the client even learns of the manifest. Events for one thread keep
    // their order, so the first request finds sharing already on; otherwise it would be refused.
    QMetaObject::invokeMethod(host, "setSharingEnabled", Qt::QueuedConnection, Q_ARG(bool, true));
    QMetaObject::invokeMethod(client, "acceptManifest", Qt::QueuedConnection, Q_ARG(QByteArray, manifest),
                              Q_ARG(QString, data()), Q_ARG(QString, root->path));
    loop.exec();
    // Both threads are stopped and joined before the results are checked, so no worker still
    // touches the files.
    hostThread.quit();
    clientThread.quit();
    hostThread.wait();
    clientThread.wait();

    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    const QString folder = root->path + QLatin1Char('/') + QString::fromLatin1(source->id.toHex());
    EXPECT_EQ(completedPath, folder + QStringLiteral("/game.cue"));
    // Four requests for the track and one for the sheet.
    EXPECT_EQ(requests, 5);
    EXPECT_EQ(fileBytes(folder + QStringLiteral("/game_track01.bin")), track);
    EXPECT_EQ(fileBytes(folder + QStringLiteral("/game.cue")), sheet);
    // The exact listing, hidden files included, also proves that no .part or .chunks file is left
    // behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"game.cue", "game_track01.bin"}));
}

// Calls the serving function with malformed, stale and out-of-range requests, then changes files
// behind its back.
TEST_F(MediaTransfer, HostRefusesBadRequests)
{
    SharedSource shared(media());
    shared.addDiskFile(QStringLiteral("game.md"), pattern(65536, 2));
    shared.addDiskFile(QStringLiteral("1.mp3"), pattern(10, 3));
    shared.addGenerated(QStringLiteral("game.m3u"), "disc0.cue\n");
    const PreparedMedia source = shared.media(QStringLiteral("game.md"));
    const QByteArray id = source.manifest.id;

    struct Case { QByteArray request; QString error; };
    // The first two show that the length must match exactly, one request being cut short and one
    // having a byte too many. With three files shared, the valid indexes are 0 to 2, so -1 and 3
    // fail. File 0 is exactly 65536 bytes long, so offset 65536 has nothing left to send, 1 is not
    // on a chunk boundary and -65536 is negative.
    const Case cases[] = {
        {encodeChunkRequest({id, 0, 0}).left(47), QStringLiteral("Invalid or stale media request")},
        {encodeChunkRequest({id, 0, 0}) + '\0', QStringLiteral("Invalid or stale media request")},
        {encodeChunkRequest({digestOf("other"), 0, 0}), QStringLiteral("Invalid or stale media request")},
        {encodeChunkRequest({id, -1, 0}), QStringLiteral("Invalid file request")},
        {encodeChunkRequest({id, 3, 0}), QStringLiteral("Invalid file request")},
        {encodeChunkRequest({id, 0, 65536}), QStringLiteral("Invalid chunk offset")},
        {encodeChunkRequest({id, 0, 1}), QStringLiteral("Invalid chunk offset")},
        {encodeChunkRequest({id, 0, -65536}), QStringLiteral("Invalid chunk offset")},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_TRUE(serveMediaChunk(source, c.request, &error).isEmpty());
        EXPECT_EQ(error, c.error);
    }

    QString error;
    // Index 2 is the generated file, which is served from memory.
    const auto generated = decodeChunkReply(serveMediaChunk(source, encodeChunkRequest({id, 2, 0}), &error));
    ASSERT_TRUE(generated) << error.toStdString();
    EXPECT_EQ(generated->data, QByteArray("disc0.cue\n"));

    const QString path = media() + QStringLiteral("/game.md");
    QFile touched(path);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    // Only the time changes, not the bytes. A whole hour makes the difference visible even where
    // file times are coarse.
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    touched.close();
    // Asked twice to show that the refusal lasts and that the first one does not make the host
    // accept the new time.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_TRUE(serveMediaChunk(source, encodeChunkRequest({id, 0, 0}), &error).isEmpty());
        EXPECT_EQ(error, QStringLiteral("Shared media changed; prepare it again"));
    }
    // One changed file does not block the others. The reply is 90 bytes: 10 of data and 80 around
    // it.
    EXPECT_TRUE(serveMediaChunk(source, encodeChunkRequest({id, 1, 0}), &error).size() == 90);

    // The link leads to the touched game.md, whose time and size differ from the record of 1.mp3
    // as well. The expected message shows that the link is reported ahead of such a mismatch.
    ASSERT_TRUE(QFile::remove(media() + QStringLiteral("/1.mp3")));
    ASSERT_TRUE(QFile::link(path, media() + QStringLiteral("/1.mp3")));
    EXPECT_TRUE(serveMediaChunk(source, encodeChunkRequest({id, 1, 0}), &error).isEmpty());
    EXPECT_TRUE(error.startsWith(QStringLiteral("Media symlinks cannot be shared: "))) << error.toStdString();
}

// Each peer number marks one state: 4 has no source and sharing off, 5 a source but sharing off, 6
// both, and 7 comes after clearSource(). Peer 7 is refused although sharing was not switched off
// separately. The worker lives on this thread, so the signals arrive during the calls and no event
// loop is needed.
TEST_F(MediaTransfer, WorkerRefusesWhileSharingIsOff)
{
    SharedSource shared(media());
    shared.addGenerated(QStringLiteral("game.md"), "rom");
    const PreparedMedia source = shared.media(QStringLiteral("game.md"));
    NetTransferWorker worker;
    QStringList refusals;
    QObject::connect(&worker, &NetTransferWorker::requestFailed,
                     [&](qulonglong peer, const QString& error) { refusals.append(QString::number(peer) + ' ' + error); });
    int replies = 0;
    QObject::connect(&worker, &NetTransferWorker::chunkReady, [&] { ++replies; });
    const QByteArray request = encodeChunkRequest({source.manifest.id, 0, 0});
    worker.requestChunk(4, request);
    worker.installSource(source);
    worker.requestChunk(5, request);
    worker.setSharingEnabled(true);
    worker.requestChunk(6, request);
    worker.clearSource();
    worker.requestChunk(7, request);
    EXPECT_EQ(refusals, (QStringList{"4 Media sharing is disabled", "5 Media sharing is disabled",
                                     "7 Media sharing is disabled"}));
    EXPECT_EQ(replies, 1);
}

TEST_F(MediaTransfer, FileOfTwoChunksJournalsEachChunk)
{
    SharedSource shared(media());
    const QByteArray rom = pattern(65537, 4);
    shared.addDiskFile(QStringLiteral("game.md"), rom);
    const PreparedMedia source = shared.media(QStringLiteral("game.md"));
    MediaDownload download;
    QString error;
    ASSERT_TRUE(download.accept(writeManifestWithId(source.manifest), data(), {}, &error)) << error.toStdString();
    const QString folder = downloadFolder(source);

    QByteArray request;
    ASSERT_EQ(download.next(&request), MediaDownload::Next::Request);
    EXPECT_EQ(decodeChunkRequest(request)->offset, 0);
    ASSERT_TRUE(download.receive(serveMediaChunk(source, request, &error), &error)) << error.toStdString();
    EXPECT_EQ(fileBytes(folder + QStringLiteral("/game.md.chunks")), digestOf(rom.left(65536)));
    ASSERT_EQ(download.next(&request), MediaDownload::Next::Request);
    EXPECT_EQ(decodeChunkRequest(request)->offset, 65536);
    const QByteArray lastReply = serveMediaChunk(source, request, &error);
    // One byte of data plus the 80 bytes that surround it.
    EXPECT_EQ(lastReply.size(), 81);
    ASSERT_TRUE(download.receive(lastReply, &error)) << error.toStdString();
    EXPECT_EQ(download.next(&request), MediaDownload::Next::Completed);
    EXPECT_EQ(fileBytes(folder + QStringLiteral("/game.md")), rom);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/game.md.chunks")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/game.md.part")));

    // Accepting the same manifest again finds the finished file, counts all its bytes as received
    // and asks for nothing.
    ASSERT_TRUE(download.accept(writeManifestWithId(source.manifest), data(), {}, &error));
    EXPECT_TRUE(download.isComplete());
    EXPECT_EQ(download.receivedTotal(), 65537);
    EXPECT_EQ(download.next(&request), MediaDownload::Next::Completed);
}

TEST_F(MediaTransfer, ResumeKeepsOnlyJournaledChunks)
{
    SharedSource shared(media());
    const QByteArray rom = pattern(3 * 65536, 5);
    const QByteArray other = pattern(100, 6);
    shared.addDiskFile(QStringLiteral("game.md"), rom);
    shared.addDiskFile(QStringLiteral("other.bin"), other);
    const PreparedMedia source = shared.media(QStringLiteral("game.md"));
    const QString folder = downloadFolder(source);
    // A crash between the two writes: the second chunk written, not journaled.
    writeFile(folder + QStringLiteral("/game.md.part"), rom.left(2 * 65536));
    // The journal decides what counts as received. It holds one digest against two chunks of data,
    // so accept() cuts the .part file back to 65536 bytes and the second chunk is fetched again.
    writeFile(folder + QStringLiteral("/game.md.chunks"), digestOf(rom.left(65536)));
    // A journal without its partial file restarts that file.
    writeFile(folder + QStringLiteral("/other.bin.chunks"), digestOf(other));

    MediaDownload download;
    QString error;
    ASSERT_TRUE(download.accept(writeManifestWithId(source.manifest), data(), {}, &error)) << error.toStdString();
    EXPECT_EQ(download.receivedTotal(), 65536);
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/game.md.part")).size(), 65536);
    // QFileInfo gives size 0 for a missing file too, so this holds whether the orphaned journal is
    // emptied or removed.
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/other.bin.chunks")).size(), 0);
    QByteArray request;
    ASSERT_EQ(download.next(&request), MediaDownload::Next::Request);
    EXPECT_EQ(decodeChunkRequest(request)->offset, 65536);
    // The request taken above was never answered, so next() has to give it out again. The three
    // are game.md at 65536 and at 131072, then other.bin.
    EXPECT_EQ(runDownload(download, source, &error), 3) << error.toStdString();
    EXPECT_EQ(fileBytes(folder + QStringLiteral("/game.md")), rom);
    EXPECT_EQ(fileBytes(folder + QStringLiteral("/other.bin")), other);
}

// The file is already in place, so the worker reports full progress and then the path, both within
// acceptManifest(). The event list would show a stray request, or the two signals in the wrong
// order.
TEST_F(MediaTransfer, CompleteDownloadReportsWithoutRequests)
{
    SharedSource shared(media());
    shared.addGenerated(QStringLiteral("game.md"), "rom bytes");
    const PreparedMedia source = shared.media(QStringLiteral("game.md"));
    writeFile(downloadFolder(source) + QStringLiteral("/game.md"), "rom bytes");
    NetTransferWorker worker;
    QStringList events;
    QObject::connect(&worker, &NetTransferWorker::progress,
                     [&](qlonglong got, qlonglong total) { events.append(QStringLiteral("progress %1/%2").arg(got).arg(total)); });
    QObject::connect(&worker, &NetTransferWorker::requestReady, [&] { events.append(QStringLiteral("request")); });
    QObject::connect(&worker, &NetTransferWorker::completed, [&](const QString& path) { events.append(path); });
    worker.acceptManifest(writeManifestWithId(source.manifest), data());
    EXPECT_EQ(events, (QStringList{QStringLiteral("progress 9/9"), downloadFolder(source) + QStringLiteral("/game.md")}));
}

// A refused chunk must leave nothing on disk, and a chunk must never be written through a link.
TEST_F(MediaTransfer, ClientRefusesStrayAndUnsafeChunks)
{
    SharedSource shared(media());
    const QByteArray rom = pattern(70000, 7);
    shared.addDiskFile(QStringLiteral("game.md"), rom);
    const PreparedMedia source = shared.media(QStringLiteral("game.md"));
    const QByteArray id = source.manifest.id;
    const QString folder = downloadFolder(source);
    MediaDownload download;
    QString error;
    ASSERT_TRUE(download.accept(writeManifestWithId(source.manifest), data(), {}, &error));

    QByteArray corrupt = encodeChunkReply(id, 0, 0, rom.left(65536));
    corrupt[100] = char(corrupt[100] ^ 1);
    struct Case { QByteArray reply; QString error; };
    // Every case is refused for one reason: a foreign id, a reply cut to 80 bytes and so without
    // data, the second chunk while the first is due, a file index that does not exist, 1000 bytes
    // where 65536 are due, and one flipped bit.
    const Case cases[] = {
        {encodeChunkReply(digestOf("other"), 0, 0, rom.left(65536)), QStringLiteral("Invalid or stale media chunk")},
        {encodeChunkReply(id, 0, 0, rom.left(65536)).left(80), QStringLiteral("Invalid or stale media chunk")},
        {encodeChunkReply(id, 0, 65536, rom.mid(65536)), QStringLiteral("Unexpected transfer chunk")},
        {encodeChunkReply(id, 1, 0, rom.left(65536)), QStringLiteral("Unexpected transfer chunk")},
        {encodeChunkReply(id, 0, 0, rom.left(1000)), QStringLiteral("Transfer chunk checksum mismatch")},
        {corrupt, QStringLiteral("Transfer chunk checksum mismatch")},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(download.receive(c.reply, &error));
        EXPECT_EQ(error, c.error);
    }
    // Six refusals in a row and still no partial file, so the checks come before the first write.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/game.md.part")));

    const QString outside = dir.path() + QStringLiteral("/outside.bin");
    writeFile(outside, "keep");
    // The link takes the place of the partial file. Both receive() and a new accept() have to
    // refuse it, and the unchanged "keep" proves that nothing was written to its target.
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/game.md.part")));
    EXPECT_FALSE(download.receive(encodeChunkReply(id, 0, 0, rom.left(65536)), &error));
    EXPECT_EQ(error, QStringLiteral("Unsafe or completed download path"));
    EXPECT_FALSE(download.accept(writeManifestWithId(source.manifest), data(), {}, &error));
    EXPECT_EQ(error, QStringLiteral("Download path contains a symlink"));
    EXPECT_EQ(fileBytes(outside), QByteArray("keep"));

    // The chunk is well formed and has the right id, yet after cancel() it counts as stale.
    download.cancel();
    EXPECT_FALSE(download.receive(encodeChunkReply(id, 0, 0, rom.left(65536)), &error));
    EXPECT_EQ(error, QStringLiteral("Invalid or stale media chunk"));
}

TEST_F(MediaTransfer, DownloadRootMustBeATemporaryRoot)
{
    SharedSource shared(media());
    shared.addGenerated(QStringLiteral("game.md"), "rom");
    const QByteArray manifest = writeManifestWithId(shared.media(QStringLiteral("game.md")).manifest);
    MediaDownload download;
    // The last root begins inside the downloads folder, but its three ".." steps undo v2-x,
    // downloads and netplay, so it really means data()/saves. Comparing only the start of the path
    // would let it through.
    for (const QString& root : {data() + QStringLiteral("/netplay/downloads/v3-x"), data() + QStringLiteral("/saves"),
                                data() + QStringLiteral("/netplay/downloads/v2-x/../../../saves")}) {
        QString error;
        EXPECT_FALSE(download.accept(manifest, data(), root, &error)) << root.toStdString();
        EXPECT_EQ(error, QStringLiteral("Invalid temporary download root"));
    }
    QDir().mkpath(data() + QStringLiteral("/elsewhere"));
    QDir().mkpath(data());
    // The link can be created only while data()/netplay does not exist, so this also shows that
    // the refused roots above created nothing there.
    ASSERT_TRUE(QFile::link(data() + QStringLiteral("/elsewhere"), data() + QStringLiteral("/netplay")));
    QString error;
    EXPECT_FALSE(download.accept(manifest, data(), {}, &error));
    EXPECT_EQ(error, QStringLiteral("Cannot create safe download directory"));
    // An empty target shows that no folder was made through the link before the refusal.
    EXPECT_TRUE(QDir(data() + QStringLiteral("/elsewhere")).isEmpty());
}

// Sheets come from the host, so the names in them are checked before the sheet appears under its
// final name.
TEST_F(MediaTransfer, DownloadedSheetsNameOnlyFilesOfTheTransfer)
{
    struct Case { QString name; QByteArray text; QString error; };
    // Comment lines do not count as references, so a playlist with nothing else has none and
    // fails, as do five entries. A name must belong to the transfer and may not be the sheet
    // itself. "FILEX" is refused rather than skipped, even with a valid FILE line after it.
    const Case cases[] = {
        {QStringLiteral("game.m3u"), "#list\n../x.cue\n", QStringLiteral("Downloaded media reference leaves the transfer")},
        {QStringLiteral("game.m3u"), "other.cue\n", QStringLiteral("Downloaded media reference leaves the transfer")},
        {QStringLiteral("game.m3u"), "disc0.bin\n", QStringLiteral("Downloaded M3U names an unsupported image")},
        {QStringLiteral("game.m3u"), "disc0.cue\ndisc0.cue\ndisc0.cue\ndisc0.cue\ndisc0.cue\n",
         QStringLiteral("Downloaded media reference count is invalid")},
        {QStringLiteral("game.m3u"), "# only a comment\n", QStringLiteral("Downloaded media reference count is invalid")},
        {QStringLiteral("game.cue"), "FILE \"game.cue\" BINARY\n", QStringLiteral("Downloaded media reference leaves the transfer")},
        {QStringLiteral("game.cue"), "FILE \"/etc/passwd\" BINARY\n", QStringLiteral("Downloaded media reference leaves the transfer")},
        {QStringLiteral("game.cue"), "FILE disc0.cue\n", QStringLiteral("Malformed downloaded CUE reference")},
        {QStringLiteral("game.cue"), "FILE \"\" BINARY\n", QStringLiteral("Malformed downloaded CUE reference")},
        {QStringLiteral("game.cue"), "FILEX ../x.bin BINARY\nFILE \"track.bin\" BINARY\n",
         QStringLiteral("Malformed downloaded CUE reference")},
        {QStringLiteral("game.cue"), "  TRACK 01 MODE1/2352\n", QStringLiteral("Downloaded media reference count is invalid")},
    };
    for (const Case& c : cases) {
        // The files are all generated, so nothing is written to this folder. The sheet's text
        // differs in each case and with it the manifest id, so no case resumes the download of
        // another although they share data().
        SharedSource shared(media() + QLatin1Char('/') + c.name + QString::number(c.text.size()));
        shared.addGenerated(QStringLiteral("disc0.cue"), "FILE \"track.bin\" BINARY\n");
        shared.addGenerated(QStringLiteral("track.bin"), "x");
        // Added last, so disc0.cue and track.bin have already been accepted and the failure
        // belongs to the sheet under test.
        shared.addGenerated(c.name, c.text);
        const PreparedMedia source = shared.media(c.name);
        MediaDownload download;
        QString error;
        ASSERT_TRUE(download.accept(writeManifestWithId(source.manifest), data(), {}, &error)) << error.toStdString();
        EXPECT_EQ(runDownload(download, source, &error), -1) << c.text.toStdString();
        EXPECT_EQ(error, c.error) << c.text.toStdString();
        EXPECT_FALSE(QFileInfo::exists(downloadFolder(source) + QLatin1Char('/') + c.name));
    }
}
