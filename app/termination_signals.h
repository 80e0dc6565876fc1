#pragma once

#include <QObject>

#include <array>
#include <csignal>

class QSocketNotifier;

// Takes SIGTERM, SIGINT and SIGHUP away from their default action and hands
// them to the GUI thread: the handler only writes the signal number into a
// pipe, whose read end a socket notifier watches. A signal the process
// started with ignored (nohup, a background job) stays ignored. One
// instance at a time; the previous handlers come back when it is destroyed.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the pipe or a handler could not be set up; the signals
    // then keep their default action.
    bool isActive() const { return m_notifier != nullptr; }

signals:
    // On the thread that owns the object, once per signal delivered.
    void received(int signalNumber);

private:
    void readPending();
    void restoreHandlers();

    static constexpr std::array<int, 3> kSignals {SIGTERM, SIGINT, SIGHUP};

    int m_readEnd = -1;
    int m_writeEnd = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::array<struct sigaction, kSignals.size()> m_previous {};
    std::array<bool, kSignals.size()> m_installed {};
};
