/*
 * Lets a download reach handOff only after the fetch, the flush to disk and the digest comparison
 * have succeeded, in that order; a failure of any of them is left in result. The file lies in a
 * QTemporaryDir that goes away on return, so handOff must be done with it by then.
 */
#include "update/verified_download.h"

#include "update/release_check.h"
#include "update/sha256_stream.h"
#include "update/update_fetch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

namespace {

const char* const kWriteFailed = "Не удалось записать архив обновления на диск.";

} // namespace

void downloadVerifiedUpdate(const UpdateService* service, UpdateResult& result, const QString& appVersion,
                            const QUrl& downloadUrl, const QByteArray& digest, qint64 size,
                            const UpdateService::HandOff& handOff)
{
    QTemporaryDir directory;
    QFile file(directory.isValid() ? directory.filePath(QLatin1String(kUpdateAssetSuffix)) : QString());
    if (!directory.isValid() || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        result.fail(QString::fromUtf8(kWriteFailed));
        return;
    }
    Sha256Stream hash;
    UpdateFetch get;
    get.url = downloadUrl;
    get.maxBytes = size;
    get.sinkFile = &file;
    get.sinkHash = &hash;
    fetchUpdateResource(service, get, result, updateUserAgent(appVersion));
    if (result.failed())
        return;
    // The hash covers the bytes as they were received, so a write error that shows only when the
    // buffer is flushed must be caught here.
    if (!file.flush()) {
        result.fail(QString::fromUtf8(kWriteFailed));
        return;
    }
    file.close();
    const QByteArray received = hash.result();
    if (received.size() != digest.size() || received != digest) {
        result.fail(QStringLiteral("Контрольная сумма обновления не совпадает. Загрузите архив ещё раз."));
        return;
    }
    // No failure is recorded: ~UpdateService(), which requests the interruption, has already
    // disconnected the outcome.
    if (QThread::currentThread()->isInterruptionRequested())
        return;
    QString detail;
    if (!handOff || !handOff(file.fileName(), detail, result.workDirectory))
        result.fail(QStringLiteral("Не удалось установить обновление."),
                    handOff ? detail : QStringLiteral("The update cannot be installed by this build."));
}
