/*
 * Turns port snapshots into a strip of controller drawings. setState reduces a snapshot to the
 * values that are drawn and reports whether those changed; paint lays out the strip for the
 * plugged-in devices and draws it from a cached image. Behind that image each port caches its own
 * cell, so a change on one port redraws one cell and recomposes the strip. Until setState has
 * supplied a device, paint and stripRect yield nothing.
 */
#include "video/input_display.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>
#include <cstring>

namespace {

constexpr double kCellWidth = 58.0;
constexpr double kCellHeight = 30.0;
constexpr double kCellGap = 3.0;
constexpr double kMargin = 8.0;
constexpr double kLargestUnit = 2.0;

// The buttons each device code draws; the others never show.
quint16 shownButtons(quint8 code)
{
    // Each mask must list every bit that the device's drawing tests, since a bit missing here
    // never appears pressed. 0x1FB, for example, keeps bits 0, 1 and 3 to 8 and drops bit 2.
    switch (code) {
    case PortCodeThreeButtonPad:
        return 0x1FB;
    case PortCodeSixButtonPad:
        return 0xFFF;
    case PortCodeMasterSystemPad:
    case PortCodeGameGearPad:
        return 0x1F9;
    case PortCodeSg1000Pad:
    case PortCodePico:
        return 0x1F1;
    case PortCodeLightPhaser:
        return 0x006;
    case PortCodeMenacer:
        return 0x10F;
    case PortCodeJustifier:
        return 0x00E;
    case PortCodeMdMouse:
        return 0x10B;
    case PortCodeSmsPaddle:
        return 0x001;
    case PortCodeSportsPad:
        return 0x101;
    default:
        return 0;
    }
}

bool isGun(quint8 code)
{
    return code == PortCodeLightPhaser || code == PortCodeMenacer || code == PortCodeJustifier;
}

template <typename T>
T field(const PortInputSnapshot& snapshot, std::size_t offset)
{
    T value;
    // Copying bytes avoids a misaligned read, as an offset in the snapshot need not suit T. The
    // value is taken in the machine's byte order.
    std::memcpy(&value, snapshot.data() + offset, sizeof value);
    return value;
}

int deviceCount(const InputDisplay::Records& records)
{
    int count = 0;
    for (const InputDisplay::Record& record : records)
        count += record.code != 0 ? 1 : 0;
    return count;
}

} // namespace

InputDisplay::Records InputDisplay::readRecords(const PortInputSnapshot& snapshot)
{
    Records records {};
    for (std::size_t port = 0; port < records.size(); ++port) {
        const std::size_t base = port * PortInputRecord::kSize;
        Record& record = records[port];
        record.code = snapshot[base + PortInputRecord::kDeviceCode];
        record.buttons = field<quint16>(snapshot, base + PortInputRecord::kButtons);
        record.x = field<qint16>(snapshot, base + PortInputRecord::kX);
        record.y = field<qint16>(snapshot, base + PortInputRecord::kY);
        record.flag = snapshot[base + PortInputRecord::kOffScreen];
    }
    return records;
}

InputDisplay::Records InputDisplay::normalised(const Records& records)
{
    // Values that are not drawn become zero, so plain equality of records tells whether the
    // picture changes: a three-button pad with bit 2 set equals one without it. Coordinates
    // survive for the paddle (x alone), mouse and sports pad, the flag for guns.
    Records result = records;
    for (Record& record : result) {
        record.buttons &= shownButtons(record.code);
        if (record.code == PortCodeSmsPaddle) {
            record.y = 0;
            record.flag = 0;
        } else if (record.code == PortCodeMdMouse || record.code == PortCodeSportsPad) {
            record.flag = 0;
        } else {
            record.x = 0;
            record.y = 0;
            if (!isGun(record.code))
                record.flag = 0;
        }
    }
    return result;
}

InputDisplay::Layout InputDisplay::layout(int count, double canvasWidth, double canvasHeight)
{
    if (count <= 0)
        return {};
    // There is one gap fewer than cells. Two devices make 58 * 2 + 3 = 119; on a canvas 500 wide
    // the unit would be 484 / 119, about 4.07, and is capped at 2, giving a strip of 238 by 60.
    const double strip = kCellWidth * count + kCellGap * (count - 1);
    double unit = (canvasWidth - 2 * kMargin) / strip;
    // A canvas no wider than both margins has no room, and the empty layout makes paint draw
    // nothing.
    if (unit <= 0.0)
        return {};
    unit = std::min(unit, kLargestUnit);
    const double height = kCellHeight * unit;
    return {QRectF(kMargin, canvasHeight - kMargin - height, strip * unit, height), unit};
}

bool InputDisplay::setState(const PortInputSnapshot& snapshot, bool& shownChanged)
{
    shownChanged = false;
    if (snapshot == m_state)
        return false;
    const Records shown = normalised(readRecords(snapshot));
    shownChanged = shown != m_shown;
    // The snapshot is stored even when the shown records are equal, so that repeating it takes the
    // early return above.
    m_state = snapshot;
    m_shown = shown;
    return true;
}

void InputDisplay::clear()
{
    m_state = {};
    m_shown = {};
}

void InputDisplay::dropCache()
{
    // Frees the images but keeps the shown state, so the next paint with a device rebuilds the
    // strip.
    m_cache = QImage();
    m_cacheValid = false;
    m_cells = {};
}

QRectF InputDisplay::stripRect(double canvasWidth, double canvasHeight) const
{
    const Layout strip = layout(deviceCount(m_shown), canvasWidth, canvasHeight);
    return strip.empty() ? QRectF() : strip.strip;
}

void InputDisplay::paint(QPainter& painter, double canvasWidth, double canvasHeight)
{
    const Layout strip = layout(deviceCount(m_shown), canvasWidth, canvasHeight);
    if (strip.empty())
        return;
    // Device pixels per canvas unit: a device ratio of 2 under a painter scale of 1.5 gives 3. The
    // horizontal scale stands for both axes.
    const double ratio = painter.device()->devicePixelRatioF() * painter.transform().m11();
    const QSize size(std::max(1, int(std::ceil(strip.strip.width() * ratio))),
                     std::max(1, int(std::ceil(strip.strip.height() * ratio))));
    if (!m_cacheValid || m_cacheState != m_shown || m_cacheSize != size || m_cacheUnit != strip.unit
        || m_cacheRatio != ratio)
        rebuild(strip, size, ratio);
    // The target size is derived from the rounded-up image size, not the strip's, so cached pixels
    // keep their scale instead of being squeezed.
    painter.drawImage(QRectF(strip.strip.left(), strip.strip.top(), size.width() / ratio, size.height() / ratio),
                      m_cache);
}

const QImage& InputDisplay::cellImage(std::size_t port, double scale)
{
    Cell& cell = m_cells[port];
    // The scale is part of the key because the cell holds pixels, not vectors.
    if (!cell.image.isNull() && cell.record == m_shown[port] && cell.scale == scale)
        return cell.image;
    cell.record = m_shown[port];
    cell.scale = scale;
    cell.image = QImage(std::max(1, int(std::ceil(kCellWidth * scale))), std::max(1, int(std::ceil(kCellHeight * scale))),
                        QImage::Format_ARGB32_Premultiplied);
    cell.image.fill(Qt::transparent);
    QPainter painter(&cell.image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.scale(scale, scale);
    drawInputDevice(painter, cell.record);
    return cell.image;
}

void InputDisplay::rebuild(const Layout& strip, QSize size, double ratio)
{
    const double scale = strip.unit * ratio;
    m_cache = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_cache.fill(Qt::transparent);
    QPainter painter(&m_cache);
    int drawn = 0;
    for (std::size_t port = 0; port < m_shown.size(); ++port) {
        if (m_shown[port].code == 0)
            continue;
        // Cells start on whole pixels so that they are copied without resampling: at scale 1.5 the
        // second starts at 61 * 1.5 = 91.5, rounded to 92. Empty ports take no place.
        painter.drawImage(QPointF(std::round(drawn * (kCellWidth + kCellGap) * scale), 0.0), cellImage(port, scale));
        ++drawn;
    }
    painter.end();
    m_cacheState = m_shown;
    m_cacheSize = size;
    m_cacheUnit = strip.unit;
    m_cacheRatio = ratio;
    m_cacheValid = true;
    ++m_rebuilds;
}
