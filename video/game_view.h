#pragma once

#include <QImage>
#include <QWidget>

// The surface on which the console is seen; the main window's central
// widget. So far it paints only the idle screen of the raster path.
class GameView : public QWidget {
    Q_OBJECT

public:
    explicit GameView(QWidget* parent = nullptr);

    // The image the view shows now: a grab of the widget; null when nothing
    // could be grabbed.
    QImage grabDisplayedImage();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintIdleScreen(QPainter& painter);
};
