#pragma once

#include "core/controller_types.h"

#include <QImage>
#include <QRectF>

#include <array>

class QPainter;

// The strip at the bottom left of the view that draws every plugged-in
// controller with what is pressed in the current frame. Only what a device
// shows counts: a change elsewhere in a record neither rebuilds nor
// repaints. The vector drawings go into a cached image that is rebuilt
// only when the shown state, the strip size or the scales change.
class InputDisplay {
public:
    struct Record {
        quint8 code = 0;
        quint16 buttons = 0;
        qint16 x = 0;
        qint16 y = 0;
        quint8 flag = 0;
        friend bool operator==(const Record&, const Record&) = default;
    };
    using Records = std::array<Record, 8>;

    // The strip on a canvas of width × height units; U is the layout scale.
    struct Layout {
        QRectF strip;
        double unit = 0.0;
        bool empty() const { return unit <= 0.0; }
    };

    static Records readRecords(const PortInputSnapshot& snapshot);
    static Records normalised(const Records& records);
    static Layout layout(int deviceCount, double canvasWidth, double canvasHeight);

    // False when the state was the same; shownChanged tells whether what
    // the strip shows changed.
    bool setState(const PortInputSnapshot& snapshot, bool& shownChanged);
    void clear();
    void dropCache();
    // Draws the strip in canvas units.
    void paint(QPainter& painter, double canvasWidth, double canvasHeight);
    // Where paint draws the strip (empty when it draws nothing).
    QRectF stripRect(double canvasWidth, double canvasHeight) const;

    const PortInputSnapshot& state() const { return m_state; }
    int rebuildCount() const { return m_rebuilds; }

private:
    // One port's drawing at one scale; a strip rebuild redraws only the
    // cells whose device state or scale changed.
    struct Cell {
        Record record;
        double scale = 0.0;
        QImage image;
    };

    void rebuild(const Layout& layout, QSize size, double ratio);
    const QImage& cellImage(std::size_t port, double scale);

    PortInputSnapshot m_state {};
    Records m_shown {};
    QImage m_cache;
    Records m_cacheState {};
    QSize m_cacheSize;
    double m_cacheUnit = 0.0;
    double m_cacheRatio = 0.0;
    bool m_cacheValid = false;
    std::array<Cell, 8> m_cells;
    int m_rebuilds = 0;
};

// One device's drawing in its 58 × 30 cell.
void drawInputDevice(QPainter& painter, const InputDisplay::Record& record);
