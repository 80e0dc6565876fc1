#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

// Counts the paint events of the widget it is installed on as an event filter.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Counts the paint events of a window and every widget inside it while it
// lives (an event filter on the application).
class WindowPaintCounter : public QObject {
public:
    explicit WindowPaintCounter(QWidget* window)
        : window(window)
    {
        qApp->installEventFilter(this);
    }
    ~WindowPaintCounter() override { qApp->removeEventFilter(this); }

    qint64 paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && (watched == window || window->isAncestorOf(static_cast<QWidget*>(watched))))
            ++paints;
        return false;
    }

private:
    QWidget* window;
};
