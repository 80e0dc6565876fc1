/*
 * Runs a paint callback on a device whose engine discards shapes and pixmaps and keeps the text
 * items. QPainter fetches the engine from the device, passes it state changes and then each text
 * item, and the list is copied out after painting ends.
 */
#include "tests/support/painted_text.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextItem>

namespace window_fit {
namespace {

// Keeps the text items drawn and nothing else.
class TextRecordingEngine : public QPaintEngine {
public:
    TextRecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    QList<PaintedText> texts;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override
    {
        // The transform arrives only when it changes, so it is kept for the text items that
        // follow.
        if (state.state() & QPaintEngine::DirtyTransform)
            m_transform = state.transform();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF& origin, const QTextItem& item) override
    {
        const QFont font = item.font();
        // With the painter translated by (10, 5), text drawn at (2, 12) is recorded at (12, 17).
        // The advance comes from the font alone, so a scaling transform moves the origin but not
        // the width.
        texts.append({item.text(), font, m_transform.map(origin), QFontMetricsF(font).horizontalAdvance(item.text())});
    }
    Type type() const override { return QPaintEngine::User; }

private:
    QTransform m_transform;
};

class TextRecordingDevice : public QPaintDevice {
public:
    explicit TextRecordingDevice(QSize size)
        : m_size(size)
    {
    }

    const QList<PaintedText>& texts() const { return m_engine.texts; }

    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            // Matches the 96 dpi below, at 25.4 mm an inch: 960 pixels give 254 mm, and 100 give
            // 26 after integer division.
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return 1 << 24;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    QSize m_size;
    // Mutable because paintEngine() is const yet must hand out a pointer the painter can write
    // through.
    mutable TextRecordingEngine m_engine;
};

} // namespace

QList<PaintedText> textsPainted(QSize size, const std::function<void(QPainter&)>& paint)
{
    TextRecordingDevice device(size);
    {
        // The inner scope ends the painter before the texts are read and before the device it
        // paints on goes away.
        QPainter painter(&device);
        paint(painter);
    }
    return device.texts();
}

} // namespace window_fit
