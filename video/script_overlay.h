#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

#include <memory>

// One drawing of a Lua script. A line runs from (x, y) to
// (x + width, y + height).
struct ScriptOverlayItem {
    enum Kind : int { Text = 0, Line = 1, Rectangle = 2, Ellipse = 3, Image = 4 };
    // 0: pixels of the game frame's viewport; anything else: view pixels.
    enum Space : int { FramePixels = 0, ViewPixels = 1 };

    int kind = Text;
    int space = FramePixels;
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    QColor stroke;
    QColor fill;
    QString text;
    QImage image;
};

// The scripts' drawing for one frame, in drawing order. Immutable once
// published; it travels with its frame between threads.
struct ScriptOverlay {
    QList<ScriptOverlayItem> items;
};

using ScriptOverlayPointer = std::shared_ptr<const ScriptOverlay>;
