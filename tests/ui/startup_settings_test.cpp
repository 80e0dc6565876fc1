// The start-up keys on real INI files: what ends up in memory, and what the
// migrations leave in the file.
#include "media/qt_printers.h"
#include "ui/startup_settings.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// An expected stored value; an invalid one means the key is gone.
using StoredValues = QVariantMap;

// One row is a full scenario: what the INI file holds beforehand, what the read must yield in
// memory, and what the file must hold afterwards. Memory and file are checked apart because some
// values are corrected only in memory.
struct MigrationRow {
    const char* name;
    QVariantMap before;
    // Gets the freshly read settings; a row that cares only about the file passes an empty lambda.
    std::function<void(const StartupSettings&)> checkMemory;
    // Only the keys listed here are looked at, so an empty map leaves the file unchecked.
    StoredValues after;
};

// A default-constructed QVariant is invalid, which expectStored reads as "this key must not
// exist".
const QVariant kAbsent;

void expectStored(const QSettings& settings, const StoredValues& expected)
{
    // Walks the expected keys, not the stored ones, so an extra key in the file goes unnoticed.
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        if (!it.value().isValid()) {
            EXPECT_FALSE(settings.contains(it.key()));
            continue;
        }
        // A missing key ends this helper at once, leaving the later keys uncompared; the caller
        // still goes on to its next row.
        ASSERT_TRUE(settings.contains(it.key()));
        // Both sides are compared as text, since INI values read from disk come back as strings: a
        // number 9 written by a row matches the expected "9".
        EXPECT_EQ(settings.value(it.key()).toString(), it.value().toString());
    }
}

// Nothing is put between the two parts, so any separator has to come from shaderParameterGroup.
QString shaderGroupKey(const QString& preset, const QString& parameter)
{
    return shaderParameterGroup(preset) + parameter;
}

// Each row passes through three QSettings objects on one path: the first writes the old keys, the
// second is read and migrated, the third shows what was left behind.
TEST(StartupSettings, MigrationTableOnIniFiles)
{
    const QString gdapt = QStringLiteral(":/shaders/gdapt.glslp");
    // The control preset: its stored strength of 0.7 must survive while the parameters of gdapt
    // are dropped.
    const QString other = QStringLiteral(":/shaders/other.glslp");
    const std::vector<MigrationRow> rows {
        {"rewind seconds 0 turn rewind off",
         {{"emulation/rewindSeconds", 0}},
         [](const StartupSettings& s) { EXPECT_FALSE(s.rewindEnabled); },
         {{"emulation/rewindEnabled", "false"}, {"emulation/rewindSeconds", kAbsent}}},
        {"rewind seconds 45 turn rewind on",
         {{"emulation/rewindSeconds", 45}},
         [](const StartupSettings& s) { EXPECT_TRUE(s.rewindEnabled); },
         {{"emulation/rewindEnabled", "true"}, {"emulation/rewindSeconds", kAbsent}}},
        {"a stored rewind switch wins over the seconds",
         {{"emulation/rewindSeconds", 0}, {"emulation/rewindEnabled", true}},
         [](const StartupSettings& s) { EXPECT_TRUE(s.rewindEnabled); },
         {{"emulation/rewindEnabled", "true"}, {"emulation/rewindSeconds", kAbsent}}},
        {"without rewind keys nothing is written",
         {},
         [](const StartupSettings& s) { EXPECT_TRUE(s.rewindEnabled); },
         {{"emulation/rewindEnabled", kAbsent}}},
        {"NTSC level 1 is retired in memory and file",
         {{"view/ntscFilter", 1}},
         [](const StartupSettings& s) { EXPECT_EQ(s.ntscFilter, 0); },
         {{"view/ntscFilter", "0"}}},
        {"NTSC level 9 is clamped in memory only",
         {{"view/ntscFilter", 9}},
         [](const StartupSettings& s) { EXPECT_EQ(s.ntscFilter, 4); },
         {{"view/ntscFilter", "9"}}},
        {"an NTSC filter keeps the Game Gear LCD filter off",
         {{"view/ntscFilter", 2}, {"view/gameGearLcd", true}},
         [](const StartupSettings& s) {
             EXPECT_EQ(s.ntscFilter, 2);
             // The stored true is overruled by the filter in memory only; the file keeps it.
             EXPECT_FALSE(s.gameGearLcd);
         },
         {{"view/gameGearLcd", "true"}}},
        {"without NTSC filter the LCD filter is read",
         {{"view/gameGearLcd", true}},
         [](const StartupSettings& s) { EXPECT_TRUE(s.gameGearLcd); },
         {}},
        {"32X mode in another spelling becomes auto",
         {{"emulation/x32Mode", "Connected"}},
         [](const StartupSettings& s) { EXPECT_EQ(s.mode32x, 0); },
         {{"emulation/x32Mode", "auto"}}},
        {"legacy CD attach true becomes connected",
         {{"emulation/attachCd", true}},
         [](const StartupSettings& s) { EXPECT_EQ(s.segaCdMode, 1); },
         {{"emulation/cdMode", "connected"}, {"emulation/attachCd", kAbsent}}},
        {"legacy 32X attach false becomes auto",
         {{"emulation/attach32x", false}},
         [](const StartupSettings& s) { EXPECT_EQ(s.mode32x, 0); },
         {{"emulation/x32Mode", "auto"}, {"emulation/attach32x", kAbsent}}},
        {"a canonical mode wins and the legacy key goes",
         {{"emulation/cdMode", "disconnected"}, {"emulation/attachCd", true}},
         [](const StartupSettings& s) { EXPECT_EQ(s.segaCdMode, 2); },
         {{"emulation/cdMode", "disconnected"}, {"emulation/attachCd", kAbsent}}},
        {"no attach keys write nothing",
         {},
         [](const StartupSettings& s) {
             // In both attach modes 0 is auto, 1 connected and 2 disconnected, so missing keys
             // mean auto.
             EXPECT_EQ(s.segaCdMode, 0);
             EXPECT_EQ(s.mode32x, 0);
         },
         {{"emulation/cdMode", kAbsent}, {"emulation/x32Mode", kAbsent}}},
        {"the borders key is removed",
         {{"view/showBorders", true}},
         [](const StartupSettings&) {},
         {{"view/showBorders", kAbsent}}},
        {"unknown fast-forward factor 5 is 4 in memory only",
         {{"emulation/fastForwardFactor", 5}},
         [](const StartupSettings& s) { EXPECT_EQ(s.fastForwardFactor, 4); },
         {{"emulation/fastForwardFactor", "5"}}},
        {"unlimited fast-forward stays",
         {{"emulation/fastForwardFactor", 0}},
         [](const StartupSettings& s) { EXPECT_EQ(s.fastForwardFactor, 0); },
         {}},
        {"rewind fixed factor 3 is 1",
         {{"emulation/rewindFixedFactor", 3}, {"emulation/rewindSpeedMode", "fixed"}},
         [](const StartupSettings& s) {
             // An unlisted factor falls back to 1 here, while the file still says 3.
             EXPECT_EQ(s.rewindFixedFactor, 1);
             // The stored "fixed" is what turns acceleration off; with an empty file it is on.
             EXPECT_FALSE(s.rewindAccelerating);
         },
         {{"emulation/rewindFixedFactor", "3"}}},
        {"RAM cart 6 MiB is 0",
         {{"emulation/cd32xRamCartMiB", 6}},
         [](const StartupSettings& s) { EXPECT_EQ(s.cd32xRamCartMiB, 0); },
         {}},
        {"clamped slot, region, corner, cursor seconds",
         {{"emulation/slot", 12},
          {"emulation/region", -1},
          {"achievements/position", 7},
          {"view/cursorIdleSeconds", 0}},
         [](const StartupSettings& s) {
             // Out-of-range numbers go to the nearest bound: slot 12 becomes 9, region -1 becomes
             // 0, corner 7 becomes 5.
             EXPECT_EQ(s.stateSlot, 9);
             EXPECT_EQ(s.region, 0);
             EXPECT_EQ(s.achievementPopupCorner, 5);
             // A stored 0 is raised to 1 because 0 in memory stands for a cursor that never hides,
             // which the next row reaches through hideIdleCursor despite its stored 30 seconds.
             EXPECT_EQ(s.cursorIdleSeconds, 1);
         },
         {{"emulation/slot", "12"}, {"view/cursorIdleSeconds", "0"}}},
        {"a cursor that never hides",
         {{"view/hideIdleCursor", false}, {"view/cursorIdleSeconds", 30}},
         [](const StartupSettings& s) { EXPECT_EQ(s.cursorIdleSeconds, 0); },
         {}},
        {"unknown latency profile and aspect fall back to 0",
         {{"audio/latencyProfile", 3}, {"view/aspect", 3}},
         [](const StartupSettings& s) {
             // Unlike the clamped numbers above, an unknown 3 goes to 0 and not to a neighbouring
             // value.
             EXPECT_EQ(s.latencyProfile, 0);
             EXPECT_EQ(s.aspectMode, 0);
         },
         {}},
        {"text switches compare exactly",
         {{"audio/ym2612Core", "Nuked"}, {"recording/counterUnit", "frames"}},
         [](const StartupSettings& s) {
             // The capital N is enough to make the text not match.
             EXPECT_FALSE(s.ym2612Nuked);
             // The default is true, so this false comes from the stored text.
             EXPECT_FALSE(s.recordingCounterInTime);
         },
         {}},
        {"the retired shader preset becomes the dither preset and loses its parameters",
         {{"view/shaderPreset", gdapt},
          {shaderGroupKey(gdapt, "strength"), 0.5},
          {shaderGroupKey(other, "strength"), 0.7}},
         [](const StartupSettings& s) { EXPECT_EQ(s.shaderPreset, QStringLiteral(":/shaders/corvisio-dither.glslp")); },
         {{shaderGroupKey(gdapt, "strength"), kAbsent},
          {shaderGroupKey(other, "strength"), "0.7"},
          {"view/shaderPreset", gdapt}}},
    };
    for (const MigrationRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A new folder for every row keeps keys from leaking between rows, so their order does not
        // matter.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("settings.ini"));
        {
            // The inner scope matters: the destructor writes pending values to the file before the
            // next object opens it.
            QSettings settings(path, QSettings::IniFormat);
            for (auto it = row.before.begin(); it != row.before.end(); ++it)
                settings.setValue(it.key(), it.value());
        }
        {
            // Closed before the file is checked, so that the migrations' changes and removals are
            // written out.
            QSettings settings(path, QSettings::IniFormat);
            row.checkMemory(readStartupSettings(settings));
        }
        expectStored(QSettings(path, QSettings::IniFormat), row.after);
    }
}

TEST(StartupSettings, DefaultsOfAnEmptyFile)
{
    // Declared before the settings, so it is destroyed after them and the folder still exists when
    // they close.
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    const StartupSettings s = readStartupSettings(settings);
    EXPECT_TRUE(s.osd);
    EXPECT_TRUE(s.recordingCounterInTime);
    // The same 4 that an unknown factor falls back to.
    EXPECT_EQ(s.fastForwardFactor, 4);
    EXPECT_TRUE(s.rewindAccelerating);
    EXPECT_TRUE(s.perGameCdBackup);
    EXPECT_TRUE(s.firecoreDmcPcm);
    EXPECT_EQ(s.rewindMemoryMiB, 128);
    EXPECT_TRUE(s.achievementsEnabled);
    EXPECT_TRUE(s.windowGeometry.isEmpty());
    settings.sync();
    // Reading must not store the defaults: the file gains no key from it.
    EXPECT_TRUE(settings.allKeys().isEmpty());
}

TEST(AttachModes, TextsAndTheirModes)
{
    EXPECT_EQ(attachModeFromText(QStringLiteral("connected")), 1);
    EXPECT_EQ(attachModeFromText(QStringLiteral("disconnected")), 2);
    EXPECT_EQ(attachModeFromText(QStringLiteral("auto")), 0);
    // The trailing space is not trimmed, so the text matches no mode and yields auto.
    EXPECT_EQ(attachModeFromText(QStringLiteral("connected ")), 0);
    EXPECT_EQ(attachModeText(1), QStringLiteral("connected"));
    EXPECT_EQ(attachModeText(2), QStringLiteral("disconnected"));
    // A number outside the known modes also turns into "auto", so the result is a text
    // attachModeFromText maps to 0.
    EXPECT_EQ(attachModeText(7), QStringLiteral("auto"));
}

} // namespace
