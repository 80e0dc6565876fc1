// The snapshot hand-off as a host may send it to a client: headers and chunks
// of kind 19, and the JSON part of an assembled snapshot. What a reader
// accepts keeps within its limits and reads back the same once written, and
// a snapshot the client would apply has a roster within its limits that
// holds the host and the client.
#include "fuzz_input.h"
#include "netplay/snapshot_transfer.h"

#include <QJsonArray>

#include <cstdint>

using namespace SnapshotTransfer;

namespace {

void checkMessage(const QByteArray& message)
{
    if (const std::optional<Header> header = readHeader(message)) {
        require(header->total >= 1 && header->total <= maxSnapshotBytes && header->epoch != 0);
        require(SnapshotTransfer::header(header->total, header->epoch) == message);
    }
    if (const std::optional<Chunk> chunk = readChunk(message)) {
        require(!chunk->data.isEmpty() && chunk->data.size() <= maxChunkData && chunk->offset >= 0);
        require(SnapshotTransfer::chunk(chunk->offset, chunk->epoch, chunk->data) == message);
    }
}

void checkSnapshot(const QByteArray& snapshot, bool linkCable, quint64 localId)
{
    const QJsonObject json = readLengthPrefixedJson(snapshot);
    if (!isUsableSnapshot(json, linkCable, localId))
        return;
    const qsizetype roster = json.value(QStringLiteral("roster")).toArray().size();
    require(roster >= 1 && roster <= maxRosterEntries);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const quint8 flags = input.byte();
    const QByteArray bytes = input.rest();
    checkMessage(bytes);
    checkSnapshot(bytes, flags & 1, flags >> 1);
    return 0;
}
