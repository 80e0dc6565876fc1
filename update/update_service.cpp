/*
 * Starts one worker at a time and brings its outcome back to the thread of the service. run()
 * gives the worker copies of the members and a shared UpdateResult; finish() reads that result
 * once the thread has ended, keeps what install() needs and emits the outcome.
 */
#include "update/update_service.h"

#include "app/text_lookup.h"
#include "update/release_check.h"
#include "update/verified_download.h"

#include <QCoreApplication>
#include <QThread>

#include <memory>

UpdateService::UpdateService(QObject* parent)
    : QObject(parent)
{
}

UpdateService::~UpdateService()
{
    if (!m_worker)
        return;
    // The outcome is not wanted any more: the finished handler must not run.
    disconnect(m_worker, nullptr, this, nullptr);
    // The flag stays set for code that polls it, while the signal reaches a request already under
    // way. The wait is needed because the worker uses this object.
    m_worker->requestInterruption();
    emit stopping();
    m_worker->wait();
}

void UpdateService::check()
{
    if (!m_worker)
        run(false);
}

void UpdateService::install()
{
    if (!m_worker && m_downloadUrl.isValid())
        run(true);
}

void UpdateService::run(bool install)
{
    // A failed check thus leaves nothing to install, while a failed install can be tried again.
    if (!install)
        m_downloadUrl.clear();
    auto result = std::make_shared<UpdateResult>();
    const QString appVersion = QCoreApplication::applicationVersion();
    const UpdateReleaseSource source = m_source;
    const HandOff handOff = m_handOff;
    const QUrl url = m_downloadUrl;
    const QByteArray digest = m_digest;
    const qint64 size = m_size;
    m_worker = QThread::create([this, install, appVersion, source, handOff, url, digest, size, result] {
        if (install)
            downloadVerifiedUpdate(this, *result, appVersion, url, digest, size, handOff);
        else
            checkLatestRelease(this, source, *result, appVersion);
    });
    m_worker->setParent(this);
    // Connected before the start so that a quick run is not missed; the shared pointer keeps the
    // result alive until then.
    connect(m_worker, &QThread::finished, this, [this, result, install] { finish(*result, install); });
    m_worker->start(QThread::InheritPriority);
}

void UpdateService::finish(const UpdateResult& result, bool install)
{
    m_worker->deleteLater();
    // Cleared before the signals, so a slot may call check() or install() at once.
    m_worker = nullptr;
    if (result.failed()) {
        QString message = translateText(result.error);
        if (!result.detail.isEmpty())
            message += QLatin1Char('\n') + result.detail;
        emit failed(message);
        return;
    }
    if (install) {
        m_workDirectory = result.workDirectory;
        emit restarting();
        return;
    }
    m_downloadUrl = result.downloadUrl;
    m_digest = result.digest;
    m_size = result.size;
    emit checked(result.version, result.notes);
}
