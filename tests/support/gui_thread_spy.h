#pragma once

#include <QList>
#include <QObject>
#include <QVariant>

#include <type_traits>

// Records a signal's arguments like QSignalSpy, but on the thread that made
// the spy. QSignalSpy appends on the emitting thread, so reading it on the
// GUI thread while the emulation thread emits races with the append that
// grows the list. An emit from another thread is queued here and shows up
// once the event loop runs; one from this thread is recorded at once.
class GuiThreadSpy : public QObject, public QList<QList<QVariant>> {
public:
    template <typename Sender, typename... Args>
    GuiThreadSpy(const Sender* sender, void (Sender::*signal)(Args...))
    {
        QObject::connect(sender, signal, this, [this](Args... args) {
            append(QList<QVariant> {QVariant::fromValue(std::decay_t<Args>(args))...});
        });
    }
};
