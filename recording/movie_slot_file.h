#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// A movie's own save state: the core state, the tape's checkpoint at that
// frame and a preview of the frame ("VCMSLOT1" files).
struct MovieSlotContents {
    QByteArray state;
    QByteArray checkpoint;
    QImage preview;
    double aspect = 0;
};

// The whole file; empty with the reason when the state, the checkpoint or
// the preview does not fit, or the aspect ratio is not finite, above 0
// and at most 16.
QByteArray encodeMovieSlotFile(const MovieSlotContents& contents, QString& error);
// Checks every field, the payload digest and the preview; false with
// "Сохранение записи повреждено или несовместимо.".
bool decodeMovieSlotFile(const QByteArray& bytes, MovieSlotContents& contents, QString& error);

// A script save wrapper ("VCSCPT01") splits into the inner state and the
// scripts' bytes; anything else is the state itself. False when empty or
// a damaged wrapper.
bool unwrapScriptSaveBlob(const QByteArray& bytes, QByteArray& state, QByteArray& scriptBytes);
// The wrapper around a state and the scripts' bytes (1 to 262,144 of
// them); empty when either does not fit.
QByteArray wrapScriptSaveBlob(const QByteArray& state, const QByteArray& scriptBytes);
inline constexpr qsizetype kMaxScriptSaveBytes = 262'144;

namespace movie_slot_limits {
inline constexpr qint64 kStateLimit = 33'816'592;
inline constexpr qint64 kCheckpointLimit = 75'497'472;
inline constexpr qint64 kPreviewLimit = 16'777'216;
inline constexpr quint32 kSideLimit = 4096;
inline constexpr qint64 kHeaderSize = 76;
inline constexpr qint64 kFileLimit = 126'091'536;
} // namespace movie_slot_limits
