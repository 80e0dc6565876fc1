#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <thread>

// The emulation thread and the GUI's handle on it. The constructor starts the
// thread at once; it stays idle, with no core module loaded, until a game is
// opened. So far the run loop only idles: opening games, frames and commands
// arrive with the session's command queue.
class EmulationSession : public QObject {
    Q_OBJECT

public:
    EmulationSession(const QString& corePath, const QString& dataDirectory, QObject* parent = nullptr);
    ~EmulationSession() override;

    EmulationSession(const EmulationSession&) = delete;
    EmulationSession& operator=(const EmulationSession&) = delete;

    // Sets the stop flag and waits for the thread without a time limit; a
    // second call after the thread has ended does nothing more.
    void stop();

    // Asks for a game to be opened (archiveIndex -1 for a plain file). The
    // idle run loop cannot open games yet, so the request has no effect.
    void openGame(const QString& path, int archiveIndex, bool allowPatches);

signals:
    // Emitted on the emulation thread for each published frame.
    void videoFrame(const QImage& image, double aspectRatio);
    // A new frame is waiting and no earlier one still waits to be copied out.
    void videoFrameReady();
    // An error to report to the user (core module, game or file errors).
    void errorOccurred(const QString& message);

private:
    void run();

    const QString m_corePath;
    const QString m_dataDirectory;
    std::atomic<bool> m_stopRequested {false};
    std::thread m_thread;
};
