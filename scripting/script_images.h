#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>

// Gets a script ready for a start: its source (re-read from the file or the
// editor's bytes) and the PNG pictures its "-- @image name.png" lines name
// from the script's own folder, within the picture limits.

inline constexpr int kScriptImageMaxCount = 16;
inline constexpr int kScriptImageMaxSide = 1024;
inline constexpr qint64 kScriptImageMaxBytes = 8388608; // file size and decoded total
inline constexpr int kScriptImageNameMaxBytes = 128;

struct ScriptPrepareResult {
    QByteArray source;             // empty when failure is set
    QHash<QString, QImage> images; // by the name as written, premultiplied ARGB
    QString error;                 // a directive or picture error; the source is valid
    int errorLine = 0;             // 1-based line of error, 0 without one
    QString failure;               // no source is available
};

// With reread set the source comes from the file at path, else source is
// used as given (valid UTF-8 from the editor).
ScriptPrepareResult prepareScript(const QString& path, const QByteArray& source, bool reread);
