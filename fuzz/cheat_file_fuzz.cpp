// The cheat file reader over arbitrary files, followed by the checks the
// cheat store makes for the 68000 and the 8-bit code families. A refusal
// leaves the list as it was and says why; what is read writes back to a
// file that reads the same.
#include "cheats/cheat_codes.h"
#include "cheats/cheat_file.h"
#include "fuzz_input.h"

#include <cstdint>

namespace {

ScratchFile& scratch()
{
    static ScratchFile file(QStringLiteral("cheats.json"));
    return file;
}

void validateFor(const CheatList& entries, int system)
{
    CheatList normalized {CheatEntry {QStringLiteral("kept"), {}, false}};
    const CheatList before = normalized;
    QString error;
    if (validateCheatList(entries, system, normalized, error))
        require(error.isEmpty() && normalized.size() == entries.size());
    else
        require(!error.isEmpty() && normalized == before);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const QString& path = scratch().write(input.rest());

    const CheatList untouched {CheatEntry {QStringLiteral("untouched"), {}, true}};
    CheatList entries = untouched;
    QString error;
    if (!readCheatFile(path, entries, error)) {
        require(!error.isEmpty() && entries == untouched);
        return 0;
    }
    require(error.isEmpty());
    validateFor(entries, kCheatSystemMegaDrive);
    validateFor(entries, kCheatSystem8Bit);

    scratch().write(cheatFileBytes(entries));
    CheatList reread;
    require(readCheatFile(path, reread, error) && reread == entries);
    return 0;
}
