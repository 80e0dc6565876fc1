// The RetroArch ".cht" importer over arbitrary files for both code families:
// a refusal says why and leaves the result as it was; what is imported is
// disabled, within the list limit, and exports to a file that imports the
// same cheats again.
#include "cheats/cheat_codes.h"
#include "cheats/cht_file.h"
#include "fuzz_input.h"

#include <cstdint>

namespace {

ScratchFile& scratch()
{
    static ScratchFile file(QStringLiteral("codes.cht"));
    return file;
}

ScratchFile& exported()
{
    static ScratchFile file(QStringLiteral("exported.cht"));
    return file;
}

void importFor(const QString& path, int system)
{
    ChtImportResult result;
    result.skipped = -1;
    QString error;
    if (!importChtFile(path, system, result, error)) {
        require(!error.isEmpty() && result.skipped == -1 && result.cheats.isEmpty());
        return;
    }
    require(result.skipped >= 0 && result.warnings.size() <= 20);
    for (const CheatEntry& cheat : result.cheats)
        require(!cheat.enabled);

    const QString& target = exported().write({});
    if (!exportChtFile(target, system, result.cheats, error))
        return;
    ChtImportResult again;
    require(importChtFile(target, system, again, error) && again.cheats == result.cheats);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const QString& path = scratch().write(input.rest());
    importFor(path, kCheatSystemMegaDrive);
    importFor(path, kCheatSystem8Bit);
    return 0;
}
