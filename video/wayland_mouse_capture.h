#pragma once

#include <QObject>

#include <memory>

class QWidget;

// Relative-pointer capture for Wayland sessions. Not available in this
// build: it is never supported or active, start fails and no signal is
// ever sent.
class WaylandMouseCapture : public QObject {
    Q_OBJECT

public:
    explicit WaylandMouseCapture(QObject* parent = nullptr);
    ~WaylandMouseCapture() override;

    static bool isSupported();
    bool start(QWidget* widget);
    void stop();
    bool isActive() const;

signals:
    // Relative motion in the widget's logical pixels.
    void motion(double dx, double dy);
    // The capture ended from outside.
    void lost();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
