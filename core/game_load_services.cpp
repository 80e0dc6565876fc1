// What the game loaders call beside their own steps: the Sega CD BIOS check.
#include "core/core_host.h"

#include "app/failure.h"
#include "app/text_lookup.h"
#include "core/bios_manager.h"
#include "core/system_option_keys.h"

namespace {


// The region the option in force fixes, else the disc's own.
int regionInForce(const CoreOptionMap& options, int discRegion)
{
    const QByteArray value = options.value(kRegionKey);
    if (value == "ntsc-j")
        return 1;
    if (value == "ntsc-u")
        return 2;
    if (value == "pal")
        return 3;
    // A missing option reads as an empty value and ends here too, like any value not listed above.
    return discRegion;
}

} // namespace

bool CoreHost::selectSegaCdBios(const CdImage& disc, QString* error, const QString& biosFolder,
                                const std::array<QString, 3>* choices) const
{
    const QString folder = biosFolder.isEmpty() ? folderPath(QStringLiteral("bios")) : biosFolder;
    // The caller's choices win. Without them the host's own choices go with its own folder, while
    // a folder passed in goes with the choices stored under the data directory.
    const auto choiceOf = [&](int region) {
        if (choices)
            return (*choices)[size_t(region - 1)];
        return biosFolder.isEmpty() ? segaCdBiosChoices[size_t(region - 1)]
                                    : BiosManager::segaCdChoice(dataDirectory, region);
    };
    // A region from 1 to 3 is binding: if its BIOS is missing, no other region is tried. Any other
    // value tries 1, 2 and 3 in order and accepts the first that resolves.
    const int region = regionInForce(coreOptions, disc.region);
    if (region >= 1 && region <= 3)
        return !BiosManager::resolveSegaCdBios(folder, region, error, choiceOf(region)).isEmpty();
    for (int candidate = 1; candidate <= 3; ++candidate) {
        // A miss is not yet an error here, so no text is requested; the message is set only after
        // all three fail.
        if (!BiosManager::resolveSegaCdBios(folder, candidate, nullptr, choiceOf(candidate)).isEmpty()) {
            setError(error, QString());
            return true;
        }
    }
    setError(error, translateText(QStringLiteral(
                        "Не найден BIOS Sega CD. Импортируйте BIOS через Настройки → Настройки эмулятора… → BIOS → Sega CD.")));
    return false;
}

