/*
 * Turns the settings file into one StartupSettings by running five readers in turn, each filling
 * its own fields of the shared result. Numbers with a fixed range are clamped, and numbers from a
 * fixed set fall back to a default when the stored one is not in it. Reading also writes: old keys
 * are converted or removed on the way, which is why several readers take the settings as
 * non-const. The attach mode and shader group helpers are public, so other code can use the same
 * stored forms.
 */
#include "ui/startup_settings.h"

#include <QCryptographicHash>
#include <QSettings>

#include <algorithm>
#include <initializer_list>

namespace {

const QString kRetiredShaderPreset = QStringLiteral(":/shaders/gdapt.glslp");
const QString kDitherShaderPreset = QStringLiteral(":/shaders/corvisio-dither.glslp");

// The default stands in only for a missing key. Text that is not a number reads as 0, and the
// caller's clamp or list then decides: "abc" for the cursor seconds becomes 0 and is clamped to 1.
int readInt(const QSettings& settings, const QString& key, int defaultValue)
{
    return settings.value(key, defaultValue).toInt();
}

bool readBool(const QSettings& settings, const QString& key, bool defaultValue)
{
    return settings.value(key, defaultValue).toBool();
}

// The value when it is one of the allowed ones, else the fallback.
int oneOf(int value, std::initializer_list<int> allowed, int fallback)
{
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end() ? value : fallback;
}

// The older key held a length in seconds, where 0 meant off. With rewindSeconds at 0 and no
// rewindEnabled, the result is false and is stored under the new key. If both keys exist,
// rewindEnabled wins; if neither does, the assumed 30 gives true and nothing is written.
bool readRewindEnabled(QSettings& settings)
{
    const QString secondsKey = QStringLiteral("emulation/rewindSeconds");
    const QString enabledKey = QStringLiteral("emulation/rewindEnabled");
    const bool byDefault = settings.value(secondsKey, 30).toInt() != 0;
    const bool enabled = readBool(settings, enabledKey, byDefault);
    if (settings.contains(secondsKey)) {
        // The switch has to be stored when the old key goes, or a former 0 would read as enabled
        // at the next start.
        settings.setValue(enabledKey, enabled);
        settings.remove(secondsKey);
    }
    return enabled;
}

// Level 1 is replaced by 0 in the file as well as in the result. An out-of-range level is only
// clamped in the result: 7 reads as 4 and the file keeps 7.
int readNtscFilter(QSettings& settings)
{
    const QString key = QStringLiteral("view/ntscFilter");
    const int level = std::clamp(readInt(settings, key, 0), 0, 4);
    if (level != 1)
        return level;
    settings.setValue(key, 0);
    return 0;
}

QString readShaderPreset(QSettings& settings)
{
    const QString preset = settings.value(QStringLiteral("view/shaderPreset")).toString();
    if (preset != kRetiredShaderPreset)
        return preset;
    // Parameters are grouped by a hash of the preset's path, so those of the retired preset would
    // not be found under the new one and are dropped.
    settings.remove(shaderParameterGroup(kRetiredShaderPreset));
    return kDitherShaderPreset;
}

void readView(const QSettings& settings, StartupSettings& result)
{
    result.hideIdleCursor = readBool(settings, QStringLiteral("view/hideIdleCursor"), true);
    const int seconds = std::clamp(readInt(settings, QStringLiteral("view/cursorIdleSeconds"), 1), 1, 60);
    // Folds the switch and the delay into one number. The clamp raises a stored 0 to 1, so a
    // result of 0 can only come from the switch being off.
    result.cursorIdleSeconds = result.hideIdleCursor ? seconds : 0;
    result.osd = readBool(settings, QStringLiteral("view/osd"), true);
    // Any text other than "frames" counts as time, unknown text included.
    result.recordingCounterInTime
        = settings.value(QStringLiteral("recording/counterUnit"), QStringLiteral("time")).toString()
          != QLatin1String("frames");
}

void readAudioOutput(const QSettings& settings, StartupSettings& result)
{
    // 0 is left out of the list because it is also the fallback: 1 and 2 pass, and everything else
    // becomes 0. The aspect mode and the RAM cartridge size are read in the same way.
    result.latencyProfile = oneOf(readInt(settings, QStringLiteral("audio/latencyProfile"), 0), {1, 2}, 0);
    result.outputDeviceId = settings.value(QStringLiteral("audio/outputDeviceId")).toByteArray();
}

void readEmulationState(QSettings& settings, StartupSettings& result)
{
    result.recentFiles = settings.value(QStringLiteral("recent/files")).toStringList();
    result.stateSlot = std::clamp(readInt(settings, QStringLiteral("emulation/slot"), 0), 0, 9);
    // A factor that is not listed goes to 4 and not to its nearest neighbour, so 5 and 100 both
    // read as 4.
    result.fastForwardFactor = oneOf(readInt(settings, QStringLiteral("emulation/fastForwardFactor"), 4),
                                     {0, 2, 3, 4, 6, 8, 12, 16, 32}, 4);
    result.rewindEnabled = readRewindEnabled(settings);
    result.rewindAccelerating
        = settings.value(QStringLiteral("emulation/rewindSpeedMode"), QStringLiteral("accelerating")).toString()
          != QLatin1String("fixed");
    result.rewindFixedFactor
        = oneOf(readInt(settings, QStringLiteral("emulation/rewindFixedFactor"), 1), {1, 2, 4, 8, 16}, 1);
    result.pauseOnFocusLoss = readBool(settings, QStringLiteral("emulation/pauseOnFocusLoss"), true);
    result.achievementAvailabilityNoticesHidden
        = readBool(settings, QStringLiteral("achievements/hideAvailabilityNotices"), true);
    result.achievementNotifications = readBool(settings, QStringLiteral("achievements/notifications"), true);
    result.achievementSound = readBool(settings, QStringLiteral("achievements/sound"), true);
    result.smsFmEnabled = readBool(settings, QStringLiteral("audio/smsFmEnabled"), true);
    result.achievementPopupCorner = std::clamp(readInt(settings, QStringLiteral("achievements/position"), 0), 0, 5);
    result.region = std::clamp(readInt(settings, QStringLiteral("emulation/region"), 0), 0, 3);
    // The filter has to be read before the LCD switch, which depends on its final level. A stored
    // level 1 has become 0 by then and does not block the LCD effect, while level 2 turns it off
    // in the result and leaves its stored key alone.
    result.ntscFilter = readNtscFilter(settings);
    result.gameGearLcd
        = result.ntscFilter == 0 && readBool(settings, QStringLiteral("view/gameGearLcd"), false);
    settings.remove(QStringLiteral("view/showBorders"));
}

void readCoreSwitches(QSettings& settings, StartupSettings& result)
{
    result.lowPassFilter = readBool(settings, QStringLiteral("audio/lowPass"), false);
    result.firecoreDmcPcm = readBool(settings, QStringLiteral("audio/firecoreDmcPcm"), true);
    // The default and the treatment of unknown text match the sound page, where anything but
    // "nuked" selects the first entry.
    result.ym2612Nuked = settings.value(QStringLiteral("audio/ym2612Core"), QStringLiteral("mame")).toString()
                         == QLatin1String("nuked");
    result.autoApplyPatches = readBool(settings, QStringLiteral("emulation/autoApplyPatches"), false);
    result.autoFixChecksum = readBool(settings, QStringLiteral("emulation/autoFixChecksum"), false);
    result.fastCdLoading = readBool(settings, QStringLiteral("emulation/fastCdLoading"), false);
    result.perGameCdBackup = readBool(settings, QStringLiteral("emulation/perGameCdBackup"), true);
    result.removeSpriteLimit = readBool(settings, QStringLiteral("emulation/removeSpriteLimit"), false);
    result.mode32x = readAttachModeSetting(
        settings, QStringLiteral("emulation/x32Mode"), QStringLiteral("emulation/attach32x"));
    result.segaCdMode = readAttachModeSetting(
        settings, QStringLiteral("emulation/cdMode"), QStringLiteral("emulation/attachCd"));
    result.cd32xRamCartMiB = oneOf(readInt(settings, QStringLiteral("emulation/cd32xRamCartMiB"), 0), {4, 8, 16}, 0);
}

void readRewindAndPresentation(QSettings& settings, StartupSettings& result)
{
    result.rewindAudio = readBool(settings, QStringLiteral("emulation/rewindAudio"), true);
    result.rewindMemoryMiB = readInt(settings, QStringLiteral("emulation/rewindMemoryMiB"), 128);
    result.achievementsEnabled = readBool(settings, QStringLiteral("achievements/enabled"), true);
    result.shaderPreset = readShaderPreset(settings);
    result.aspectMode = oneOf(readInt(settings, QStringLiteral("view/aspect"), 0), {1, 2}, 0);
    result.integerScaling = readBool(settings, QStringLiteral("view/integer"), false);
    result.windowGeometry = settings.value(QStringLiteral("window/geometry")).toByteArray();
}

} // namespace

// The comparison is case-sensitive and unknown text means automatic, so both "auto" and
// "Connected" give 0.
int attachModeFromText(const QString& text)
{
    if (text == QLatin1String("connected"))
        return 1;
    if (text == QLatin1String("disconnected"))
        return 2;
    return 0;
}

// Any mode other than 1 or 2 is written as "auto". Passing a text through both functions therefore
// gives its canonical form, which readAttachModeSetting relies on.
QString attachModeText(int mode)
{
    switch (mode) {
    case 1:
        return QStringLiteral("connected");
    case 2:
        return QStringLiteral("disconnected");
    default:
        return QStringLiteral("auto");
    }
}

// The newer key wins whenever it exists, even if the legacy value disagrees. With neither key
// present the mode is 0 and the file is left untouched.
int readAttachModeSetting(QSettings& settings, const QString& key, const QString& legacyKey)
{
    if (settings.contains(key)) {
        const QString text = settings.value(key).toString();
        const int mode = attachModeFromText(text);
        // Writes only when the text would change: "Connected" is read as 0 and replaced by "auto",
        // while "connected" stays as it is.
        if (text != attachModeText(mode))
            settings.setValue(key, attachModeText(mode));
        if (settings.contains(legacyKey))
            settings.remove(legacyKey);
        return mode;
    }
    if (!settings.contains(legacyKey))
        return 0;
    // A legacy false becomes automatic, not disconnected, so mode 2 can only come from the newer
    // key.
    const int mode = settings.value(legacyKey, false).toBool() ? 1 : 0;
    // Storing the converted mode lets the next read take the branch above, once the legacy key is
    // gone.
    settings.setValue(key, attachModeText(mode));
    settings.remove(legacyKey);
    return mode;
}

// The result starts from the defaults in the struct, and each reader overwrites its own fields. A
// new field needs a read in one of them, or it keeps its default whatever the file says.
StartupSettings readStartupSettings(QSettings& settings)
{
    StartupSettings result;
    readView(settings, result);
    readAudioOutput(settings, result);
    readEmulationState(settings, result);
    readCoreSwitches(settings, result);
    readRewindAndPresentation(settings, result);
    return result;
}

// QSettings treats a slash as a group separator, so a raw path such as ":/shaders/x.glslp" would
// split into nested groups. The hex digest gives one flat name of 64 characters, and the closing
// slash lets a parameter name be appended directly. Changing a preset's path changes its group,
// and the parameters stored under the old path are no longer found.
QString shaderParameterGroup(const QString& presetPath)
{
    const QByteArray digest = QCryptographicHash::hash(presetPath.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("view/shaderParameters/%1/").arg(QString::fromLatin1(digest));
}
