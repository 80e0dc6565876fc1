#pragma once

#include <QByteArray>

#include <memory>

// One request a running script makes of the session (pause, reset, saves,
// frame requests, memory and register writes, movie actions).
struct ScriptControl {
    qint32 kind = 0;
    qint64 scriptId = 0;
    // The run number of the requesting script; 0 for a control the session
    // builds itself.
    qint64 requestId = 0;
    quint8 flag = 0;
    std::shared_ptr<const QByteArray> saveBlob;
    qint32 console = 0;
    qint32 domain = 0;
    qint32 offset = 0;
    qint32 registerValue = 0;
    QByteArray bytes;
    QByteArray registerName;
    quint64 stateGeneration = 0;
    qint32 movieAction = 0;
};
