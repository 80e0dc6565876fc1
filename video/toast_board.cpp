/*
 * Keeps a short-lived toast or save-slot strip in memory and paints whichever is live with
 * QPainter. Showing one drops the other, so the toast list and the strip deadline are never both
 * set. Callers pass the current time into the show calls and into expire, which removes what is
 * due; painting checks no clock, so expire has to run for content to vanish. Both painters skip a
 * box that would reach the bottom clearance.
 */
#include "video/toast_board.h"

#include "app/text_lookup.h"
#include "video/overlay_boxes.h"
#include "video/overlay_style.h"
#include "video/overlay_text.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr int kSlotCount = 10;
constexpr unsigned kSlotMask = 0x3FF;
constexpr int kBottomClearance = 11;
constexpr int kSmallestStripPixelSize = 8;
constexpr int kCompatibilityLineLimit = 6;
const QString kCompatibilityKey = QStringLiteral("recordingCompatibility");

qint64 clampedDuration(int durationMs)
{
    return std::clamp(durationMs, ToastBoard::kShortestMs, ToastBoard::kLongestMs);
}

// A strip font small enough for ten cells on the canvas, and its cell width.
OverlayFont stripFont(const OverlayFont& base, int canvasWidth, int& cellWidth)
{
    // Shrinks in steps of 8 until ten cells fit or the smallest size is reached. On a 320 unit
    // canvas a cell of 25 passes, as 276 is below 282, while 26 does not.
    int pixelSize = OverlayFont::kPixelSize;
    OverlayFont font = OverlayFont::withPixelSize(base.font, pixelSize);
    cellWidth = font.metrics.horizontalAdvance(QLatin1Char('0')) + 14;
    while (kSlotCount * cellWidth + 26 >= canvasWidth - 38 && pixelSize > kSmallestStripPixelSize) {
        pixelSize = std::max(kSmallestStripPixelSize, pixelSize - 8);
        font = OverlayFont::withPixelSize(base.font, pixelSize);
        cellWidth = font.metrics.horizontalAdvance(QLatin1Char('0')) + 14;
    }
    // Matters only when the smallest font is still too wide. Below 75 units this gives zero or
    // less, which the caller takes as no room.
    cellWidth = std::min(cellWidth, (canvasWidth - 65) / kSlotCount);
    return font;
}

void drawCellBorder(QPainter& painter, const QRect& cell, const QColor& colour)
{
    QPen pen(colour, 1);
    // When the painter scales down, a cosmetic pen keeps the border one device pixel wide instead
    // of letting it thin out.
    pen.setCosmetic(painter.deviceTransform().m11() < 1.0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(cell.x(), cell.y(), cell.width() - 1, cell.height() - 1);
}

} // namespace

bool ToastBoard::showToast(const QString& text, int durationMs, const QString& key, qint64 now)
{
    // Rejected text returns before any state changes, so the current toast or strip stays.
    if (text.trimmed().isEmpty())
        return false;
    m_slotDeadline = 0;
    // Assigning a new list replaces the old toast. A duration of 100 becomes 500, so with now at
    // 1000 it expires at 1500.
    m_toasts = {ToastEntry {cutToUnits(text, kTextLimit), key, now + clampedDuration(durationMs)}};
    return true;
}

void ToastBoard::showSlotIndicator(int slot, unsigned occupiedMask, int durationMs, qint64 now)
{
    m_toasts.clear();
    m_selectedSlot = std::clamp(slot, 0, kSlotCount - 1);
    m_occupiedMask = occupiedMask & kSlotMask;
    // Zero means hidden. The clamp adds at least 500, so a clock starting from zero cannot produce
    // that value here.
    m_slotDeadline = now + clampedDuration(durationMs);
}

bool ToastBoard::removeToastsWithKey(const QString& key)
{
    return m_toasts.removeIf([&key](const ToastEntry& toast) { return toast.key == key; }) > 0;
}

void ToastBoard::clear()
{
    m_toasts.clear();
    m_slotDeadline = 0;
}

bool ToastBoard::expire(qint64 now)
{
    bool changed = m_toasts.removeIf([now](const ToastEntry& toast) { return now >= toast.expiry; }) > 0;
    if (slotStripShown() && now >= m_slotDeadline) {
        m_slotDeadline = 0;
        changed = true;
    }
    return changed;
}

QStringList ToastBoard::toastLines(const ToastEntry& toast, const QFontMetrics& metrics, int canvasWidth)
{
    const int width = std::max(60, canvasWidth - 38);
    if (toast.key != kCompatibilityKey)
        return wrapOverlayText(toast.text, metrics, width);
    QStringList lines;
    for (const QString& paragraph : toast.text.split(QLatin1Char('\n'))) {
        for (const QString& line : wrapOverlayText(paragraph, metrics, width)) {
            // Tested before appending, so exactly six lines pass and a seventh ends the whole
            // text, later paragraphs included.
            if (lines.size() == kCompatibilityLineLimit)
                return lines;
            lines.append(line);
        }
    }
    return lines;
}

int ToastBoard::paintSlotStrip(QPainter& painter, const OverlayCanvas& canvas, const OverlayFont& font, int y) const
{
    if (!slotStripShown())
        return y;
    int cell = 0;
    const OverlayFont strip = stripFont(font, canvas.width, cell);
    if (cell <= 0)
        return y;
    const int h = strip.metrics.height();
    // Padding 7, caption h, gap 9, cells h + 14, padding 7. Keep in step with the offsets used
    // below.
    const int height = 2 * h + 37;
    if (y + height >= canvas.height - kBottomClearance)
        return y;
    // The shift relies on the slot having been clamped to 0..9.
    const bool selectedOccupied = m_occupiedMask & (1u << m_selectedSlot);
    const QString caption = translateText(QStringLiteral("СЛОТ %1 · %2"))
                                .arg(m_selectedSlot)
                                .arg(selectedOccupied ? translateText(QStringLiteral("ЗАНЯТ"))
                                                      : translateText(QStringLiteral("ПУСТ")));
    // Ten cells and nine gaps of 3 give the 27; the 14 is padding for both sides. A longer caption
    // widens the box.
    const int width = std::max(kSlotCount * cell + 27, strip.metrics.horizontalAdvance(caption)) + 14;

    painter.save();
    painter.setFont(strip.font);
    const QRect box(12, y, width, height);
    painter.fillRect(box, OverlayPalette::boxFill);
    painter.setPen(QPen(OverlayPalette::quiet, 1));
    painter.drawRect(box.x(), box.y(), box.width() - 1, box.height() - 1);
    painter.setPen(OverlayPalette::text);
    painter.drawText(19, y + 7 + strip.metrics.ascent(), caption);
    for (int i = 0; i < kSlotCount; ++i) {
        const bool occupied = m_occupiedMask & (1u << i);
        const QRect cellRect(19 + i * (cell + 3), y + h + 16, cell, h + 14);
        painter.fillRect(cellRect, occupied ? OverlayPalette::occupiedSlot : QColor(Qt::black));
        drawCellBorder(painter, cellRect, i == m_selectedSlot ? OverlayPalette::accent : OverlayPalette::quiet);
        painter.setPen(occupied ? OverlayPalette::text : OverlayPalette::quiet);
        painter.drawText(cellRect, Qt::AlignCenter, QString::number(i));
    }
    painter.restore();
    return y + height;
}

void ToastBoard::paintToast(QPainter& painter, const OverlayCanvas& canvas, const OverlayFont& font, int& y) const
{
    for (const ToastEntry& toast : m_toasts) {
        const QStringList lines = toastLines(toast, font.metrics, canvas.width);
        const int height = font.lineHeight * int(lines.size()) + 14;
        // Stops with y unchanged for this toast, so whatever follows can use the space.
        if (y + height >= canvas.height - kBottomClearance)
            return;
        drawStatusBox(painter, canvas, font, lines, y, BoxSide::Left, OverlayPalette::quiet);
        y += height + 4;
    }
}
