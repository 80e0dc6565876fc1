#pragma once

#include <QString>
#include <QStringList>

#include <QtGlobal>

class QPainter;
class ToastBoard;
struct OverlayCanvas;
struct OverlayFont;

// One box of the status display's left column.
struct StatusBox {
    bool recording = false; // drawn with the blinking dot
    QStringList lines;
};

// The state of the status display (recording, playback, network waits,
// pause, fast-forward, rewind, mute, frame rate, run timer) and its layout.
// Every setter returns whether the view must repaint.
class StatusDisplay {
public:
    bool osdEnabled() const { return m_osdEnabled; }
    // Always asks for a repaint; turning the display off forgets the run time.
    bool setOsdEnabled(bool enabled);

    bool setPaused(bool on) { return setFlag(m_paused, on); }
    // A line under the pause box that says why the game stays paused.
    bool setPauseReason(const QString& reason);
    bool setFastForwardActive(bool on) { return setFlag(m_fastForward, on); }
    bool setRewinding(bool on) { return setFlag(m_rewinding, on); }
    bool setMuted(bool on) { return setFlag(m_muted, on); }
    bool setVideoRecording(bool on) { return setFlag(m_videoRecording, on); }
    bool setWaitingForConnection(bool on) { return setFlag(m_connectionLost, on); }
    bool setWaitingForReadiness(bool on) { return setFlag(m_waitingForReadiness, on); }
    // Negative means 0, which is "unlimited".
    bool setFastForwardFactor(int factor);
    bool setRecordingCounterInTime(bool inTime);
    // Mode 1 recording input, 2 playing back; fps outside (0, 1000] is 60.
    bool setMovieCounter(int mode, quint64 frame, quint64 length, double fps);
    // Mode 0 off, 1 time, 2 frames.
    bool setRunTimerMode(int mode, bool frameShown, bool loading);
    bool setRunTime(quint64 frames, quint64 microseconds, bool frameShown, bool loading);
    bool setRewindProgress(qint64 remainingMs, qint64 totalMs);
    bool setEmulationFpsVisible(bool visible);
    bool setEmulationFps(double framesPerSecond);
    // The game closed: no movie counter, no video indicator, no run time,
    // the frame rate back to "—", not paused (no reason), fast-forwarding or
    // rewinding.
    bool resetForClosedGame();

    bool paused() const { return m_paused; }
    bool rewinding() const { return m_rewinding; }
    bool muted() const { return m_muted; }
    bool waitingForConnection() const { return m_connectionLost; }
    bool waitingForReadiness() const { return m_waitingForReadiness; }
    int fastForwardFactor() const { return m_fastForwardFactor; }
    const QString& runTimerText() const { return m_runTimerText; }
    const QString& rewindProgressText() const { return m_rewindProgressText; }
    const QStringList& frameRateLines() const { return m_frameRateLines; }
    // A recording box with its blinking dot may be shown.
    bool blinks() const { return m_videoRecording || m_movieMode == 1; }

    // Whether the status display has anything to draw; timedContent is a
    // toast or the slot strip.
    bool wanted(bool timedContent, bool frameShown, bool loading) const;
    // The left column's boxes, top first, texts translated.
    QList<StatusBox> leftColumn() const;
    // The right column's one-line boxes, top first.
    QStringList rightColumn(bool frameShown, bool loading) const;

    // Returns the canvas height under which nothing was drawn (texts but
    // for their glyphs' overhang).
    int paint(QPainter& painter, const OverlayCanvas& canvas, const OverlayFont& font, qint64 elapsedMs,
              bool frameShown, bool loading, const ToastBoard& toasts) const;

private:
    bool setFlag(bool& flag, bool on);
    QString runTimerTextFor(int mode) const;
    bool storeRunTimerText(bool frameShown, bool loading);
    QString movieCounterLine() const;
    QString recordingLabel() const;

    bool m_osdEnabled = true;
    bool m_paused = false;
    bool m_connectionLost = false;
    bool m_waitingForReadiness = false;
    QString m_pauseReason;
    bool m_fastForward = false;
    int m_fastForwardFactor = 4;
    bool m_rewinding = false;
    QString m_rewindProgressText;
    bool m_muted = false;
    int m_movieMode = 0;
    quint64 m_movieFrame = 0;
    quint64 m_movieLength = 0;
    double m_movieFps = 60.0;
    bool m_counterInTime = true;
    bool m_videoRecording = false;
    QStringList m_frameRateLines;
    int m_runTimerMode = 0;
    bool m_hasRunTime = false;
    quint64 m_runFrames = 0;
    quint64 m_runMicroseconds = 0;
    QString m_runTimerText;
};
