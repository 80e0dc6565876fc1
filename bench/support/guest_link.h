#pragma once

#include "net/net_datagram_channel.h"
#include "net/net_transport.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class GuestConsole;

// An honest guest's side of the session, on the GUI thread: it joins by
// invitation, opens its datagram path, reports the host's content as its
// own, takes every snapshot chunk by chunk, confirms it at once and starts
// the snapshot's epoch on its console; a snapshot whose roster lacks it or
// a failed rollback session of the current epoch asks the host for a
// resync. What it does goes
// out as lines through say: "joined <id>", "epoch <epoch> role <role>",
// "resync <epoch> <reason>", "ended <cause>", and every 250 ms "frames <frames run>
// <epoch that ran the last frame> <monotonic ms>".
class GuestLink : public QObject {
public:
    GuestLink(GuestConsole& console, std::function<void(const QByteArray&)> say);

    // Starts the join; false with the reason in error when the invitation
    // or the options are refused.
    bool join(const QString& invite, int identity, const QString& nickname, QString& error);
    void leave();

    // The session ended (kicked, host gone); the guest has nothing more to do.
    std::function<void()> ended;

private:
    void receive(quint64 source, vimo::net::MessageKind kind, const QByteArray& payload);
    void receiveOp(const QByteArray& payload);
    void takeSnapshot(const QByteArray& payload);
    void confirmSnapshot();
    void report();
    void sendOp(const QByteArray& op);

    GuestConsole& m_console;
    std::function<void(const QByteArray&)> m_say;
    vimo::net::NetTransport m_transport;
    vimo::net::NetDatagramChannel m_channel;
    QTimer m_reports;
    quint64 m_id = 0;
    QString m_signature;
    quint64 m_epoch = 0;
    qint64 m_total = 0;
    QByteArray m_snapshot;
    // The epoch last started on the console.
    quint64 m_playedEpoch = 0;
};
