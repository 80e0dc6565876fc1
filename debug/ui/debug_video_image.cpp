/*
 * Draws an image at a zoom, outlines one cell of an optional grid and reports left clicks as cell
 * coordinates. setImage fixes the widget's size and the grid, on which both painting and hit
 * testing rely. A click does not move the outline itself: the handler has to call setSelectedCell
 * for that.
 */
#include "debug/ui/debug_video_image.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

DebugVideoImage::DebugVideoImage(QWidget* parent)
    : QWidget(parent)
{
}

// Leaves the selected cell alone, so an outline carries over to the next image at the same
// coordinates.
void DebugVideoImage::setImage(const QImage& newImage, const QSize& newCellSize, int newZoom)
{
    image = newImage;
    cellSize = newCellSize;
    zoom = newZoom;
    if (image.isNull())
        setFixedSize(0, 0);
    else
        setFixedSize(int(std::lround(double(image.width()) * zoom)), int(std::lround(double(image.height()) * zoom)));
    // Needed even though the size was set: an image of the same size would otherwise cause no
    // repaint.
    update();
}

void DebugVideoImage::setSelectedCell(const QPoint& cell)
{
    if (cell == selectedCell)
        return;
    selectedCell = cell;
    update();
}

void DebugVideoImage::setClickHandler(ClickHandler handler)
{
    clickHandler = std::move(handler);
}

void DebugVideoImage::paintEvent(QPaintEvent*)
{
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(rect(), image);
    if (!hasGrid() || selectedCell.x() < 0 || selectedCell.y() < 0)
        return;
    const int cw = int(std::lround(double(cellSize.width()) * zoom));
    const int ch = int(std::lround(double(cellSize.height()) * zoom));
    const int left = selectedCell.x() * cw;
    const int top = selectedCell.y() * ch;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(Qt::black);
    // drawRect with this pen covers one pixel more than the given width, hence the -1. For 8-pixel
    // cells at zoom 2, cell 3 spans pixels 48 to 63. The white line inside keeps the outline
    // visible on dark pictures.
    painter.drawRect(left, top, cw - 1, ch - 1);
    // Cells under 3 pixels have no room for the inner line.
    if (cw < 3 || ch < 3)
        return;
    painter.setPen(Qt::white);
    painter.drawRect(left + 1, top + 1, cw - 3, ch - 3);
}

void DebugVideoImage::mousePressEvent(QMouseEvent* event)
{
    // The grid and zoom tests also protect the divisions below from a zero divisor.
    if (event->button() != Qt::LeftButton || !clickHandler || !hasGrid() || zoom <= 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint position = event->position().toPoint();
    // Integer division finds the cell: with 8-pixel cells at zoom 2, x = 37 gives 37 / 16 = 2.
    clickHandler(QPoint(position.x() / (zoom * cellSize.width()), position.y() / (zoom * cellSize.height())));
}
