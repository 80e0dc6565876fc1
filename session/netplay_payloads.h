#pragma once

#include "core/controller_types.h"
#include "session/session_command.h"

#include <QByteArray>
#include <QImage>
#include <QJsonObject>

#include <optional>

// The byte forms the session exchanges with the netplay controller: the
// host's snapshot that starts a rollback epoch, the rewind preview, the JSON
// command a peer asks the host to run and the run timer and input values
// they carry. Every reader takes outside bytes: it checks each length and
// value before use and gives nothing (or false) for anything else.
namespace NetplayPayloads {

inline constexpr qsizetype kSnapshotLimit = 134217728;
inline constexpr qsizetype kSnapshotJsonLimit = 4194304;
inline constexpr qsizetype kSnapshotImageLimit = 2097152;
inline constexpr qsizetype kPreviewJsonLimit = 1024;
inline constexpr qsizetype kPreviewPictureLimit = 61440;
inline constexpr int kPictureSideLimit = 2048;
inline constexpr qsizetype kCommandLimit = 65536;
inline constexpr qsizetype kCheatCommandLimit = 2097152;
inline constexpr int kCheatCountLimit = 4096;
inline constexpr qsizetype kCheatCodeLimit = 4095;
inline constexpr qsizetype kCheatDescriptionLimit = 256;

} // namespace NetplayPayloads

// A host snapshot as a guest reads it: the JSON part, its configuration, the
// epoch and the inflated network start state.
struct NetplaySnapshotParts {
    QJsonObject json;
    QJsonObject configuration;
    quint64 epoch = 0;
    QByteArray state;
};

// A 32-bit big-endian JSON length (at most 4 MiB), the compact JSON object
// with its "configuration" object and a non-zero decimal "epoch", then the
// state as a size-prefixed zlib stream of at most 128 MiB that is not empty.
bool readNetplaySnapshot(const QByteArray& payload, NetplaySnapshotParts& parts);
// The payload of json and state; above 4 MiB of JSON the picture keys
// ("image", "aspect", "linkPreview") are left out.
QByteArray writeNetplaySnapshot(QJsonObject json, const QByteArray& state);

// A rewind preview as a guest reads it.
struct RewindPreviewParts {
    QJsonObject json;
    quint64 epoch = 0;
    qint64 remaining = 0;
    qint64 total = 0;
    QByteArray picture;
};

// A 32-bit big-endian JSON length of at most 1024, the JSON with a decimal
// "epoch" and whole numbers 0 <= "remaining" <= "total", then the picture
// bytes (possibly none).
bool readRewindPreview(const QByteArray& message, RewindPreviewParts& parts);
QByteArray writeRewindPreview(const QJsonObject& json, const QByteArray& picture);

// "runFrames" and "runTicks" as decimal texts; reading takes both or neither.
void writeRunTimerJson(QJsonObject& json, quint64 frames, quint64 ticks);
bool readRunTimerJson(const QJsonObject& json, quint64& frames, quint64& ticks);

// "input": Base64 of the 40-byte frame input packet of the ports' buttons,
// with the pointer words of ports 0 to 2 (flag byte in bit 32).
void writeInputJson(QJsonObject& json, const PortInputSnapshot& input);
// Puts the buttons of "input" into every port of display that shows a
// device, and the pointer words and flag bytes into ports 0 to 2; false,
// display untouched, unless "input" is such a packet (56 or 96 Base64
// characters).
bool mergeInputJson(const QJsonObject& json, PortInputSnapshot& display);

// A PNG or JPEG picture, decoded only when its declared size lies within
// 2048 x 2048; a null image for anything else.
QImage readBoundedPicture(const QByteArray& bytes);
// The picture as PNG, or as JPEG of the given quality; empty on failure.
QByteArray pictureBytes(const QImage& image, const char* format, int quality = -1);

// A peer's command as the host may run it: the kind, its argument and, for
// a cheat list, the cheats, marked as coming from the network. Nothing when
// the JSON is not a forwarded kind within its limits.
std::optional<SessionCommand> readNetworkCommand(const QByteArray& bytes);
// 0 or 1 for a held-key command (kinds 38, 39 and 41), else -1.
int heldInputCommandValue(const QByteArray& bytes);
