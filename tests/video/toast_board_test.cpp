// Toasts and the save-slot strip: durations, replacement, cuts, clamps, the
// narrow strip and the word wrapping they share.
#include "video/toast_board.h"

#include "video/overlay_style.h"
#include "video/overlay_text.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The system's fixed font differs between machines, so the tests derive their widths and heights
// from its metrics instead of hard-coding them. Measuring and drawing must both use this font for
// the limits to match.
OverlayFont osdFont()
{
    return OverlayFont::withPixelSize(QFontDatabase::systemFont(QFontDatabase::FixedFont), OverlayFont::kPixelSize);
}

TEST(Toasts, DurationIsClampedAndCountsFromTheLastCall)
{
    ToastBoard board;
    // 100 ms is raised to 500, which puts the end at 1000 + 500 = 1500. The end itself already
    // counts as expired: 1499 keeps the toast and 1500 removes it.
    ASSERT_TRUE(board.showToast(QStringLiteral("short"), 100, QString(), 1000));
    EXPECT_FALSE(board.expire(1499));
    EXPECT_TRUE(board.expire(1500)) << "at least 500 ms";
    EXPECT_TRUE(board.toasts().isEmpty());

    board.showToast(QStringLiteral("long"), 60000, QString(), 0);
    EXPECT_EQ(board.toasts().first().expiry, 12000);

    board.showToast(QStringLiteral("first"), 2000, QStringLiteral("a"), 0);
    // A new toast replaces the current one even under a different key, so nothing queues up. Its
    // time runs from its own call: 1500 + 2000 = 3500.
    board.showToast(QStringLiteral("second"), 2000, QStringLiteral("b"), 1500);
    ASSERT_EQ(board.toasts().size(), 1);
    EXPECT_EQ(board.toasts().first().text, "second");
    EXPECT_EQ(board.toasts().first().expiry, 3500);
    board.showToast(QStringLiteral("third"), 700, QStringLiteral("b"), 1600);
    EXPECT_EQ(board.toasts().first().text, "third") << "the same key replaces too";
}

TEST(Toasts, BlankTextIsIgnoredAndLongTextCut)
{
    ToastBoard board;
    // The strip is put up first to show that blank text is rejected before anything else is
    // touched; the real toast further down does remove it.
    board.showSlotIndicator(2, 0, 2000, 0);
    EXPECT_FALSE(board.showToast(QStringLiteral("   \t "), 2000, QString(), 0));
    EXPECT_TRUE(board.slotStripShown()) << "a blank toast leaves the strip";

    // The text has 300 units, a space and 299 letters. The cut keeps the space and 219 letters, so
    // trimming must not happen before it.
    const QString text = QStringLiteral(" ") + QString(299, QLatin1Char('w'));
    board.showToast(text, 2000, QString(), 0);
    EXPECT_FALSE(board.slotStripShown());
    EXPECT_EQ(board.toasts().first().text, text.left(220)) << "first 220 units, untrimmed";
    const QFontMetrics metrics(osdFont().font);
    EXPECT_LE(ToastBoard::toastLines(board.toasts().first(), metrics, 300).size(), 2);

    // The toast was shown with an empty key, and an empty key matches it like any other. The
    // second call finds nothing left and returns false.
    EXPECT_TRUE(board.removeToastsWithKey(QString()));
    EXPECT_FALSE(board.removeToastsWithKey(QString()));
}

TEST(SlotStrip, ClampsAndExcludesTheToast)
{
    ToastBoard board;
    board.showToast(QStringLiteral("hello"), 2000, QString(), 0);
    // Slots run from 0 to 9, so 12 becomes 9 and -4 becomes 0. The mask keeps its low ten bits:
    // 0xFFFF shrinks to 0x3FF, while 0x105 (slots 0, 2 and 8) already fits.
    board.showSlotIndicator(12, 0xFFFF, 100, 0);
    EXPECT_TRUE(board.toasts().isEmpty());
    EXPECT_EQ(board.selectedSlot(), 9);
    EXPECT_EQ(board.occupiedMask(), 0x3FFu);
    board.showSlotIndicator(-4, 0x105, 100, 0);
    EXPECT_EQ(board.selectedSlot(), 0);
    EXPECT_EQ(board.occupiedMask(), 0x105u);
    // The strip has the same 500 ms minimum as a toast, so the requested 100 ms end at 500.
    EXPECT_FALSE(board.expire(499));
    EXPECT_TRUE(board.expire(500));
    EXPECT_FALSE(board.hasTimedContent());
}

// What the strip or the toast draws on a black canvas of the given size;
// the count of changed pixels and the rightmost changed column.
struct Drawn {
    int pixels = 0;
    // Stays at -1 when nothing was drawn, which cannot be confused with a change in column 0.
    int rightmost = -1;
};

Drawn drawBoard(const ToastBoard& board, int width, int height, bool strip, int y = 12)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        // The inner block destroys the painter before the pixels are scanned, so all drawing has
        // ended by then.
        QPainter painter(&image);
        const OverlayCanvas canvas {width, height, 1.0};
        const OverlayFont font = osdFont();
        painter.setFont(font.font);
        if (strip)
            board.paintSlotStrip(painter, canvas, font, y);
        else
            board.paintToast(painter, canvas, font, y);
    }
    Drawn drawn;
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            if (image.pixel(px, py) != qRgb(0, 0, 0)) {
                ++drawn.pixels;
                drawn.rightmost = std::max(drawn.rightmost, px);
            }
        }
    }
    return drawn;
}

TEST(SlotStrip, NarrowCanvasUsesTheSmallFontAndTooNarrowDrawsNothing)
{
    ToastBoard board;
    // 266 is 256 + 8 + 2, so slots 1, 3 and 8 are occupied and the selected slot 3 is one of them.
    board.showSlotIndicator(3, 266, 2000, 0);
    const Drawn wide = drawBoard(board, 900, 300, true);
    ASSERT_GT(wide.pixels, 0);
    const int digit = QFontMetrics(osdFont().font).horizontalAdvance(QLatin1Char('0'));
    // Each of the ten cells is a digit plus 14 pixels. With a 10-pixel digit the cells take 240,
    // and the narrow canvas below is 240 + 26 + 38 - 1 = 303, a single pixel short of the wide
    // layout.
    const int wideCells = 10 * (digit + 14);

    // Ten 16-pixel cells do not fit: the strip shrinks to the 8-pixel font.
    const int narrowWidth = wideCells + 26 + 38 - 1;
    const Drawn narrow = drawBoard(board, narrowWidth, 300, true);
    ASSERT_GT(narrow.pixels, 0);
    EXPECT_LT(narrow.rightmost, wide.rightmost);
    EXPECT_LT(narrow.rightmost, narrowWidth);

    EXPECT_EQ(drawBoard(board, 70, 300, true).pixels, 0) << "(70 - 65) / 10 leaves no cell";
    EXPECT_EQ(drawBoard(board, 900, 60, true).pixels, 0) << "would reach the bottom margin";
}

TEST(Toasts, BoxNearTheBottomIsNotDrawnButStillExpires)
{
    ToastBoard board;
    board.showToast(QStringLiteral("near the bottom"), 600, QString(), 0);
    const int lineHeight = osdFont().lineHeight;
    // A one-line box is the line height plus 14. With 12 pixels above and below it just fits; with
    // one pixel less below, the whole box is left out instead of being clipped.
    const int boxHeight = lineHeight + 14;
    EXPECT_GT(drawBoard(board, 400, 12 + boxHeight + 12, false).pixels, 0);
    EXPECT_EQ(drawBoard(board, 400, 12 + boxHeight + 11, false).pixels, 0);
    EXPECT_TRUE(board.expire(600));
}

TEST(WrapOverlayText, AtMostTwoLinesWithAnEllipsisWhenCut)
{
    const QFontMetrics metrics(osdFont().font);
    // The limit is measured from three words, so the expected line breaks hold whatever the font's
    // real width is.
    const int width = metrics.horizontalAdvance(QStringLiteral("aaaa bbbb cccc"));
    EXPECT_EQ(wrapOverlayText(QStringLiteral("  aaaa   bbbb "), metrics, width), QStringList {"aaaa bbbb"});
    EXPECT_EQ(wrapOverlayText(QStringLiteral("aaaa bbbb cccc dddd"), metrics, width),
              (QStringList {"aaaa bbbb cccc", "dddd"}));

    // Eight words need more than two lines. The first line breaks as usual, and the second takes
    // what is left and is shortened, with the ellipsis counted within the width.
    const QStringList cut = wrapOverlayText(QStringLiteral("aaaa bbbb cccc dddd eeee ffff gggg hhhh"), metrics, width);
    ASSERT_EQ(cut.size(), 2);
    EXPECT_EQ(cut[0], "aaaa bbbb cccc");
    EXPECT_TRUE(cut[1].endsWith(QChar(0x2026))) << cut[1].toStdString();
    EXPECT_LE(metrics.horizontalAdvance(cut[1]), width);

    // A word wider than the line is not split across two lines; it stays on one and is elided.
    const QStringList longWord = wrapOverlayText(QString(80, QLatin1Char('x')), metrics, width);
    ASSERT_EQ(longWord.size(), 1);
    EXPECT_LE(metrics.horizontalAdvance(longWord[0]), width);
    EXPECT_TRUE(longWord[0].endsWith(QChar(0x2026)));

    EXPECT_EQ(wrapOverlayText(QStringLiteral("   "), metrics, width).size(), 1) << "no words: one elided line";
}

TEST(Toasts, CompatibilityToastShowsTwoLinesOfEachOfThreeParagraphs)
{
    const QFontMetrics metrics(osdFont().font);
    const QString paragraph = QString(QStringLiteral("word ")).repeated(60).trimmed();
    // There are four paragraphs of 299 units each, so the expected six lines prove that the fourth
    // is dropped. Building the entry directly bypasses showToast() and whatever it would cut.
    const ToastEntry toast {QStringList {paragraph, paragraph, paragraph, paragraph}.join(QLatin1Char('\n')),
                            QStringLiteral("recordingCompatibility"), 0};
    const QStringList lines = ToastBoard::toastLines(toast, metrics, 300);
    ASSERT_EQ(lines.size(), 6);
    // Lines come in pairs per paragraph, so the odd indexes 1, 3 and 5 are the second lines, where
    // the cut shows.
    for (int i = 1; i < 6; i += 2)
        EXPECT_TRUE(lines[i].endsWith(QChar(0x2026))) << i;

    // The key alone selects the paragraph layout: the same text under another key falls back to
    // two lines in total.
    const ToastEntry plain {toast.text, QStringLiteral("other"), 0};
    EXPECT_EQ(ToastBoard::toastLines(plain, metrics, 300).size(), 2);
    // An empty paragraph is kept as one empty line, so the spacing of the message survives.
    const ToastEntry withBlank {QStringLiteral("one\n\ntwo"), QStringLiteral("recordingCompatibility"), 0};
    EXPECT_EQ(ToastBoard::toastLines(withBlank, metrics, 300), (QStringList {"one", "", "two"}));
}

} // namespace
