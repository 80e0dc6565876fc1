#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// What one run of the update service leaves behind: written by its worker
// while it runs, read by the service once the worker has finished. A failure
// is error (an untranslated Russian source text) with an optional English
// detail; version, downloadUrl, digest and size are set together, only once
// an asset was accepted.
struct UpdateResult {
    QString version;
    QString notes;
    QString error;
    QString detail;
    QUrl downloadUrl;
    QByteArray digest;
    qint64 size = 0;
    // The work directory of a successful hand-off, where "cancel" goes when
    // the program then cannot close.
    QString workDirectory;

    bool failed() const { return !error.isEmpty(); }
    void fail(const QString& message, const QString& extra = QString())
    {
        error = message;
        detail = extra;
    }
};
