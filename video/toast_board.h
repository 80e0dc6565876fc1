#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <QtGlobal>

class QPainter;
class QFontMetrics;
struct OverlayCanvas;
struct OverlayFont;

// One shown toast; expiry is on the view's elapsed clock.
struct ToastEntry {
    QString text;
    QString key;
    qint64 expiry = 0;
};

// The toast (one at a time, the newest) and the save-slot strip of the
// status display's left column. The two exclude each other. Times are
// milliseconds of the view's elapsed clock.
class ToastBoard {
public:
    static constexpr qsizetype kTextLimit = 220;
    static constexpr int kShortestMs = 500;
    static constexpr int kLongestMs = 12000;

    // False when the text is only white space. Hides the slot strip.
    bool showToast(const QString& text, int durationMs, const QString& key, qint64 now);
    // Removes the toast; the slot is clamped to 0..9, the mask to ten bits.
    void showSlotIndicator(int slot, unsigned occupiedMask, int durationMs, qint64 now);
    // True when a toast was removed.
    bool removeToastsWithKey(const QString& key);
    void clear();

    // Expires what is due; true when something visible went away.
    bool expire(qint64 now);
    bool hasTimedContent() const { return !m_toasts.isEmpty() || slotStripShown(); }

    const QList<ToastEntry>& toasts() const { return m_toasts; }
    bool slotStripShown() const { return m_slotDeadline != 0; }
    int selectedSlot() const { return m_selectedSlot; }
    unsigned occupiedMask() const { return m_occupiedMask; }

    // The lines a toast is drawn with on a canvas of canvasWidth units.
    static QStringList toastLines(const ToastEntry& toast, const QFontMetrics& metrics, int canvasWidth);

    // Draw at canvas height y; the strip leaves y as it is and returns
    // where it ends (y when not drawn), the toast advances y.
    int paintSlotStrip(QPainter& painter, const OverlayCanvas& canvas, const OverlayFont& font, int y) const;
    void paintToast(QPainter& painter, const OverlayCanvas& canvas, const OverlayFont& font, int& y) const;

private:
    QList<ToastEntry> m_toasts;
    int m_selectedSlot = 0;
    unsigned m_occupiedMask = 0;
    qint64 m_slotDeadline = 0;
};
