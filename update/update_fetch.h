#pragma once

#include <QByteArray>
#include <QUrl>

class Sha256Stream;
class QFile;
class UpdateService;
struct UpdateResult;

// One request of the update worker, run to its end on the calling thread.
// The body is counted while it is read: more than maxBytes fails at once
// ("Размер ответа GitHub превышает ожидаемый."). With a file the body goes
// there (hashed as written) and must be exactly maxBytes long; else it is
// collected in buffer, when given. With redirectTarget the request is a HEAD
// whose only success is a redirect, its absolute target stored there.
// The service's stopping signal aborts the request; with a file its
// progress signal reports (received, maxBytes). A failure is recorded in
// result; status, when given, receives the HTTP status (0 for none).
struct UpdateFetch {
    QUrl url;
    qint64 maxBytes = 0;
    QFile* sinkFile = nullptr;
    Sha256Stream* sinkHash = nullptr;
    QByteArray* buffer = nullptr;
    QUrl* redirectTarget = nullptr;
    int* status = nullptr;
};

void fetchUpdateResource(const UpdateService* service, const UpdateFetch& fetch, UpdateResult& result,
                         const QByteArray& userAgent);
