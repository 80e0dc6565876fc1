// The session's netplay readers over arbitrary bytes: the host snapshot, the
// rewind preview with its picture, a peer's JSON command and the input of
// both. What a reader accepts keeps within its limits, and a snapshot written
// back from what was read reads back the same.
#include "fuzz_input.h"
#include "session/netplay_payloads.h"

#include <QJsonDocument>

#include <cstdint>

namespace {

void readSnapshot(const QByteArray& bytes)
{
    NetplaySnapshotParts parts;
    if (!readNetplaySnapshot(bytes, parts))
        return;
    require(parts.epoch != 0 && !parts.state.isEmpty() && parts.state.size() <= NetplayPayloads::kSnapshotLimit);
    // A JSON text that grows when written compact may no longer fit.
    if (QJsonDocument(parts.json).toJson(QJsonDocument::Compact).size() <= NetplayPayloads::kSnapshotJsonLimit) {
        NetplaySnapshotParts again;
        require(readNetplaySnapshot(writeNetplaySnapshot(parts.json, parts.state), again));
        require(again.epoch == parts.epoch && again.state == parts.state);
    }
    PortInputSnapshot display;
    display.fill(1);
    mergeInputJson(parts.json, display);
}

void readPreview(const QByteArray& bytes)
{
    RewindPreviewParts parts;
    if (!readRewindPreview(bytes, parts))
        return;
    require(parts.remaining >= 0 && parts.remaining <= parts.total);
    const QImage picture = readBoundedPicture(parts.picture);
    require(picture.width() <= NetplayPayloads::kPictureSideLimit
            && picture.height() <= NetplayPayloads::kPictureSideLimit);
}

void readCommand(const QByteArray& bytes)
{
    const std::optional<SessionCommand> command = readNetworkCommand(bytes);
    heldInputCommandValue(bytes);
    if (!command)
        return;
    require(command->fromNetwork && command->cheats.size() <= NetplayPayloads::kCheatCountLimit);
    require(command->kind == CommandKind::Cheats || bytes.size() <= NetplayPayloads::kCommandLimit);
}

} // namespace

// The first byte chooses the reader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const quint8 reader = input.byte();
    const QByteArray bytes = input.rest();
    switch (reader % 3) {
    case 0:
        readSnapshot(bytes);
        break;
    case 1:
        readPreview(bytes);
        break;
    default:
        readCommand(bytes);
        break;
    }
    return 0;
}
