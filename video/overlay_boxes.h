#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <QtGlobal>

class QPainter;
struct OverlayCanvas;
struct OverlayFont;

enum class BoxSide { Left, Right };

// A boxed list of lines at canvas height y, 12 units from the chosen side,
// with a one-unit border and shadowed text. Returns the box's height.
int drawStatusBox(QPainter& painter, const OverlayCanvas& canvas, const OverlayFont& font, const QStringList& lines,
                  int y, BoxSide side, const QColor& border);

// The recording box at the top left with its dot, which blinks every 650 ms
// of elapsed time as the view repaints. Returns the box's height.
int drawRecordingBox(QPainter& painter, const OverlayCanvas& canvas, const OverlayFont& font, const QString& label,
                     qint64 elapsedMs);

// The dimmed canvas with the centred "loading" card and its optional label.
void drawLoadingScreen(QPainter& painter, const OverlayCanvas& canvas, const QFont& widgetFont,
                       const QString& label);
