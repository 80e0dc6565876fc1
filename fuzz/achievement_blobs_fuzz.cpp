// The two achievement blobs that come back from states and peers: the
// memory snapshot reader (mode 0: address and count, then the blob) and the
// progress blob check (mode 1: the trusted flag, then the blob).
#include "achievements/achievement_progress_blob.h"
#include "core/achievement_memory.h"
#include "fuzz_input.h"

#include <QCryptographicHash>

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    if (input.byte() % 2 == 0) {
        const quint32 address = input.u32();
        const quint32 count = input.u32() % 4096 + 1;
        const QByteArray blob = input.rest();
        std::vector<quint8> buffer(count);
        require(readAchievementMemorySnapshot(blob, address, buffer.data(), count) <= count);
        return 0;
    }
    const bool trusted = input.byte() & 1;
    const QByteArray blob = input.rest();
    const QByteArray game = blob.mid(8, 32);
    const QByteArray user = blob.mid(40, 32);
    QByteArrayView progress;
    if (!AchievementProgressBlob::open(blob, game, user, trusted, &progress))
        return 0;
    require(progress.size() + AchievementProgressBlob::kFrameSize == blob.size());
    require(progress.size() <= AchievementProgressBlob::kProgressLimit);
    if (!trusted) {
        const QByteArray digest = QCryptographicHash::hash(QByteArrayView(blob).first(blob.size() - 32),
                                                           QCryptographicHash::Sha256);
        require(digest == blob.right(32));
    }
    return 0;
}
