// Core options and hardware settings against the stand-in core's
// declarations, the load-time settings, the checksum repair and the debug view.
#include "standin_console.h"

#include "core/virtual_files.h"
#include "support/bios_images.h"
#include "support/emulation_thread.h"
#include "testcore/fixture/rom_writer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Spelled exactly as the core declares them, because the same text serves as a key of coreOptions
// and as the left side of a line in the module's options reply.
const QByteArray kRegionKey = "genesis_plus_gx_region_detect";
const QByteArray kLcdKey = "genesis_plus_gx_lcd_filter";
const QByteArray kNtscKey = "genesis_plus_gx_blargg_ntsc_filter";

// Everything but the family stays at the recipe's defaults. A test that needs a wrong checksum or
// a set size fills in its own RomRecipe instead.
std::vector<uint8_t> toyRom(vcstandin::Family family = vcstandin::Family::MegaDrive)
{
    vcstandin::RomRecipe recipe;
    recipe.family = family;
    return vcstandin::buildToyRom(recipe);
}

// The suffix has to agree with the family, since the host goes by the file name too: the checksum
// test loads a Mega Drive image as toy.sms and expects it to be treated differently.
QString toyName(vcstandin::Family family)
{
    return QStringLiteral("toy.") + QString::fromLatin1(vcstandin::romSuffix(family));
}

// The log lines of the debug view's entry points.
std::vector<std::string> debugViewCalls(const StandInModule& module)
{
    // Lines are kept in log order, so a test can compare the sequence of calls as well as their
    // number.
    std::vector<std::string> calls;
    for (const std::string& line : module.logLines()) {
        // The trailing space limits a match to the entry name followed by its arguments. The name
        // is searched for anywhere in the line because other text comes before it.
        for (const char* entry : {"debug_masks ", "debug_gain ", "debug_backdrop "}) {
            if (line.find(entry) != std::string::npos)
                calls.push_back(line);
        }
    }
    return calls;
}

// Matches a whole line: with newlines on both sides, a search for key=pal does not match key=pal2.
// The newline put in front lets the first line of the reply match too. The last one matches only
// if the reply ends in a newline.
bool optionsInclude(const StandInModule& module, const std::string& line)
{
    return ("\n" + module.query("options")).find("\n" + line + "\n") != std::string::npos;
}

// Returns void because the ASSERT macros leave the enclosing function with a plain return. A
// failure here is recorded but does not stop the calling test. QFile does not create missing
// folders, so the parent folder must exist by then. The content is the letter b repeated, which
// makes a file that exists but is not a BIOS image.
void writeFile(const QString& path, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(size, 'b')), size);
}

// The fixture holds a handle on the core module, through which tests send control commands and
// read the options and the log, and the data folder for the host. Each test builds its
// StandInConsole inside the lambda, so the console is gone before the module handle and the folder
// are destroyed.
class CoreOptions : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs against a
    // module that did not open.
    void SetUp() override { ASSERT_TRUE(module.isOpen()); }

    // The same string is used to write an image and to look it up with findVirtualFile, so both
    // sides of a check name the same path.
    QString biosPath(const char* name) const { return QDir(dataDir.path()).filePath(QStringLiteral("bios/") + name); }

    StandInModule module;
    QTemporaryDir dataDir;
};

// No core options have been read from a load when the region is set, so the request has to be kept
// and be in place once the game loads. Region 3 is pal.
TEST_F(CoreOptions, RegionRequestedBeforeTheFirstLoadIsWhatTheCoreReadsFirst)
{
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        bool changed = false;
        // Starts non-empty so that the check below proves that a success clears the text.
        QString error = QStringLiteral("stale");
        ASSERT_TRUE(console.host.setRegion(3, &error, &changed));
        EXPECT_TRUE(error.isEmpty());
        EXPECT_TRUE(changed);
        ASSERT_TRUE(console.loadGame(toyRom()));
        // The host's map and the core's own report are checked separately: the map could hold pal
        // while the core still had read another value.
        EXPECT_EQ(console.host.coreOptions.value(kRegionKey), "pal");
        EXPECT_TRUE(optionsInclude(module, "genesis_plus_gx_region_detect=pal"));
    });
}

// Three kinds of refusal: a value not declared for a known key, a key not declared at all, and a
// declared value in the wrong case, since pal is accepted and PAL is not.
TEST_F(CoreOptions, ValuesTheCoreDidNotDeclareAreRefused)
{
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        ASSERT_TRUE(console.loadGame(toyRom()));
        // Both maps are compared afterwards. A refusal that kept the value out of coreOptions but
        // still remembered it as a request would be caught by the second one.
        const CoreOptionMap before = console.host.coreOptions;
        const CoreOptionMap requested = console.host.requestedOptions;
        const std::pair<QByteArray, QByteArray> refused[] = {
            {kRegionKey, "mars"}, {"genesis_plus_gx_undeclared", "on"}, {kRegionKey, "PAL"}};
        for (const auto& [key, value] : refused) {
            QString error;
            // Starts true, so the refusal has to write false and not merely leave the variable
            // alone.
            bool changed = true;
            EXPECT_FALSE(console.host.setCoreOption(key, value, &error, &changed));
            EXPECT_EQ(error, "Ядро не поддерживает выбранный параметр: " + QString::fromUtf8(key));
            EXPECT_FALSE(changed);
        }
        EXPECT_EQ(console.host.coreOptions, before);
        EXPECT_EQ(console.host.requestedOptions, requested);
        QString error;
        // These are the first numbers past the end of each range: region 3 and NTSC filter 4 are
        // accepted in other tests, 4 and 5 are not.
        EXPECT_FALSE(console.host.setRegion(4, &error));
        EXPECT_EQ(error, "Неверный регион.");
        EXPECT_FALSE(console.host.setNtscFilter(5, &error));
        EXPECT_EQ(error, "Неверный фильтр NTSC.");
    });
}

TEST_F(CoreOptions, OnlyAChangedValueRaisesTheUpdateTheCoreReads)
{
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        ASSERT_TRUE(console.loadGame(toyRom()));
        // Loading may leave the flag raised, so it is lowered by hand. After this only the setters
        // below can raise it.
        console.host.optionsUpdated = false;
        bool changed = true;
        const QByteArray inForce = console.host.coreOptions.value(kRegionKey);
        // Setting the value already in force counts as a success, yet it must report no change and
        // leave the flag down.
        ASSERT_TRUE(console.host.setCoreOption(kRegionKey, inForce, nullptr, &changed));
        EXPECT_FALSE(changed);
        EXPECT_FALSE(console.host.optionsUpdated);

        ASSERT_TRUE(console.host.setRemoveSpriteLimit(true, nullptr, &changed));
        EXPECT_TRUE(changed);
        EXPECT_TRUE(console.host.optionsUpdated);
        // A changed option reaches the core only while a frame runs: the setter raises
        // optionsUpdated, the core asks for the options during runFrame and the flag falls.
        console.host.runFrame(true, true);
        EXPECT_FALSE(console.host.optionsUpdated) << "the core read and cleared it";
        EXPECT_TRUE(optionsInclude(module, "genesis_plus_gx_no_sprite_limit=enabled"));
    });
}

TEST_F(CoreOptions, SingleSettersWriteTheirKeys)
{
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        ASSERT_TRUE(console.loadGame(toyRom()));
        CoreHost& host = console.host;
        ASSERT_TRUE(host.setLowPassFilter(false, nullptr));
        EXPECT_EQ(host.coreOptions.value("genesis_plus_gx_audio_filter"), "disabled") << "its first declared value";
        // Taking the key out of the map by hand plays a core without this option. Switching off is
        // then a success that writes nothing, while switching on still puts low-pass back, so the
        // permitted values are not taken from this map.
        host.coreOptions.remove("genesis_plus_gx_audio_filter");
        ASSERT_TRUE(host.setLowPassFilter(false, nullptr));
        EXPECT_FALSE(host.coreOptions.contains("genesis_plus_gx_audio_filter")) << "off needs no key that is absent";
        ASSERT_TRUE(host.setLowPassFilter(true, nullptr));
        EXPECT_EQ(host.coreOptions.value("genesis_plus_gx_audio_filter"), "low-pass");
        // The sense is reversed: fast loading means that the drive latency is disabled, and slow
        // loading that it is enabled.
        ASSERT_TRUE(host.setFastCdLoading(true, nullptr));
        EXPECT_EQ(host.coreOptions.value("genesis_plus_gx_cd_latency"), "disabled");
        ASSERT_TRUE(host.setFastCdLoading(false, nullptr));
        EXPECT_EQ(host.coreOptions.value("genesis_plus_gx_cd_latency"), "enabled");
        // Takes no value, unlike its neighbours: what is written comes from the host's own state,
        // which on a fresh host gives disabled.
        ASSERT_TRUE(host.setOverscan(nullptr));
        EXPECT_EQ(host.coreOptions.value("genesis_plus_gx_overscan"), "disabled");
        // Region numbers map to option values as 0 auto, 1 ntsc-j and 3 pal across these tests.
        ASSERT_TRUE(host.setRegion(1, nullptr));
        EXPECT_EQ(host.coreOptions.value(kRegionKey), "ntsc-j");
    });
}

TEST_F(CoreOptions, NtscAndLcdFiltersAreNeverOnTogether)
{
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        CoreHost& host = console.host;
        // A Game Gear game is needed here, because for other games the LCD option stays disabled
        // whatever the switch says, as the end of this test shows.
        ASSERT_TRUE(console.loadGame(toyRom(vcstandin::Family::GameGear), toyName(vcstandin::Family::GameGear)));
        bool changed = false;
        ASSERT_TRUE(host.setLcdFilterEnabled(true, nullptr, &changed));
        EXPECT_TRUE(changed);
        EXPECT_EQ(host.coreOptions.value(kLcdKey), "enabled");

        // One call changes two options: filter 4 writes rgb and also turns the LCD filter off,
        // both in the switch and in the option. The filter chosen last wins.
        ASSERT_TRUE(host.setNtscFilter(4, nullptr, &changed));
        EXPECT_TRUE(changed);
        EXPECT_EQ(host.ntscMode, "rgb");
        EXPECT_EQ(host.coreOptions.value(kNtscKey), "rgb");
        EXPECT_FALSE(host.lcdFilterEnabled);
        EXPECT_EQ(host.coreOptions.value(kLcdKey), "disabled");

        // The same rule in the other direction. ntscMode is reset along with the option, so the
        // two cannot disagree later.
        ASSERT_TRUE(host.setLcdFilterEnabled(true, nullptr, &changed));
        EXPECT_EQ(host.ntscMode, "disabled");
        EXPECT_EQ(host.coreOptions.value(kNtscKey), "disabled");
        EXPECT_EQ(host.coreOptions.value(kLcdKey), "enabled");

        // lcdFilterEnabled is what the user wants and the core option is what applies to the
        // current game. Unloading changes only the option, so the wish is still there for a later
        // Game Gear game.
        host.unloadGame();
        EXPECT_EQ(host.coreOptions.value(kLcdKey), "disabled") << "no Game Gear game, no LCD filter";
        EXPECT_TRUE(host.lcdFilterEnabled) << "the user's switch stays";
        ASSERT_TRUE(console.loadGame(toyRom()));
        // Succeeds although the switch is still on: a filter that does not apply to the game is no
        // error.
        ASSERT_TRUE(host.applyLcdFilter(nullptr));
        EXPECT_EQ(host.coreOptions.value(kLcdKey), "disabled") << "a Mega Drive game has no LCD filter";
    });
}

TEST_F(CoreOptions, LoadOptionsFollowTheSettingsOnlyWhenAsked)
{
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        CoreHost& host = console.host;
        // Brings up the core without a game, so coreOptions holds the declared values and the
        // host's settings can be set as plain fields before applyLoadOptions turns them into
        // options.
        ASSERT_TRUE(host.load(nullptr));
        host.ym2612Nuked = true;
        host.ym2413Enabled = false;
        host.setAddOnModes(2, 2);
        QString error;
        // With false as the second argument the settings are not written, so the YM2612 option
        // keeps its declared value although ym2612Nuked is already true.
        ASSERT_TRUE(host.applyLoadOptions(&error, false)) << error.toStdString();
        EXPECT_EQ(host.coreOptions.value("genesis_plus_gx_ym2612"), "mame (ym2612)") << "kept as declared";
        ASSERT_TRUE(host.applyLoadOptions(&error, true)) << error.toStdString();
        EXPECT_EQ(host.coreOptions.value(kLcdKey), "disabled");
        EXPECT_EQ(host.coreOptions.value("genesis_plus_gx_overscan"), "disabled");
        EXPECT_EQ(host.coreOptions.value("genesis_plus_gx_ym2612"), "nuked (ym2612)");
        EXPECT_EQ(host.coreOptions.value("genesis_plus_gx_ym2413"), "disabled");
        EXPECT_EQ(host.coreOptions.value("genesis_plus_gx_add_on"), "none");
        EXPECT_EQ(host.coreOptions.value("genesis_plus_gx_32x_add_on"), "disconnected");
        EXPECT_EQ(host.coreOptions.value("vimocorvisio_cd32x_ram_cart"), "disabled");

        // While a recording's options are in force, even a call with true must not write the
        // settings: ym2612Nuked is now false, yet the option stays nuked. Otherwise a replay would
        // run with another sound chip than its recording.
        host.recordingOptionsInForce = true;
        host.ym2612Nuked = false;
        ASSERT_TRUE(host.applyLoadOptions(&error, true));
        EXPECT_EQ(host.coreOptions.value("genesis_plus_gx_ym2612"), "nuked (ym2612)") << "a recording's set stays";
        host.recordingOptionsInForce = false;

        // The add-on modes are set back to 0 first, so that none can be put down to the Firecore
        // game and not to a mode chosen earlier. The same call also sets firecoreDmcPcmInUse.
        host.isFirecoreGame = true;
        host.setAddOnModes(0, 0);
        ASSERT_TRUE(host.applyLoadOptions(&error, true));
        EXPECT_EQ(host.coreOptions.value("genesis_plus_gx_add_on"), "none") << "a Firecore game has no add-on";
        EXPECT_TRUE(host.firecoreDmcPcmInUse);
    });
}

TEST_F(CoreOptions, LoadOptionsRefuseWhatTheCoreCannotDo)
{
    runOnEmulationThread([&] {
        StandInModule variant("vcstandin-no-firecore-dmc");
        // The option has to be dropped before the console loads the core, since the declarations
        // are taken over on load. control returns the number of commands accepted: 1 here, 2 for a
        // pair joined by a semicolon.
        ASSERT_EQ(variant.control("omit_option=genesis_plus_gx_32x_add_on"), 1);
        StandInConsole console(dataDir.path(), "vcstandin-no-firecore-dmc");
        CoreHost& host = console.host;
        ASSERT_TRUE(host.load(nullptr));
        QString error;
        // The second mode is the 32X one. Mode 1 needs the option that was dropped and is refused,
        // while mode 0 asks nothing of the core and passes.
        host.setAddOnModes(0, 1);
        EXPECT_FALSE(host.applyLoadOptions(&error, true));
        EXPECT_EQ(error, "Это ядро не поддерживает подключение 32X к обычным играм.");
        host.setAddOnModes(0, 0);
        EXPECT_TRUE(host.applyLoadOptions(&error, true)) << error.toStdString();

        // This variant lacks the Firecore support that firecoreDmcPcm asks for, so the load is
        // refused until that setting is switched off.
        host.isFirecoreGame = true;
        EXPECT_FALSE(host.applyLoadOptions(&error, true));
        EXPECT_EQ(error, "Для Firecore требуется обновлённое ядро.");
        host.firecoreDmcPcm = false;
        EXPECT_TRUE(host.applyLoadOptions(&error, true)) << "nothing wanted, nothing missing";
        // Cleared so that the next refusal can come only from the path length.
        host.isFirecoreGame = false;

        // The length that counts is that of the full file path, which the error names. The 4080
        // letters and the 17 characters of /128Kbit_cart.brm already make 4097, before the
        // temporary folder's own path is added.
        host.saveDirectoryOverride = QDir(dataDir.path()).filePath(QString(4080, QLatin1Char('d'))).toUtf8();
        EXPECT_FALSE(host.applyLoadOptions(&error, true));
        EXPECT_EQ(error, "Слишком длинный путь для ядра эмуляции: "
                             + QDir::toNativeSeparators(QString::fromUtf8(host.saveDirectoryOverride)
                                                        + QStringLiteral("/128Kbit_cart.brm")));
    });
}

TEST_F(CoreOptions, StandardBiosNamesReadTheImageOrAreHidden)
{
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        ASSERT_TRUE(console.host.load(nullptr));
        ASSERT_TRUE(writeSegaCdBios(biosPath("bios_CD_U.bin"), 'U'));
        // 1000 bytes of filler: the file is present but is no BIOS image, and must be treated like
        // the missing bios_CD_J.bin.
        writeFile(biosPath("bios_CD_E.bin"), 1000);
        ASSERT_TRUE(writeBiosFile(biosPath("32X_G_BIOS.BIN"), seamed32xPart(0)));
        writeFile(biosPath("32X_S_BIOS.BIN"), 1024); // not the genuine image
        ASSERT_TRUE(console.host.applyLoadOptions(nullptr, true));
        // Three outcomes are possible. A genuine image becomes an alias, a missing or wrong one is
        // hidden, and a row with both flags false, as for the bios_LD names, expects neither kind
        // of entry.
        const struct {
            const char* name;
            bool alias;
            bool hidden;
        } cases[] = {
            {"bios_CD_U.bin", true, false},   {"bios_CD_J.bin", false, true},  {"bios_CD_E.bin", false, true},
            {"32X_G_BIOS.BIN", true, false},  {"32X_M_BIOS.BIN", false, true}, {"32X_S_BIOS.BIN", false, true},
            {"bios_LD_J.bin", false, false},  {"bios_LD_U.bin", false, false},
        };
        for (const auto& c : cases) {
            const VirtualFileEntry* entry = findVirtualFile(biosPath(c.name));
            EXPECT_EQ(entry && entry->kind == VirtualFileKind::Alias, c.alias) << c.name;
            EXPECT_EQ(entry && entry->kind == VirtualFileKind::Hidden, c.hidden) << c.name;
            if (c.alias) {
                // The alias points back to the file of the same path, so the core reads the user's
                // own image under the standard name.
                EXPECT_EQ(entry->backingPath, biosPath(c.name)) << c.name;
            }
        }
        // With the image deleted, the same name must turn from alias to hidden, which shows that
        // the files are examined on each call. The entry is looked up again afterwards because a
        // pointer from before the call may no longer be valid.
        QFile::remove(biosPath("bios_CD_U.bin"));
        ASSERT_TRUE(console.host.applyLoadOptions(nullptr, true));
        const VirtualFileEntry* entry = findVirtualFile(biosPath("bios_CD_U.bin"));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->kind, VirtualFileKind::Hidden) << "registered anew on every load";
        // Unloading takes the entries away altogether, so null is expected here and not a hidden
        // entry.
        console.host.unloadGame();
        EXPECT_EQ(findVirtualFile(biosPath("bios_CD_U.bin")), nullptr);
    });
}

TEST_F(CoreOptions, SegaCdRegionNeedsItsBiosAndAnUnknownDiscRegionAnyBios)
{
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        CoreHost& host = console.host;
        ASSERT_TRUE(console.loadGame(toyRom()));
        // A cartridge is loaded and a disc is added to the list by hand. setRegion decides from
        // that list whether a BIOS is needed, and no file called game.chd is created for it.
        CdImage disc;
        disc.imagePath = disc.corePath = QStringLiteral("game.chd");
        host.discs = {disc};
        QString error;
        // The disc's region is not known, so automatic detection would accept any of the three
        // BIOS images. None exists, and the error lists all three: three lines are joined by two
        // newlines, Japan first.
        EXPECT_FALSE(host.setRegion(0, &error));
        EXPECT_EQ(error.count(QLatin1Char('\n')), 2) << "one line per region";
        EXPECT_TRUE(error.startsWith("Для региона «Япония» не найден BIOS: ")) << error.toStdString();

        // One image is enough for automatic detection on a disc of unknown region, whichever
        // region it belongs to.
        ASSERT_TRUE(writeSegaCdBios(biosPath("bios_CD_E.bin"), 'E'));
        EXPECT_TRUE(host.setRegion(0, &error)) << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        EXPECT_EQ(host.coreOptions.value(kRegionKey), "auto");
        EXPECT_TRUE(host.setRegion(3, &error));
        // A region chosen by hand needs exactly its own BIOS, so the European image does not help
        // Japan. The refusal leaves the pal of the previous call in force.
        EXPECT_FALSE(host.setRegion(1, &error));
        EXPECT_EQ(error, "Для региона «Япония» не найден BIOS: " + biosPath("bios_CD_J.bin") + ".");
        EXPECT_EQ(host.coreOptions.value(kRegionKey), "pal");

        // Once the disc's region is known, automatic detection narrows to that region, and the
        // European image that was enough above no longer is.
        host.discs[0].region = 1;
        EXPECT_FALSE(host.setRegion(0, &error)) << "a Japanese disc needs the Japanese BIOS";
        host.discs.clear();
        EXPECT_TRUE(host.setRegion(1, &error)) << "a cartridge needs no BIOS";
    });
}

TEST_F(CoreOptions, RamCartridgeNeedsTheCoreToOfferItsSize)
{
    runOnEmulationThread([&] {
        // The declared values are narrowed before the load reads them, leaving disabled and 4 as
        // the choices.
        ASSERT_EQ(module.control("option_values=vimocorvisio_cd32x_ram_cart:disabled|4"), 1);
        StandInConsole console(dataDir.path());
        ASSERT_TRUE(console.host.load(nullptr));
        QString error;
        // Size 3 passes although the core does not declare it, so only some sizes depend on the
        // declaration. Size 8 below is one that does.
        for (int size : {0, 3, 4}) {
            console.host.cd32xRamCartSize = size;
            EXPECT_TRUE(console.host.setCd32xRamCart(&error)) << size;
        }
        console.host.cd32xRamCartSize = 8;
        EXPECT_FALSE(console.host.setCd32xRamCart(&error));
        EXPECT_EQ(error, "Для ОЗУ программ CD32X требуется обновлённое ядро.");
    });
}

// Makes a deep copy, so the result stays valid after the vector is gone, even when the vector is a
// temporary.
QByteArray bytesOf(const std::vector<uint8_t>& data)
{
    return QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
}

TEST_F(CoreOptions, ChecksumRepairPatchesOnlyTheCopyHandedToTheCore)
{
    using vcstandin::RomLayout;
    vcstandin::RomRecipe recipe;
    // The header then carries a checksum that does not match the content, which is what the repair
    // looks for.
    recipe.validChecksum = false;
    recipe.size = 0x200000;
    const std::vector<uint8_t> wrong = vcstandin::buildToyRom(recipe);
    std::vector<uint8_t> fixed = wrong;
    const uint16_t sum = vcstandin::romChecksum(fixed);
    // The Mega Drive header stores the checksum at 0x18E with the high byte first: a sum of 0x1234
    // puts 0x12 at 0x18E and 0x34 at 0x18F.
    fixed[0x18E] = uint8_t(sum >> 8);
    fixed[0x18F] = uint8_t(sum);
    // If the two sums happened to agree, a repaired and an untouched image would be the same and
    // the cases below would prove nothing.
    ASSERT_NE(wrong[0x18E] << 8 | wrong[0x18F], int(sum));

    // The first three cases differ in how the file stores the ROM and all expect a repair. The
    // last two expect none: one because of the core's answer about checksums, the other because of
    // the file name.
    const struct {
        const char* name;
        RomLayout layout;
        const char* fileName;
        const char* control;
        bool repaired;
    } cases[] = {
        {"plain", RomLayout::Plain, "toy.md", nullptr, true},
        {"byte-swapped", RomLayout::ByteSwapped, "toy.bin", nullptr, true},
        {"interleaved", RomLayout::Interleaved, "toy.smd", nullptr, true},
        {"core keeps its own", RomLayout::Plain, "toy.md", "checksum_answer=1", false},
        {"master system name", RomLayout::Plain, "toy.sms", nullptr, false},
    };
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // Each case begins with a reset, so that checksum_answer=1 from one case does not
            // carry over to the next. The digest is asked for after the reset, not before it, so
            // that the request survives.
            ASSERT_EQ(module.control("reset;content_digest=1"), 2);
            if (c.control) {
                ASSERT_EQ(module.control(c.control), 1);
            }
            console.host.autoFixChecksum = true;
            const std::vector<uint8_t> stored = vcstandin::storeRom(wrong, c.layout);
            ASSERT_TRUE(console.loadGame(stored, QString::fromLatin1(c.fileName)));
            // The checksum is corrected in the plain image first and the result is then stored in
            // the layout of the case. In a byte-swapped file the two checksum bytes therefore
            // trade places.
            const QByteArray expected = bytesOf(c.repaired ? vcstandin::storeRom(fixed, c.layout) : stored);
            // The core reports a SHA-256 of the content it was given, so this compares what really
            // arrived and not what the host believes it sent.
            EXPECT_EQ(module.query("content_sha256"),
                      QCryptographicHash::hash(expected, QCryptographicHash::Sha256).toHex().toStdString());
            // The host's own image must still be the file as stored, even when the core got a
            // repaired copy.
            EXPECT_EQ(console.host.romImage, bytesOf(stored));
            console.host.unloadGame();
        }
        // With the setting off, the copy for the core keeps its wrong checksum as well.
        console.host.autoFixChecksum = false;
        ASSERT_EQ(module.control("content_digest=1"), 1);
        ASSERT_TRUE(console.loadGame(wrong));
        EXPECT_EQ(console.host.coreImage, bytesOf(wrong));
    });
}

TEST_F(CoreOptions, DebugViewIsLimitedToWhatTheGameHas)
{
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        CoreHost& host = console.host;
        ASSERT_TRUE(host.load(nullptr));
        EXPECT_EQ(host.debugCapabilities().layers, 0u) << "no game";
        // Masks are cut down to what the game offers. Without a game that is nothing, so the
        // request leaves 0.
        host.setDebugMasks(0xFF, 0xFF);
        EXPECT_EQ(host.layerMask, 0u);

        ASSERT_TRUE(console.loadGame(toyRom()));
        const DebugCapabilities capabilities = host.debugCapabilities();
        EXPECT_NE(capabilities.layers, 0u);
        // The mask covers bits 24 to 33, ten channels that exist only with CD hardware.
        EXPECT_EQ(capabilities.channels & 0x3FF000000ull, 0u) << "no CD hardware";
        module.clearLog();
        // All bits set asks for everything, so what remains is exactly the set of capabilities.
        host.setDebugMasks(0xFFFFFFFFu, ~0ull);
        EXPECT_EQ(host.layerMask, capabilities.layers);
        EXPECT_EQ(host.channelMask, capabilities.channels);

        // Only one of these four calls may reach the core. Channel 3 stays at 100 throughout, 250
        // being above the limit, and channel 40 is not one the game has, so only channel 4 going
        // to 30 is sent.
        host.setDebugChannelGain(3, 250);
        host.setDebugChannelGain(3, 100);
        host.setDebugChannelGain(40, 10);
        host.setDebugChannelGain(4, 30);
        EXPECT_EQ(host.channelGains[3], 100);
        EXPECT_EQ(host.channelGains[4], 30);
        // The colour has 24 bits: the top byte 0xAB is dropped and 0x123456 is both kept and sent.
        host.setDebugBackdrop(0xAB123456);
        EXPECT_EQ(host.backdropColour, 0x123456u);
        const std::vector<std::string> log = debugViewCalls(module);
        const std::vector<std::string> expected = {"debug_masks", "debug_gain 4 30", "debug_backdrop 0x123456"};
        ASSERT_EQ(log.size(), expected.size()) << "a gain that stays 100 is not sent";
        for (size_t i = 0; i < log.size(); ++i)
            EXPECT_NE(log[i].find(expected[i]), std::string::npos) << log[i];

        // An empty disc entry is enough to make all ten CD channels appear. It is removed again
        // before the unload.
        host.discs = {CdImage {}};
        EXPECT_EQ(host.debugCapabilities().channels & 0x3FF000000ull, 0x3FF000000ull);
        host.discs.clear();
        module.clearLog();
        host.unloadGame();
        // Unloading returns the gain to 100 and sends that to the core first, so the next game
        // does not start with channel 4 still turned down.
        EXPECT_EQ(host.channelGains[4], 100);
        EXPECT_EQ(host.layerMask, 0u);
        // at() throws on an empty log, so a missing call fails the test with an exception and does
        // not read past the end.
        const std::vector<std::string> unload = debugViewCalls(module);
        EXPECT_NE(unload.at(0).find("debug_gain 4 100"), std::string::npos);
    });
    // A second run with a console of its own, started after the first has been destroyed, covers a
    // core that does not report debug capabilities.
    runOnEmulationThread([&] {
        StandInModule variant("vcstandin-no-debug-caps");
        StandInConsole console(dataDir.path(), "vcstandin-no-debug-caps");
        ASSERT_TRUE(console.loadGame(toyRom()));
        EXPECT_EQ(console.host.debugCapabilities().channels, 0u);
        variant.clearLog();
        // With no capabilities known, every bit is cut away, yet the masks are still sent once, as
        // zeros.
        console.host.setDebugMasks(0xFF, 0xFF);
        EXPECT_EQ(console.host.layerMask, 0u);
        const std::vector<std::string> log = variant.logLines();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NE(log[0].find("debug_masks 0x0 0x0"), std::string::npos);
    });
}

} // namespace
