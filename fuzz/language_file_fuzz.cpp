// The language file reader over arbitrary files named "en.json": a file is
// taken whole with its code and name, or not at all and with its cause.
#include "app/text_lookup.h"
#include "fuzz_input.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ScratchFile scratch(QStringLiteral("en.json"));
    FuzzInput input(data, size);
    const LanguageFile file = readLanguageFile(scratch.write(input.rest()));
    if (file.code.isEmpty()) {
        require(file.name.isEmpty() && file.translations.isEmpty() && file.fault != LanguageFileFault::None);
        return 0;
    }
    require(file.code == QLatin1String("en") && !file.name.isEmpty() && file.fault == LanguageFileFault::None);
    for (const QString& text : file.translations)
        require(!text.isEmpty());
    return 0;
}
