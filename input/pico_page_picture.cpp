/*
 * Turns one picture file into an image, testing the kind of file, the declared size and the cancel
 * request before any pixels are decoded.
 */
#include "input/pico_page_picture.h"

#include <QFileInfo>
#include <QImageReader>

namespace {

constexpr qint64 kMaxPixels = 32'000'000;
constexpr int kMaxSide = 2048;

} // namespace

// Only regular files: a FIFO would block the reader for good.
QImage readPicoPagePicture(const QString& path, const std::function<bool()>& isCanceled)
{
    if (!QFileInfo(path).isFile())
        return {};
    QImageReader reader(path);
    const QSize size = reader.size();
    // 8000 x 4000 makes exactly 32,000,000 and passes; an unknown size has negative sides and
    // fails.
    if (size.width() < 0 || size.height() < 0 || qint64(size.width()) * qint64(size.height()) > kMaxPixels
        || (isCanceled && isCanceled()))
        return {};
    // 4096 x 1024 is decoded as 2048 x 512.
    if (size.width() > kMaxSide || size.height() > kMaxSide)
        reader.setScaledSize(size.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio));
    return reader.read();
}
