#pragma once

#include <QImage>
#include <QString>

#include <functional>

// Reads a storybook page picture on a worker thread: null when the file is
// unreadable, its size unknown, above 32,000,000 pixels or the job was
// cancelled; a picture wider or taller than 2048 is read scaled to fit into
// 2048 x 2048 with its aspect kept.
QImage readPicoPagePicture(const QString& path, const std::function<bool()>& isCanceled);
