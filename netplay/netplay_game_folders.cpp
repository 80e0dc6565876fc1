/*
 * Reacts to games opening and closing and to the emulation's mode changes, and disposes of the
 * temporary roots of ended sessions. A root moves from sessionRoot to temporaryRoots, the worker
 * is sent its path, and the record with its lock is dropped once the worker names that path as
 * cleaned. Keeping the record until then keeps the lock held during the removal.
 */
#include "netplay/netplay_controller.h"

#include "netplay/net_transfer_worker.h"
#include "netplay/netplay_lobby.h"
#include "netplay/netplay_session_link.h"

#include <QMetaObject>

#include <algorithm>

void NetplayController::onGameLoaded(const QString& path, double, const QString& loadedName, ConsoleProfile)
{
    currentGamePath = path;
    gamePath = path;
    contentName = loadedName;
    if (endHostingOnCoreWithoutNetworkState())
        return;
    if (active) {
        // The host's own game is the reference and counts as synced at once; a client has to apply
        // a snapshot first.
        synced = hosting;
        refreshLobby();
    } else if (temporaryCleanupPending) {
        cleanupTemporaryDirectories();
    }
}

void NetplayController::onGameClosed()
{
    // Cleared before the cleanup, which spares the root holding the open game; that root can now
    // go too.
    currentGamePath.clear();
    if (!active && temporaryCleanupPending)
        cleanupTemporaryDirectories();
    lobby->setQuality({});
    ++sourceRevision;
    // Called directly, not queued: a queued call would wait behind a preparation already running
    // in the worker.
    transferWorker->cancelPreparation();
    QMetaObject::invokeMethod(transferWorker, "clearSource", Qt::QueuedConnection);
    gamePath.clear();
    contentName.clear();
    setLocalManifest({});
    synced = false;
    clearPortDevices();
    if (hosting) {
        setHostManifest({});
        readyPeers.clear();
        sendConfiguration();
    }
    refreshLobby();
}

void NetplayController::onNetworkModeApplied(int mode)
{
    if (mode != 0)
        return;
    temporaryCleanupPending = true;
    cleanupTemporaryDirectories();
}

// Asks the worker to remove the media roots of ended sessions, except one
// that holds the open game; their records (and locks) go when it answers.
void NetplayController::cleanupTemporaryDirectories()
{
    if (active || !temporaryCleanupPending)
        return;
    QStringList directories;
    for (const TemporaryNetplayRoot& root : temporaryRoots) {
        // The added slash keeps a root from matching a longer sibling name that merely begins the
        // same way.
        if (!currentGamePath.startsWith(root.path + QLatin1Char('/')))
            directories.append(root.path);
    }
    if (!directories.isEmpty())
        QMetaObject::invokeMethod(transferWorker, "cleanupTemporary", Qt::QueuedConnection,
                                  Q_ARG(QStringList, directories));
}

void NetplayController::onTemporaryCleaned(const QStringList& directories)
{
    std::erase_if(temporaryRoots,
                  [&](const TemporaryNetplayRoot& root) { return directories.contains(root.path); });
}

// The ended session's root joins the roots removed once the emulation has
// left netplay mode; its saves and states are copied out first.
void NetplayController::releaseSessionRoot()
{
    if (sessionRoot)
        temporaryRoots.push_back(std::move(*sessionRoot));
    // Moving out of the optional leaves it engaged, so it is emptied explicitly.
    sessionRoot.reset();
}

void NetplayController::shutdownTransfers()
{
    transferWorker->cancelPreparation();
    QStringList directories;
    for (const TemporaryNetplayRoot& root : temporaryRoots)
        directories.append(root.path);
    NetTransferWorker* worker = transferWorker;
    const QString data = dataDirectory;
    // Blocks until the worker has finished, so this must not run on the worker's own thread, where
    // it would deadlock. The roots stay locked meanwhile, and their records are cleared only
    // afterwards.
    QMetaObject::invokeMethod(
        worker,
        [worker, directories, data] {
            worker->cancel();
            worker->cleanupTemporary(directories);
            cleanupStaleDownloadRoots(data);
        },
        Qt::BlockingQueuedConnection);
    temporaryRoots.clear();
}
