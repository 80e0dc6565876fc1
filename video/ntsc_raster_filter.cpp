/*
 * Filters whole frames on the CPU and keeps the result between calls. apply first settles the
 * kernel, then looks for a cached image, and filters row by row only when both checks fail.
 * resampleByCentres uses none of that state.
 */
#include "video/ntsc_raster_filter.h"

QImage NtscRasterFilter::apply(const QImage& frame, int preset)
{
    if (preset == 0 || frame.isNull())
        return frame;
    const bool megaDrive = ntscUsesMegaDrive(frame.width());
    if (m_kernel.isEmpty() || m_kernel.megaDrive != megaDrive || m_kernelPreset != preset) {
        m_kernel = buildNtscKernel(preset, megaDrive);
        m_kernelPreset = preset;
        // The cache check below compares only the source key, so a frame filtered with the old
        // kernel has to be dropped here.
        m_image = QImage();
        ++m_kernelBuilds;
    }
    if (m_kernel.isEmpty())
        return frame;
    if (!m_image.isNull() && m_sourceKey == frame.cacheKey())
        return m_image;
    const QSize size(ntscOutputWidth(frame.width(), megaDrive), frame.height());
    if (m_image.size() != size)
        m_image = QImage(size, QImage::Format_RGB32);
    const QImage* source = &frame;
    if (frame.format() != QImage::Format_RGB32 && frame.format() != QImage::Format_ARGB32) {
        m_converted = frame.convertToFormat(QImage::Format_RGB32);
        source = &m_converted;
    }
    if (m_image.isNull() || source->isNull()) {
        m_image = QImage();
        return frame;
    }
    // Both accepted formats store a pixel as a 32-bit 0xAARRGGBB value. scanLine detaches m_image
    // when a caller still holds the last result, so that copy stays unchanged.
    for (int y = 0; y < frame.height(); ++y)
        ntscFilterRow(m_kernel, megaDrive, reinterpret_cast<const uint32_t*>(source->constScanLine(y)),
                      frame.width(), reinterpret_cast<uint32_t*>(m_image.scanLine(y)));
    m_sourceKey = frame.cacheKey();
    ++m_framesFiltered;
    return m_image;
}

void NtscRasterFilter::clear()
{
    m_kernel = NtscKernel();
    m_kernelPreset = 0;
    m_image = QImage();
    m_converted = QImage();
    m_sourceKey = 0;
}

QImage resampleByCentres(const QImage& source, QSize size)
{
    QImage target(size, QImage::Format_RGB32);
    if (target.isNull() || source.isNull())
        return QImage();
    const QImage input = source.convertToFormat(QImage::Format_RGB32);
    const qint64 rw = input.width(), rh = input.height();
    for (int y = 0; y < size.height(); ++y) {
        // Integer form of (y + 0.5) * rh / height: three rows shown as six read 0, 0, 1, 1, 2, 2.
        // The 64-bit rh keeps the product from overflowing.
        const auto* row = reinterpret_cast<const QRgb*>(input.constScanLine(int((2 * y + 1) * rh / (2 * size.height()))));
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            out[x] = row[(2 * x + 1) * rw / (2 * size.width())];
    }
    return target;
}
