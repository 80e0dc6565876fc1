/*
 * Keeps what the status display shows and turns it into two columns of boxes. Setters store the
 * new value even while the display is off, and compare it with the old one to tell the caller
 * whether a repaint is due. The run timer and frame rate are kept as finished text, so a new
 * number that reads the same costs nothing. When painting, the right column comes first, then the
 * left one, with the slot strip and the toast below it.
 */
#include "video/status_display.h"

#include "app/text_lookup.h"
#include "video/overlay_boxes.h"
#include "video/overlay_style.h"
#include "video/overlay_text.h"
#include "video/toast_board.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kColumnTop = 12;
constexpr int kBoxGap = 4;
constexpr double kDefaultMovieFps = 60.0;

const QString kNoRate = QString(QChar(0x2014));

double acceptedMovieFps(double fps)
{
    // NaN, infinities, zero and negatives all become 60, which keeps the divisions by the rate
    // defined. 1000 is accepted, 1000.5 is not.
    return std::isfinite(fps) && fps > 0.0 && fps <= 1000.0 ? fps : kDefaultMovieFps;
}

quint64 wholeSeconds(quint64 frames, double fps)
{
    // Rounds down: at 60 fps, 119 frames are 1 second and 120 are 2.
    return quint64(std::trunc(double(frames) / fps));
}

} // namespace

bool StatusDisplay::setFlag(bool& flag, bool on)
{
    if (flag == on)
        return false;
    // The flag is stored even with the display off, so it shows correctly once the display is
    // turned on; only the repaint is saved.
    flag = on;
    return m_osdEnabled;
}

bool StatusDisplay::setOsdEnabled(bool enabled)
{
    m_osdEnabled = enabled;
    // setRunTime ignores values while the display is off, so a time kept here would be out of date
    // when it is turned on again. The timer mode stays.
    if (!enabled) {
        m_hasRunTime = false;
        m_runTimerText.clear();
    }
    return true;
}

bool StatusDisplay::setFastForwardFactor(int factor)
{
    // Clamped before the comparison, so -3 after 0 counts as no change.
    factor = std::max(factor, 0);
    if (factor == m_fastForwardFactor)
        return false;
    m_fastForwardFactor = factor;
    return m_osdEnabled && m_fastForward;
}

bool StatusDisplay::setRecordingCounterInTime(bool inTime)
{
    if (inTime == m_counterInTime)
        return false;
    m_counterInTime = inTime;
    return m_osdEnabled && m_movieMode == 2;
}

bool StatusDisplay::setMovieCounter(int mode, quint64 frame, quint64 length, double fps)
{
    // The comparisons below need the old counter, so the members are overwritten only after them.
    // A new mode always counts as visible. In an unchanged mode other than 2 the counter is not on
    // screen, so its values are just stored. In time format only whole seconds matter: at 60 fps,
    // going from frame 60 to 119 asks for nothing, and 120 asks for a repaint.
    fps = acceptedMovieFps(fps);
    bool visibleChange = true;
    if (mode == m_movieMode && mode != 2) {
        visibleChange = false;
    } else if (mode == m_movieMode && m_counterInTime) {
        visibleChange = wholeSeconds(m_movieFrame, m_movieFps) != wholeSeconds(frame, fps)
                        || wholeSeconds(m_movieLength, m_movieFps) != wholeSeconds(length, fps);
    } else if (mode == m_movieMode) {
        visibleChange = frame != m_movieFrame || length != m_movieLength;
    }
    m_movieMode = mode;
    m_movieFrame = frame;
    m_movieLength = length;
    m_movieFps = fps;
    return visibleChange && m_osdEnabled;
}

QString StatusDisplay::runTimerTextFor(int mode) const
{
    if (!m_hasRunTime)
        return {};
    if (mode == 1)
        return formatRunTime(m_runMicroseconds);
    if (mode == 2)
        return QString::number(m_runFrames);
    return {};
}

bool StatusDisplay::storeRunTimerText(bool frameShown, bool loading)
{
    // The text is stored even when it cannot be seen yet, during loading or without a frame, so it
    // is ready for the next paint; the result is true only if it would be visible now.
    const QString text = runTimerTextFor(m_runTimerMode);
    if (text == m_runTimerText)
        return false;
    m_runTimerText = text;
    return m_osdEnabled && frameShown && !loading;
}

bool StatusDisplay::setRunTimerMode(int mode, bool frameShown, bool loading)
{
    if (mode == m_runTimerMode)
        return false;
    m_runTimerMode = mode;
    // Mode 0 forgets the time, which empties the text. Going from 1 to 2 keeps it and shows the
    // same run in frames at once, without waiting for setRunTime.
    if (mode == 0)
        m_hasRunTime = false;
    return storeRunTimerText(frameShown, loading);
}

bool StatusDisplay::setRunTime(quint64 frames, quint64 microseconds, bool frameShown, bool loading)
{
    if (!m_osdEnabled || m_runTimerMode == 0)
        return false;
    m_hasRunTime = true;
    m_runFrames = frames;
    m_runMicroseconds = microseconds;
    return storeRunTimerText(frameShown, loading);
}

bool StatusDisplay::setRewindProgress(qint64 remainingMs, qint64 totalMs)
{
    const QString text = QStringLiteral("%1 / %2").arg(formatRewindTime(remainingMs), formatRewindTime(totalMs));
    if (text == m_rewindProgressText)
        return false;
    m_rewindProgressText = text;
    return m_rewinding && m_osdEnabled;
}

bool StatusDisplay::setEmulationFpsVisible(bool visible)
{
    // The list doubles as the visibility flag: empty means hidden, and a shown rate has one line,
    // a dash until the first value arrives.
    if (visible == !m_frameRateLines.isEmpty())
        return false;
    m_frameRateLines = visible ? QStringList {kNoRate} : QStringList {};
    return true;
}

bool StatusDisplay::setEmulationFps(double framesPerSecond)
{
    // A value must not make a hidden rate appear, because a non-empty list means shown.
    if (m_frameRateLines.isEmpty())
        return false;
    const QString text = formatEmulationFps(framesPerSecond);
    if (m_frameRateLines.size() == 1 && m_frameRateLines.first() == text)
        return false;
    m_frameRateLines = QStringList {text};
    return m_osdEnabled;
}

bool StatusDisplay::setPauseReason(const QString& reason)
{
    if (reason == m_pauseReason)
        return false;
    m_pauseReason = reason;
    // The reason has no box of its own, so while not paused it is only stored.
    return m_paused;
}

bool StatusDisplay::resetForClosedGame()
{
    // Only what belongs to the game is cleared. Mute, the network waits, the fast-forward factor,
    // the timer mode and the counter format outlive it.
    m_movieMode = 0;
    m_movieFrame = 0;
    m_movieLength = 0;
    m_videoRecording = false;
    m_hasRunTime = false;
    m_runTimerText.clear();
    if (!m_frameRateLines.isEmpty())
        m_frameRateLines.first() = kNoRate;
    m_paused = false;
    m_pauseReason.clear();
    m_fastForward = false;
    m_rewinding = false;
    return m_osdEnabled;
}

bool StatusDisplay::wanted(bool timedContent, bool frameShown, bool loading) const
{
    // Does not look at whether the display is enabled. During loading the run timer is left out,
    // but the frame rate still counts if a frame is shown.
    return timedContent || m_paused || m_connectionLost || m_waitingForReadiness || m_fastForward || m_rewinding
           || m_muted || m_movieMode == 1 || m_movieMode == 2 || m_videoRecording
           || (frameShown && !loading && !m_runTimerText.isEmpty()) || (frameShown && !m_frameRateLines.isEmpty());
}

QString StatusDisplay::recordingLabel() const
{
    QStringList parts;
    if (m_movieMode == 1)
        parts.append(translateText(QStringLiteral("ВВОД")));
    if (m_videoRecording)
        parts.append(translateText(QStringLiteral("ВИДЕО")));
    // Both recordings share one box: "ВВОД + ВИДЕО" when both run, a single word when only one
    // does.
    return parts.join(QStringLiteral(" + "));
}

QString StatusDisplay::movieCounterLine() const
{
    if (m_counterInTime) {
        return QStringLiteral("%1 %2 / %3")
            .arg(translateText(QStringLiteral("ВРЕМЯ")), formatMovieTime(m_movieFrame, m_movieFps),
                 formatMovieTime(m_movieLength, m_movieFps));
    }
    return QStringLiteral("%1 %2 / %3")
        .arg(translateText(QStringLiteral("КАДР")), QString::number(m_movieFrame), QString::number(m_movieLength));
}

QList<StatusBox> StatusDisplay::leftColumn() const
{
    // The recording box must stay first, because paint draws it without passing a position.
    QList<StatusBox> boxes;
    if (m_movieMode == 1 || m_videoRecording)
        boxes.append({true, {recordingLabel()}});
    if (m_movieMode == 2)
        boxes.append({false, {translateText(QStringLiteral("ВОСПРОИЗВЕДЕНИЕ")), movieCounterLine()}});
    // A lost connection outranks waiting for the other player, so at most one of the two network
    // boxes appears.
    if (m_connectionLost) {
        boxes.append({false, {translateText(QStringLiteral("СВЯЗЬ ПОТЕРЯНА"))}});
    } else if (m_waitingForReadiness) {
        boxes.append({false,
                      {translateText(QStringLiteral("ОЖИДАНИЕ ИГРОКА")),
                       translateText(QStringLiteral("Загрузка игры или синхронизация"))}});
    }
    if (m_paused) {
        QStringList lines {translateText(QStringLiteral("ПАУЗА"))};
        if (!m_pauseReason.isEmpty())
            lines.append(m_pauseReason);
        boxes.append({false, lines});
    }
    if (m_fastForward) {
        // Factor 0 has no number to show and gets the "maximum" label; 4 gives "УСКОРЕНИЕ ×4".
        const QString label = m_fastForwardFactor == 0
                                  ? translateText(QStringLiteral("УСКОРЕНИЕ МАКС."))
                                  : translateText(QStringLiteral("УСКОРЕНИЕ ×%1")).arg(m_fastForwardFactor);
        boxes.append({false, {label}});
    }
    if (m_rewinding)
        boxes.append({false, {translateText(QStringLiteral("ПЕРЕМОТКА НАЗАД")), m_rewindProgressText}});
    if (m_muted)
        boxes.append({false, {translateText(QStringLiteral("ЗВУК ВЫКЛЮЧЕН"))}});
    return boxes;
}

QStringList StatusDisplay::rightColumn(bool frameShown, bool loading) const
{
    // Repeats the conditions and order that paint uses for its right side, so a change to one
    // needs the same change in the other.
    QStringList boxes;
    if (frameShown && !m_frameRateLines.isEmpty())
        boxes.append(m_frameRateLines.first());
    if (frameShown && !loading && !m_runTimerText.isEmpty())
        boxes.append(m_runTimerText);
    return boxes;
}

int StatusDisplay::paint(QPainter& painter, const OverlayCanvas& canvas, const OverlayFont& font, qint64 elapsedMs,
                         bool frameShown, bool loading, const ToastBoard& toasts) const
{
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(font.font);

    // bottom follows the lowest edge drawn in either column and stays 0 if nothing is drawn.
    int rightY = kColumnTop;
    int bottom = 0;
    if (frameShown && !m_frameRateLines.isEmpty()) {
        const int height = drawStatusBox(painter, canvas, font, {m_frameRateLines.first()}, rightY, BoxSide::Right,
                                         OverlayPalette::accent);
        bottom = rightY + height;
        // The 16 is kColumnTop plus kBoxGap. A rate box 20 high ends at 32 and the timer starts at
        // 36; without a rate box the timer takes the top place at 12.
        rightY = height + 16;
    }
    if (frameShown && !loading && !m_runTimerText.isEmpty()) {
        const int height =
            drawStatusBox(painter, canvas, font, {m_runTimerText}, rightY, BoxSide::Right, OverlayPalette::accent);
        bottom = std::max(bottom, rightY + height);
    }

    int y = kColumnTop;
    for (const StatusBox& box : leftColumn()) {
        // Each box returns its own height, which places the next one: after a first box 20 high, y
        // goes from 12 to 36.
        const int height = box.recording
                               ? drawRecordingBox(painter, canvas, font, box.lines.first(), elapsedMs)
                               : drawStatusBox(painter, canvas, font, box.lines, y, BoxSide::Left,
                                               OverlayPalette::accent);
        y += height + kBoxGap;
    }
    // y has moved only if a box was drawn. It then includes the gap after the last box, so the
    // result can lie slightly below the last drawn edge.
    if (y > kColumnTop)
        bottom = std::max(bottom, y);
    bottom = std::max(bottom, toasts.paintSlotStrip(painter, canvas, font, y));
    // Taken after the slot strip, so the comparison below sees only how far paintToast moved y; an
    // unmoved y means no toast and leaves bottom alone.
    const int toastTop = y;
    toasts.paintToast(painter, canvas, font, y);
    if (y > toastTop)
        bottom = std::max(bottom, y);
    painter.restore();
    return bottom;
}
