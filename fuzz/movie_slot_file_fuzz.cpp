// The movie save slot reader over arbitrary bytes. Bit 0 of the first byte
// makes the harness put a fresh payload digest in, so that the field and
// preview checks behind it get fuzzed too. Whatever the reader accepts
// must write back to the same contents.
#include "fuzz_input.h"
#include "recording/movie_slot_file.h"

#include <QCryptographicHash>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const quint8 form = input.byte();
    QByteArray bytes = input.rest();
    if ((form & 1) && bytes.size() >= 76)
        bytes.replace(8, 32, QCryptographicHash::hash(QByteArrayView(bytes).sliced(40), QCryptographicHash::Sha256));
    MovieSlotContents contents;
    QString error;
    if (!decodeMovieSlotFile(bytes, contents, error)) {
        require(!error.isEmpty());
        return 0;
    }
    require(!contents.state.isEmpty() && !contents.checkpoint.isEmpty());
    require(contents.aspect > 0 && contents.aspect <= 16);
    const QByteArray again = encodeMovieSlotFile(contents, error);
    MovieSlotContents reread;
    require(!again.isEmpty() && decodeMovieSlotFile(again, reread, error));
    require(reread.state == contents.state && reread.checkpoint == contents.checkpoint
            && reread.preview == contents.preview);
    QByteArray state;
    QByteArray script;
    if (unwrapScriptSaveBlob(contents.state, state, script))
        require(!state.isEmpty());
    return 0;
}
