#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

#include <memory>

// One drawing of a Lua script. A line runs from (x, y) to
// (x + width, y + height); a circle fills its bounding square.
struct ScriptDrawItem {
    enum Kind : qint32 { Text = 0, Line = 1, Rect = 2, Circle = 3, Image = 4 };
    // Game items are in native pixels of the frame's viewport, hud items in
    // the view's own pixels.
    enum Layer : qint32 { Game = 0, Hud = 1 };

    qint32 kind = Text;
    qint32 layer = Game;
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    QColor pen = QColor(255, 255, 255, 255);
    QColor fill = QColor(0, 0, 0, 0);
    QString text;
    QImage image;
};

// The scripts' drawing of one event pass, in drawing order, with the
// timeline position it belongs to. Immutable once built; it travels with its
// frame between threads.
struct ScriptOverlay {
    quint64 generation = 0;
    quint64 frame = 0;
    qint32 instance = 0;
    QList<ScriptDrawItem> items;
};

using ScriptOverlayPointer = std::shared_ptr<const ScriptOverlay>;
