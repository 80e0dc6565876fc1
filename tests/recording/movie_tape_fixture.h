#pragma once

#include "recording/movie_tape.h"

#include <QJsonObject>

#include <gtest/gtest.h>

// A tape with a small description and start state and no frames.
inline MovieTape freshTape()
{
    MovieTape tape;
    QString error;
    EXPECT_TRUE(tape.create(QJsonObject {{QStringLiteral("frameRate"), 60.0}}, QByteArray("VCMOV002-state"), error))
        << error.toStdString();
    return tape;
}

inline MovieInput padInput(quint16 buttons)
{
    MovieInput input;
    input.buttons[0] = buttons;
    return input;
}

inline MovieInput picoInput(quint8 pen)
{
    MovieInput input;
    input.extension[0] = 1;
    input.extension[4] = pen;
    return input;
}
