#pragma once

// Runs the update service against a release site and records its outcome.

#include "tests/update/release_site.h"
#include "update/update_service.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

struct ServiceOutcome {
    enum Kind { None, Checked, Failed, Restarting } kind = None;
    QString version;
    QString notes;
    QString message;
};

// The hand-off's calls: the archive's bytes at the time of each call.
struct RecordedHandOff {
    QList<QByteArray> archives;
    bool succeed = true;
    QString detail;
    QString workDirectory = QStringLiteral("/nonexistent");

    UpdateService::HandOff function()
    {
        return [this](const QString& path, QString& outDetail, QString& workDirectory) {
            QFile file(path);
            archives.append(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
            outDetail = detail;
            workDirectory = this->workDirectory;
            return succeed;
        };
    }
};

class ServiceRun {
public:
    explicit ServiceRun(UpdateService& service)
        : m_service(service)
    {
        QObject::connect(&service, &UpdateService::checked, &service, [this](const QString& v, const QString& n) {
            record({ServiceOutcome::Checked, v, n, {}});
        });
        QObject::connect(&service, &UpdateService::failed, &service,
                         [this](const QString& m) { record({ServiceOutcome::Failed, {}, {}, m}); });
        QObject::connect(&service, &UpdateService::restarting, &service,
                         [this] { record({ServiceOutcome::Restarting, {}, {}, {}}); });
    }

    ServiceOutcome check(int timeoutMs = 20000)
    {
        m_service.check();
        return wait(timeoutMs);
    }
    ServiceOutcome install(int timeoutMs = 20000)
    {
        m_service.install();
        return wait(timeoutMs);
    }
    int outcomes() const { return m_count; }

private:
    void record(const ServiceOutcome& outcome)
    {
        m_last = outcome;
        ++m_count;
    }
    ServiceOutcome wait(int timeoutMs)
    {
        const int before = m_count;
        m_last = {};
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_count > before; }, timeoutMs)) << "no outcome in time";
        return m_last;
    }

    UpdateService& m_service;
    ServiceOutcome m_last;
    int m_count = 0;
};

inline UpdateReleaseSource sourceFor(const ReleaseSite& site, const TestSigningKey& key)
{
    UpdateReleaseSource source;
    source.root = site.root();
    source.repository = QLatin1String(kTestRepository);
    source.publicKey = key.publicKey();
    return source;
}
