#pragma once

#include <QByteArray>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <utility>

// Reading and saving of Lua script sources: UTF-8 text files of at most
// 256 KiB, read as outside input (regular files only, bytes counted while
// read). Every failure is a translated text in the result; nothing throws.

inline constexpr qint64 kScriptSourceMaxBytes = 262144;

struct ScriptSourceResult {
    QByteArray bytes; // unchanged, a leading UTF-8 signature included
    QString error;    // empty on success
};

// Reads and checks one script file.
ScriptSourceResult readScriptSource(const QString& path);

// Writes bytes to path through an atomic save file, but only while the file
// still holds expected. Returns the error text, empty when saved; on every
// failure the file on disk is left as it was.
QString saveScriptSource(const QString& path, const QByteArray& bytes, const QByteArray& expected);

// Runs job on the global thread pool; the future reports its one result.
template <typename Job>
auto runScriptFileJob(Job job) -> QFuture<decltype(job())>
{
    using Result = decltype(job());
    // The pool takes copyable tasks; the promise itself only moves.
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    QThreadPool::globalInstance()->start([promise, job = std::move(job)]() mutable {
        promise->start();
        promise->addResult(job());
        promise->finish();
    });
    return future;
}
