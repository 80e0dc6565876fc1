#pragma once

#include <QList>
#include <QPainterPath>
#include <QSize>
#include <QString>

// The drawn buttons of every controller picture, in picture units: the
// diagram grows them into its clickable regions and the picture tool draws
// the buttons over them, so both always agree.
struct ControllerShape {
    int target = -1;
    QPainterPath path;
};

// Every picture but the Sports Pad is designed on 1536 × 1024 units; the
// Sports Pad picture is used at its own pixel size.
inline constexpr QSize kControllerDesignSize {1536, 1024};
inline constexpr QSize kSportsPadPictureSize {1150, 800};

// The shapes of the shown controller in build order, every target included.
QList<ControllerShape> controllerShapes(int profile, bool sixButton, int deviceKind);

// ":/controllers/md6.png" …; empty when the controller has no picture.
QString controllerPicturePath(int profile, bool sixButton, int deviceKind);

// The picture's design size (the Sports Pad's own size for kind 6).
QSize controllerPictureSize(int deviceKind);
