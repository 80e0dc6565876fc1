// The movie file and checkpoint readers over arbitrary bytes. The first
// byte picks the reader (bit 1: checkpoint) and whether the harness seals
// the rest (bit 0): a fresh digest and, for a checkpoint, the identity of
// the harness's own recording, so that the run decoder gets fuzzed too.
// Whatever a reader accepts must keep the tape's invariants.
#include "fuzz_input.h"
#include "recording/movie_tape.h"

#include <QCryptographicHash>
#include <QJsonObject>

#include <cstdint>
#include <cstring>

namespace {

void seal(QByteArray& bytes)
{
    bytes.append(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
}

void requireConsistent(const MovieTape& tape)
{
    quint64 end = 0;
    for (const MovieInputRun& run : tape.runs) {
        require(run.end > end && run.input.isValid());
        end = run.end;
    }
    require(end == tape.frameCount && tape.frameCount <= MovieTape::frameLimit);
    require(tape.continuationFrame <= tape.frameCount);
}

MovieTape harnessTape()
{
    MovieTape tape;
    QString error;
    require(tape.create(QJsonObject {{QStringLiteral("frameRate"), 60.0}}, QByteArray("state"), error));
    return tape;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ScratchFile scratch(QStringLiteral("fuzz.vcm"));
    static const MovieTape identity = harnessTape();
    FuzzInput input(data, size);
    const quint8 form = input.byte();
    QByteArray bytes = input.rest();
    QString error;
    if (form & 2) {
        if ((form & 1) && bytes.size() >= 68) {
            std::memcpy(bytes.data() + 20, identity.uuid.constData(), 16);
            std::memcpy(bytes.data() + 36, identity.startDigest.constData(), 32);
        }
        if (form & 1)
            seal(bytes);
        MovieTape tape = identity;
        quint64 frame = 0;
        if (tape.applyCheckpoint(bytes, frame, (form & 4) != 0, error)) {
            require(error.isEmpty() && frame <= MovieTape::frameLimit);
            requireConsistent(tape);
        } else {
            require(!error.isEmpty());
        }
        return 0;
    }
    if (form & 1)
        seal(bytes);
    MovieTape tape;
    if (!tape.load(scratch.write(bytes), error)) {
        require(!error.isEmpty() && tape.isEmpty());
        return 0;
    }
    requireConsistent(tape);
    require(tape.fileBytes().size() >= 92);
    return 0;
}
