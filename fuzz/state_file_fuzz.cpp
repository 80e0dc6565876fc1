// The state file reader over arbitrary files. The first byte picks the
// form: even, the rest is the whole file; odd, the rest is the payload and
// the harness seals it (header of this game and core, digest, length) so
// that the wrappers inside get fuzzed past the digest. Whatever the reader
// accepts lies inside the file and adds up to the payload.
#include "core/state_file_format.h"
#include "fuzz_input.h"
#include "state_file_fuzz.h"

#include <cstdint>

namespace {

const QByteArray kContentDigest = fuzzContentDigest();
const QByteArray kCompatibility = fuzzStateCompatibility();

bool within(QByteArrayView part, QByteArrayView whole)
{
    return part.isEmpty()
        || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const bool sealed = (input.byte() & 1) != 0;
    const QByteArray rest = input.rest();
    const QByteArray file = sealed ? StateFile::fileBytes(kContentDigest, kCompatibility, rest) : rest;

    QByteArrayView inner;
    QByteArrayView timeline;
    QString error;
    if (!StateFile::open(file, kContentDigest, kCompatibility, &inner, &timeline, &error)) {
        require(!error.isEmpty());
        return 0;
    }
    const QByteArrayView payload = QByteArrayView(file).sliced(StateFile::kHeaderSize);
    require(within(inner, payload) && within(timeline, payload) && !inner.isEmpty());
    require(timeline.isEmpty() ? inner.size() == payload.size()
                               : inner.size() + timeline.size() + StateFile::kBlockHeaderSize == payload.size());

    QByteArrayView state;
    QByteArrayView progress;
    if (!StateFile::splitHostBlock(inner, &state, &progress, &error)) {
        require(!error.isEmpty());
        return 0;
    }
    require(within(state, inner) && within(progress, inner) && !state.isEmpty());
    require(progress.size() <= StateFile::kAchievementLimit && state.size() <= kCoreStateLimit);
    return 0;
}
