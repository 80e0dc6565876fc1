#pragma once

#include "update/update_release_source.h"
#include "update/update_result.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QThread;

// The GUI thread's face of the self-update: a release check or a verified
// download with its hand-off, each run on a worker thread of its own, with
// exactly one of checked, failed or restarting per run. Destroying the
// service during a run aborts it and delivers no outcome.
class UpdateService : public QObject {
    Q_OBJECT

public:
    // Installs the verified archive: true once the helper is ready; on
    // failure detail says why. Runs on the worker thread.
    using HandOff = std::function<bool(const QString& archivePath, QString& detail, QString& workDirectory)>;

    explicit UpdateService(QObject* parent = nullptr);
    ~UpdateService() override;

    void setReleaseSource(const UpdateReleaseSource& source) { m_source = source; }
    void setHandOff(HandOff handOff) { m_handOff = std::move(handOff); }

    void check();
    // Only after a check found a release.
    void install();
    bool isRunning() const { return m_worker != nullptr; }
    // Where the last successful install left the helper waiting.
    QString handedOffWorkDirectory() const { return m_workDirectory; }

signals:
    void checked(const QString& version, const QString& notes);
    void failed(const QString& message);
    void progress(qint64 received, qint64 total);
    void restarting();
    void stopping();

private:
    void run(bool install);
    void finish(const UpdateResult& result, bool install);

    QThread* m_worker = nullptr;
    UpdateReleaseSource m_source;
    HandOff m_handOff;
    QUrl m_downloadUrl;
    QByteArray m_digest;
    qint64 m_size = 0;
    QString m_workDirectory;
};
