#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QWidget>

#include <functional>

// A decoded video picture at an integer zoom, with an optional cell grid:
// the selected cell is outlined and a left click reports the cell under it.
class DebugVideoImage : public QWidget {
public:
    using ClickHandler = std::function<void(const QPoint& cell)>;

    explicit DebugVideoImage(QWidget* parent = nullptr);

    // cellSize (-1, -1) is no grid; the widget takes the image's size times
    // the zoom (0 x 0 for a null image) and repaints.
    void setImage(const QImage& image, const QSize& cellSize, int zoom);
    // Repaints only when the cell changes.
    void setSelectedCell(const QPoint& cell);
    void setClickHandler(ClickHandler handler);

    const QImage& currentImage() const { return image; }
    QPoint currentCell() const { return selectedCell; }
    QSize currentCellSize() const { return cellSize; }
    int currentZoom() const { return zoom; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool hasGrid() const { return cellSize.width() > 0 && cellSize.height() > 0; }

    ClickHandler clickHandler;
    QImage image;
    QPoint selectedCell {-1, -1};
    QSize cellSize {-1, -1};
    int zoom = 1;
};
