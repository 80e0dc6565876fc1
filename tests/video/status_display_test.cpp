// The status display's texts, its left-column composition and its repaint
// economy (every setter says whether the view must repaint).
#include "video/status_display.h"

#include "video/overlay_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Reduces the left column to its texts, so a single comparison covers box order, line count and
// wording. The recording flag of a box is lost here and has to be checked separately.
QList<QStringList> boxLines(const StatusDisplay& status)
{
    QList<QStringList> lines;
    for (const StatusBox& box : status.leftColumn())
        lines.append(box.lines);
    return lines;
}

TEST(StatusFormats, RunTimeMovieTimeRewindAndFrameRate)
{
    // The input is in microseconds: 3723004000 is 3723.004 s, which is 1 h, 2 min, 3 s and 4 ms.
    EXPECT_EQ(formatRunTime(3723004000ULL), "1:02:03.004");
    EXPECT_EQ(formatRunTime(0), "0:00:00.000");
    // 360000000000 microseconds are 100 hours, so hours neither wrap at a day nor stop at two
    // digits. The remaining 59.999999 s must be cut to 59.999; rounding would carry into the next
    // minute.
    EXPECT_EQ(formatRunTime(360000000000ULL + 59999999), "100:00:59.999");
    // Movie time is frames divided by the rate, cut to whole seconds: 216000 / 60 = 3600 s is one
    // hour, while 59 frames at 60 stay at zero.
    EXPECT_EQ(formatMovieTime(216000, 60.0), "01:00:00");
    EXPECT_EQ(formatMovieTime(21600000, 60.0), "100:00:00");
    EXPECT_EQ(formatMovieTime(59, 60.0), "00:00:00");
    EXPECT_EQ(formatMovieTime(3000, 50.0), "00:01:00");
    // Rewind time is in milliseconds and has no hours field: 65432 gives 1 min 5.4 s with the rest
    // cut off, a negative value counts as zero, and 6000000 runs on to 100 minutes.
    EXPECT_EQ(formatRewindTime(65432), "01:05.4");
    EXPECT_EQ(formatRewindTime(-5), "00:00.0");
    EXPECT_EQ(formatRewindTime(6000000), "100:00.0");
    EXPECT_EQ(formatEmulationFps(59.94), "59.9");
    EXPECT_EQ(formatEmulationFps(60.0), "60.0");
}

TEST(StatusDisplay, FastForwardLabel)
{
    StatusDisplay status;
    status.setFastForwardActive(true);
    EXPECT_EQ(boxLines(status), (QList<QStringList> {{text("УСКОРЕНИЕ ×4")}})) << "factor 4 by default";
    // A negative factor is stored as 0, and 0 is the value that selects the "МАКС." label instead
    // of a number.
    status.setFastForwardFactor(-3);
    EXPECT_EQ(status.fastForwardFactor(), 0);
    EXPECT_EQ(boxLines(status), (QList<QStringList> {{text("УСКОРЕНИЕ МАКС.")}}));
    status.setFastForwardFactor(16);
    EXPECT_EQ(boxLines(status), (QList<QStringList> {{text("УСКОРЕНИЕ ×16")}}));
}

TEST(StatusDisplay, LeftColumnOrderAndCombinations)
{
    StatusDisplay status;
    // The flags are set in an order unlike the expected one, so the result shows that leftColumn()
    // fixes the order and not the sequence of calls.
    status.setMuted(true);
    status.setRewinding(true);
    status.setFastForwardActive(true);
    status.setPaused(true);
    status.setWaitingForReadiness(true);
    // Movie mode 1 is input recording. Together with video recording it yields one merged box,
    // whereas playback, mode 2, keeps a box of its own beside the video one.
    status.setMovieCounter(1, 0, 0, 60.0);
    status.setVideoRecording(true);
    // The rewind box has two lines even though no progress was set; its second line is then empty.
    EXPECT_EQ(boxLines(status), (QList<QStringList> {
                                    {text("ВВОД + ВИДЕО")},
                                    {text("ОЖИДАНИЕ ИГРОКА"), text("Загрузка игры или синхронизация")},
                                    {text("ПАУЗА")},
                                    {text("УСКОРЕНИЕ ×4")},
                                    {text("ПЕРЕМОТКА НАЗАД"), QString()},
                                    {text("ЗВУК ВЫКЛЮЧЕН")},
                                }));
    EXPECT_TRUE(status.leftColumn().first().recording);

    StatusDisplay playback;
    playback.setVideoRecording(true);
    playback.setMovieCounter(2, 216000, 432000, 0.0);
    playback.setWaitingForReadiness(true);
    playback.setWaitingForConnection(true);
    EXPECT_EQ(boxLines(playback), (QList<QStringList> {
                                      {text("ВИДЕО")},
                                      {text("ВОСПРОИЗВЕДЕНИЕ"), text("ВРЕМЯ 01:00:00 / 02:00:00")},
                                      {text("СВЯЗЬ ПОТЕРЯНА")},
                                  }))
        << "fps 0 counts as 60; a lost connection hides the readiness box";
    // Only the unit changes: the counter stored by the earlier setMovieCounter call is shown again
    // as frames, without a new update.
    playback.setRecordingCounterInTime(false);
    EXPECT_EQ(boxLines(playback)[1][1], text("КАДР 216000 / 432000"));

    StatusDisplay rewinding;
    rewinding.setRewinding(true);
    rewinding.setRewindProgress(65432, 120000);
    EXPECT_EQ(boxLines(rewinding), (QList<QStringList> {{text("ПЕРЕМОТКА НАЗАД"), text("01:05.4 / 02:00.0")}}));
    EXPECT_TRUE(StatusDisplay().leftColumn().isEmpty());
}

TEST(StatusDisplay, RightColumnNeedsAFrame)
{
    StatusDisplay status;
    status.setEmulationFpsVisible(true);
    status.setRunTimerMode(1, true, false);
    // One update carries the run time twice, first as a frame count and then in microseconds; the
    // timer mode picks which of them is shown.
    status.setRunTime(223380, 3723004000ULL, true, false);
    // The frame rate comes before the run timer, and a dash stands in for it because no rate has
    // been set yet.
    EXPECT_EQ(status.rightColumn(true, false), (QStringList {text("—"), text("1:02:03.004")}));
    EXPECT_EQ(status.rightColumn(true, true), QStringList {text("—")}) << "no run timer while loading";
    EXPECT_TRUE(status.rightColumn(false, false).isEmpty());
    EXPECT_FALSE(status.wanted(false, false, false)) << "neither box without a frame";
    EXPECT_TRUE(status.wanted(false, true, false));
    EXPECT_TRUE(status.wanted(true, false, false)) << "a toast or the slot strip";

    EXPECT_TRUE(status.setRunTimerMode(2, true, false));
    EXPECT_EQ(status.runTimerText(), "223380") << "the same update in frames";
    // Mode 0 does more than hide the timer: it drops the stored run time. Going back to mode 1
    // therefore shows nothing until the next setRunTime call.
    status.setRunTimerMode(0, true, false);
    EXPECT_TRUE(status.runTimerText().isEmpty());
    status.setRunTimerMode(1, true, false);
    EXPECT_TRUE(status.runTimerText().isEmpty()) << "mode 0 forgot the value";
}

TEST(StatusDisplay, SettersAskForARepaintOnlyForAVisibleChange)
{
    StatusDisplay status;
    EXPECT_TRUE(status.setPaused(true));
    EXPECT_FALSE(status.setPaused(true));
    EXPECT_FALSE(status.setEmulationFps(60.0)) << "counter hidden";
    EXPECT_TRUE(status.setEmulationFpsVisible(true));
    EXPECT_FALSE(status.setEmulationFpsVisible(true));
    EXPECT_TRUE(status.setEmulationFps(59.94));
    // The comparison is made on the formatted text, not on the number: 59.94 and 59.91 both read
    // "59.9".
    EXPECT_FALSE(status.setEmulationFps(59.91)) << "same text";
    EXPECT_FALSE(status.setFastForwardFactor(8)) << "fast-forward is not shown";
    EXPECT_FALSE(status.setRewindProgress(1000, 2000)) << "not rewinding";
    EXPECT_TRUE(status.setRewinding(true));
    EXPECT_TRUE(status.setRewindProgress(900, 2000));
    // 900 and 950 ms both read 00:00.9, because tenths are cut and not rounded.
    EXPECT_FALSE(status.setRewindProgress(950, 2000)) << "same tenths";

    EXPECT_TRUE(status.setMovieCounter(2, 60, 6000, 60.0));
    // At 60 frames per second, frame 60 is second 1, frame 119 is still second 1 (1.98), and frame
    // 120 is the first to show second 2.
    EXPECT_FALSE(status.setMovieCounter(2, 119, 6000, 60.0)) << "same whole second";
    EXPECT_TRUE(status.setMovieCounter(2, 120, 6000, 60.0));
    status.setRecordingCounterInTime(false);
    // Halving the rate would turn 2 s into 4 s, but the counter now shows frames, so the rate has
    // no effect on the text.
    EXPECT_FALSE(status.setMovieCounter(2, 120, 6000, 30.0)) << "frames unchanged";
    EXPECT_TRUE(status.setMovieCounter(2, 121, 6000, 30.0));
    EXPECT_TRUE(status.setMovieCounter(1, 0, 0, 60.0));
    EXPECT_FALSE(status.setMovieCounter(1, 50, 0, 60.0)) << "recording shows no counter";

    status.setRunTimerMode(1, true, false);
    EXPECT_TRUE(status.setRunTime(1, 1000, true, false));
    EXPECT_FALSE(status.setRunTime(1, 1000, true, false));
    // The return value speaks only of repainting. The update is still stored, which is why the
    // text below reads 2000 microseconds as 0.002 s.
    EXPECT_FALSE(status.setRunTime(2, 2000, false, false)) << "no frame shown";
    EXPECT_EQ(status.runTimerText(), "0:00:00.002");
}

TEST(StatusDisplay, TurnedOffItStaysQuietAndForgetsTheRunTime)
{
    StatusDisplay status;
    status.setRunTimerMode(1, true, false);
    status.setRunTime(10, 5000000, true, false);
    EXPECT_TRUE(status.setOsdEnabled(false));
    EXPECT_TRUE(status.runTimerText().isEmpty());
    EXPECT_FALSE(status.setPaused(true)) << "stored, but nothing to repaint";
    EXPECT_TRUE(status.paused());
    // Unlike the pause flag above, a run time that arrives while the display is off is thrown
    // away, so turning it on again cannot bring back an old time.
    EXPECT_FALSE(status.setRunTime(20, 6000000, true, false));
    EXPECT_TRUE(status.setOsdEnabled(true));
    EXPECT_TRUE(status.runTimerText().isEmpty()) << "run-time updates were dropped while off";
    EXPECT_EQ(boxLines(status), (QList<QStringList> {{text("ПАУЗА")}})) << "flags survive";
}

TEST(StatusDisplay, GameCloseResetsWhatBelongsToTheGame)
{
    StatusDisplay status;
    status.setEmulationFpsVisible(true);
    status.setEmulationFps(59.9);
    status.setPaused(true);
    status.setFastForwardActive(true);
    status.setRewinding(true);
    status.setMuted(true);
    status.setVideoRecording(true);
    status.setMovieCounter(2, 5, 10, 60.0);
    status.setRunTimerMode(1, true, false);
    status.setRunTime(1, 1000, true, false);
    // Closing the game clears pause, fast-forward, rewind, both recording states, the measured
    // rate and the run time. The mute flag and the choice to show the frame rate survive, hence
    // the dash and the one box left.
    EXPECT_TRUE(status.resetForClosedGame());
    EXPECT_EQ(status.frameRateLines(), QStringList {text("—")});
    EXPECT_TRUE(status.runTimerText().isEmpty());
    EXPECT_EQ(boxLines(status), (QList<QStringList> {{text("ЗВУК ВЫКЛЮЧЕН")}}));
}

} // namespace
