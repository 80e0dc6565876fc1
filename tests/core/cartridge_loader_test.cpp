// Opening cartridge games through CoreHost::loadRom on the stand-in core:
// the size and suffix rules, archives, recognition and the core's abilities,
// patches, what a failing open leaves behind, and the save RAM read at load.
#include "core/cartridge_image.h"
#include "core/core_host.h"
#include "core/virtual_files.h"
#include "media/patch_fixtures.h"
#include "support/bios_images.h"
#include "support/emulation_thread.h"
#include "support/standin_module.h"
#include "testcore/fixture/archive_writer.h"
#include "testcore/fixture/rom_writer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using vcstandin::RomRecipe;
using vcstandin::ToyHeader;

// 128 MiB, the largest accepted size; one byte more is refused.
constexpr qint64 kMaxRom = 134217728;
const QString kUnsupported = QStringLiteral("Неподдерживаемый картридж или неверный размер ROM.");
const QString kBadSize = QStringLiteral("Некорректный размер ROM (ожидается от 512 байт до 128 МиБ).");
const QString kChooseGame = QStringLiteral("Выберите игру внутри архива.");
const QString kNo32x = QStringLiteral("Это ядро ещё не поддерживает 32X.");
const QString kNoSegaCdBios = QStringLiteral(
    "Не найден BIOS Sega CD. Импортируйте BIOS через Настройки → Настройки эмулятора… → BIOS → Sega CD.");
// The first half of a notice: at load the host adds a sentence saying that autosave is off.
const QString kSaveRamRefused =
    QStringLiteral("Память сохранения имеет неверный размер или недоступна; файл не загружен.");

// The bytes are copied into the result, since the vector that holds the image ends with this
// function.
QByteArray toyImage(const RomRecipe& recipe = {})
{
    const std::vector<uint8_t> rom = vcstandin::buildToyRom(recipe);
    return QByteArray(reinterpret_cast<const char*>(rom.data()), qsizetype(rom.size()));
}

// Replaces as many bytes as it inserts, so the size and the later offsets stay the same as long as
// the range lies inside the image. The image is taken by value, which leaves the caller's copy
// unchanged.
QByteArray withBytesAt(QByteArray image, qsizetype offset, const QByteArray& bytes)
{
    image.replace(offset, bytes.size(), bytes);
    return image;
}

QByteArray byteSwapped(QByteArray image)
{
    // The bound leaves the last byte of an odd-sized image where it is instead of reading past the
    // end.
    for (qsizetype i = 0; i + 1 < image.size(); i += 2)
        std::swap(image[i], image[i + 1]);
    return image;
}

// A 512-byte header, then per 16 KiB block the odd bytes and the even bytes.
QByteArray smdInterleaved(const QByteArray& plain)
{
    // Rounds up to whole blocks: 16385 bytes make 2 blocks, and the rest is filled with zeros.
    const qsizetype blocks = (plain.size() + 16383) / 16384;
    QByteArray padded = plain;
    padded.resize(blocks * 16384, '\0');
    QByteArray out(512 + padded.size(), '\0');
    for (qsizetype i = 0; i < padded.size(); ++i) {
        const qsizetype block = i / 16384, at = i % 16384;
        // Odd offsets go to the first 8 KiB of a block and even ones to the second. Byte 0 lands
        // at 512 + 8192 = 8704, byte 1 at 512, byte 2 at 8705, and byte 16384 opens the next
        // block's even half at 25088.
        out[512 + block * 16384 + (at & 1 ? 0 : 8192) + at / 2] = padded[i];
    }
    return out;
}

std::vector<uint8_t> bytesOf(const QByteArray& data)
{
    return std::vector<uint8_t>(data.begin(), data.end());
}

// Sets the length without writing data, so the 128 MiB cases need little time and, where the file
// system supports it, little disk space. The content reads as zeros.
bool writeSparseFile(const QString& path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.resize(size);
}

// The last log line that holds the text, or empty.
std::string lastLogLine(const StandInModule& module, const std::string& text)
{
    // Runs through the whole log and lets a later match replace an earlier one, because a value
    // may be sent to the core more than once and the final one counts.
    std::string found;
    for (const std::string& line : module.logLines()) {
        if (line.find(text) != std::string::npos)
            found = line;
    }
    return found;
}

bool logHas(const StandInModule& module, const std::string& text)
{
    for (const std::string& line : module.logLines()) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

class CartridgeLoader : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // the module or its folders.
        ASSERT_TRUE(module.isOpen());
        ASSERT_TRUE(games.isValid() && dataDir.isValid());
    }

    QString game(const QString& name, const QByteArray& bytes) const
    {
        const QString path = games.filePath(name);
        EXPECT_TRUE(writeBytes(path, bytes)) << path.toStdString();
        return path;
    }

    // The member order is kept by the tests' expectations: an index passed to loadRom refers to
    // it.
    QString archive(const QString& name, const std::vector<vcstandin::ArchiveMember>& members) const
    {
        const QString path = games.filePath(name);
        std::string error;
        EXPECT_TRUE(vcstandin::writeArchive(path.toStdString(), vcstandin::ArchiveFormat::Zip, members, error))
            << error;
        return path;
    }

    // The host is built directly in the caller's variable, without a copy or move. Hosts of one
    // test share the data folder, so BIOS and save files of one are there for the next.
    CoreHost console(const char* variant = "vcstandin") const
    {
        return CoreHost(QString::fromStdString(StandInModule::pathOf(variant)), dataDir.path());
    }

    StandInModule module;
    QTemporaryDir games;
    QTemporaryDir dataDir;
};

// ---- size and suffix ---------------------------------------------------------------

TEST_F(CartridgeLoader, SizeAndSuffixRulesOfPlainFiles)
{
    // The sizes stand on both sides of each limit: 511 and 512 bytes, 128 MiB and one byte more.
    // The suffix is matched without regard to case, and a file of acceptable size is still refused
    // when its suffix is unknown or absent.
    const struct {
        const char* name;
        qint64 size;
        QString error; // empty: the game runs
    } cases[] = {
        {"toy511.md", 511, kBadSize},
        {"toy512.md", 512, {}},
        {"largest.md", kMaxRom, {}},
        {"too-large.md", kMaxRom + 1, kBadSize},
        {"UPPER.MD", 4096, {}},
        {"readme.txt", 4096, kUnsupported},
        {"no-suffix", 4096, kUnsupported},
    };
    runOnEmulationThread([&] {
        CoreHost host(QString::fromStdString(StandInModule::pathOf("vcstandin")), dataDir.path());
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const QString path = games.filePath(QString::fromLatin1(c.name));
            ASSERT_TRUE(writeSparseFile(path, c.size));
            // Filled beforehand, so the comparison with an empty text proves that a successful
            // load clears it.
            QString error = QStringLiteral("stale");
            EXPECT_EQ(host.loadRom(path, &error), c.error.isEmpty());
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(host.gameLoaded, c.error.isEmpty());
            if (host.gameLoaded) {
                EXPECT_EQ(host.romImage.size(), c.size);
            }
            // Closing the game after each row keeps the rows independent: otherwise a refused row
            // would still find the previous game loaded, because an early refusal leaves it
            // running.
            host.unloadGame();
            QFile::remove(path);
        }
        QString error;
        EXPECT_FALSE(host.loadRom(games.filePath(QStringLiteral("missing.md")), &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось открыть игру: "))) << error.toStdString();
        // The text is longer than its fixed start, so a reason follows; the reason itself depends
        // on the platform.
        EXPECT_GT(error.size(), QStringLiteral("Не удалось открыть игру: ").size());
    });
}

TEST_F(CartridgeLoader, PlainGameInfoReachesTheCoreDuringTheLoadOnly)
{
    const QString path = game(QStringLiteral("Road Racer.md"), toyImage());
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        ASSERT_TRUE(host.loadRom(path, &error)) << error.toStdString();
        const QFileInfo info(path);
        EXPECT_EQ(module.query("path"), info.absoluteFilePath().toStdString());
        EXPECT_EQ(module.query("full_path"), info.absoluteFilePath().toStdString());
        EXPECT_EQ(module.query("dir"), info.absolutePath().toStdString());
        EXPECT_EQ(module.query("name"), "Road Racer");
        EXPECT_EQ(module.query("ext"), "md");
        EXPECT_EQ(module.query("file_in_archive"), "0");
        EXPECT_EQ(module.query("archive_path"), "");
        EXPECT_FALSE(host.loadInProgress);
        void* data = nullptr;
        // The extended game info is on offer while the core loads. Asked afterwards, the callback
        // refuses, so a core cannot pick up pointers that are no longer kept for it.
        CurrentCoreHostScope scope(&host);
        EXPECT_FALSE(CoreHost::environmentCallback(VCORE_ENV_GET_GAME_INFO_EXT, &data));

        EXPECT_EQ(host.gamePath, info.absoluteFilePath());
        EXPECT_EQ(host.displayFileName, QStringLiteral("Road Racer.md"));
        EXPECT_EQ(host.gameName, QStringLiteral("Road Racer"));
        // The digest covers the image in memory; for an unpatched game the hex text carries the
        // same value.
        EXPECT_EQ(host.contentDigest, QCryptographicHash::hash(host.romImage, QCryptographicHash::Sha256));
        EXPECT_EQ(host.contentDigestHex, QString::fromLatin1(host.contentDigest.toHex()));
        EXPECT_EQ(host.frameCounter, 0u);
        host.runFrame(true, true);
        EXPECT_FALSE(host.frameImage().isNull());
    });
}

// ---- archives ---------------------------------------------------------------------

TEST_F(CartridgeLoader, ArchiveEntriesAndTheChoiceAmongThem)
{
    const QByteArray first = toyImage();
    // Differs from the first image in six bytes, enough for the checks on romImage to tell which
    // entry was opened.
    const QByteArray second = withBytesAt(first, 0x150, "SECOND");
    // The text file does not count as a game, so one candidate remains and no choice is needed.
    // Its upper-case suffix is accepted and reaches the core in lower case.
    const QString single = archive(QStringLiteral("single.zip"),
                                   {{"readme.txt", {1, 2, 3}}, {"games/Sonic.MD", bytesOf(first)}});
    const QString two = archive(QStringLiteral("two.zip"), {{"a.md", bytesOf(first)}, {"b.gen", bytesOf(second)}});
    const QString none = archive(QStringLiteral("none.zip"), {{"game.md.txt", bytesOf(first)}});
    const QString small = archive(QStringLiteral("small.zip"), {{"game.md", bytesOf(first.left(511))}});
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;

        ASSERT_TRUE(host.loadRom(single, &error)) << error.toStdString();
        EXPECT_EQ(host.displayFileName, QStringLiteral("games/Sonic.MD"));
        EXPECT_EQ(host.gameName, QStringLiteral("Sonic"));
        EXPECT_EQ(host.gamePath, QFileInfo(single).absoluteFilePath());
        EXPECT_EQ(module.query("path"), single.toStdString());
        EXPECT_EQ(module.query("archive_path"), single.toStdString());
        EXPECT_EQ(module.query("archive_file"), "games/Sonic.MD");
        EXPECT_EQ(module.query("file_in_archive"), "1");
        // There is no file on disk that holds just the entry, so the full path stays empty and the
        // archive fields carry the location.
        EXPECT_EQ(module.query("full_path"), "");
        EXPECT_EQ(module.query("name"), "Sonic");
        EXPECT_EQ(module.query("ext"), "md");

        EXPECT_FALSE(host.loadRom(two, &error));
        EXPECT_EQ(error, kChooseGame);
        // An index that fits no entry is handled like no choice at all: the user is asked again
        // and no other entry is opened in its place.
        EXPECT_FALSE(host.loadRom(two, &error, 7));
        EXPECT_EQ(error, kChooseGame);
        // Indices start at 0, so 1 means b.gen.
        ASSERT_TRUE(host.loadRom(two, &error, 1)) << error.toStdString();
        EXPECT_EQ(host.romImage, second);
        // The other way to choose: a description of the entry by name, index and size, with -1 in
        // place of the plain index.
        const ArchiveRomEntry chosen {QStringLiteral("a.md"), 0, first.size()};
        ASSERT_TRUE(host.loadRom(two, &error, -1, chosen)) << error.toStdString();
        EXPECT_EQ(host.romImage, first);
        // The size is off by two bytes, as if the archive had changed since the choice was made.
        // The name still matches, but the load is refused.
        const ArchiveRomEntry stale {QStringLiteral("a.md"), 0, first.size() + 2};
        EXPECT_FALSE(host.loadRom(two, &error, -1, stale));
        EXPECT_FALSE(error.isEmpty());

        // The last suffix decides, so game.md.txt is a text file.
        EXPECT_FALSE(host.loadRom(none, &error));
        EXPECT_EQ(error, QStringLiteral("В архиве нет поддерживаемых файлов ROM."));
        EXPECT_FALSE(host.loadRom(small, &error));
        EXPECT_EQ(error, QStringLiteral("Размер ROM в архиве меньше 512 байт."));
        // The failures came before the save RAM write: the last game still runs.
        EXPECT_TRUE(host.gameLoaded);
        EXPECT_EQ(host.romImage, first);
    });
}

// ---- recognition and the core's abilities ---------------------------------------------

TEST_F(CartridgeLoader, ThirtyTwoXGamesInEveryLayoutReachTheCoreAs32x)
{
    const QByteArray plain32x = withBytesAt(toyImage(), 0x100, "SEGA 32X");
    // The header is found after the byte order or the interleaving is undone, and it outweighs the
    // .sms suffix. The .32x suffix is enough without a header. The last row is the counter-check,
    // an ordinary image that must stay an ordinary game.
    const struct {
        const char* name;
        QByteArray image;
        const char* coreExt;
        bool is32x;
    } cases[] = {
        {"plain.bin", plain32x, "32x", true},
        {"swapped.bin", byteSwapped(plain32x), "32x", true},
        {"interleaved.smd", smdInterleaved(plain32x), "32x", true},
        {"by-suffix.32x", toyImage(), "32x", true},
        {"eight-bit.sms", plain32x, "32x", true},
        {"plain.md", toyImage(), "md", false},
    };
    runOnEmulationThread([&] {
        CoreHost host = console();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            QString error;
            ASSERT_TRUE(host.loadRom(game(QString::fromLatin1(c.name), c.image), &error)) << error.toStdString();
            EXPECT_EQ(module.query("ext"), c.coreExt);
            EXPECT_EQ(host.is32xGame, c.is32x);
        }
    });
}

// The 32X BIOS reaches the core as an alias of the installed file; when that
// file is gone by the time the core reads it, the file's error is the load's.
TEST_F(CartridgeLoader, A32xBiosThatVanishedWhileTheCoreLoadedIsTheLoadError)
{
    RomRecipe recipe;
    recipe.family = vcstandin::Family::Mega32x;
    const QString x32 = game(QStringLiteral("x.32x"), toyImage(recipe));
    runOnEmulationThread([&] {
        CoreHost host = console();
        const QString bios = QDir(host.folderPath(QStringLiteral("bios"))).filePath(QStringLiteral("32X_M_BIOS.BIN"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(bios).absolutePath()));
        // Part 1, the Master SH2, under its canonical name; the first load then proves that the
        // core does use this file.
        ASSERT_TRUE(writeBytes(bios, seamed32xPart(1)));
        QString error;
        ASSERT_TRUE(host.loadRom(x32, &error)) << error.toStdString();
        EXPECT_EQ(module.query("bios_used"), "32X_M_BIOS.BIN");

        ASSERT_GT(module.control("vanish_file=" + bios.toStdString()), 0);
        module.clearLog();
        EXPECT_FALSE(host.loadRom(x32, &error));
        EXPECT_EQ(error, QStringLiteral("Не удалось открыть виртуальный файл %1: No such file or directory").arg(bios));
        EXPECT_FALSE(host.gameLoaded);
        EXPECT_TRUE(coreVfsLastError() == error) << "kept for the caller until the next load";
    });
}

TEST_F(CartridgeLoader, CoreAbilitiesAreCheckedBeforeTheRunningGameIsTouched)
{
    // The 32X game is recognised by its suffix alone; the Firecore game comes once by suffix and
    // once by the text in its header.
    const QString running = game(QStringLiteral("running.md"), toyImage());
    const QString x32 = game(QStringLiteral("x.32x"), toyImage());
    const QString firecore = game(QStringLiteral("f.atf"), toyImage());
    const QString firecoreBin = game(QStringLiteral("f.bin"), withBytesAt(toyImage(), 0x100, "DMC RedKid      "));
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        ASSERT_TRUE(host.loadRom(running, &error));
        const QString runningName = host.gameName;

        // Takes abilities away from the core that is already running a game, so the loads below
        // are refused for what the core lacks and not for what the files contain.
        ASSERT_GT(module.control("features_clear=0x81"), 0);
        EXPECT_FALSE(host.loadRom(x32, &error));
        EXPECT_EQ(error, kNo32x);
        // With the 32X attached in the settings even the ordinary cartridge needs the ability. The
        // setting is taken back afterwards, or the Firecore loads would stop at the 32X message.
        host.setAddOnModes(0, 1);
        EXPECT_FALSE(host.loadRom(running, &error));
        EXPECT_EQ(error, kNo32x);
        host.setAddOnModes(0, 0);
        for (const QString& path : {firecore, firecoreBin}) {
            EXPECT_FALSE(host.loadRom(path, &error));
            EXPECT_EQ(error, QStringLiteral("Для Firecore требуется обновлённое ядро."));
        }
        EXPECT_TRUE(host.gameLoaded);
        EXPECT_EQ(host.gameName, runningName);
        // The core was never told to unload, so the checks came before the running game was given
        // up.
        EXPECT_FALSE(logHas(module, "retro_unload_game"));

        // Gives the abilities back. The same files now load, which shows that the refusals
        // depended on the core.
        ASSERT_GT(module.control("reset"), 0);
        ASSERT_TRUE(host.loadRom(firecoreBin, &error)) << error.toStdString();
        EXPECT_TRUE(host.isFirecoreGame);
        EXPECT_EQ(module.query("ext"), "atf");
        ASSERT_TRUE(host.loadRom(x32, &error)) << error.toStdString();
        EXPECT_EQ(module.query("ext"), "32x");
    });
}

TEST_F(CartridgeLoader, PicoGamesGetTheirProfileInTheCore)
{
    // The header name is compared as a whole padded field: SEGA PICOX begins like a Pico name but
    // is an ordinary game. The .pco suffix gives the profile without such a name.
    const struct {
        const char* name;
        QByteArray image;
        quint32 profile;
    } cases[] = {
        {"named.md", withBytesAt(toyImage(), 0x100, "SEGA PICO       "), 0x80000000u},
        {"suffix.pco", toyImage(), 0x80000000u},
        {"picox.md", withBytesAt(toyImage(), 0x100, "SEGA PICOX      "), 0},
    };
    runOnEmulationThread([&] {
        CoreHost host = console();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // Lines left from the previous row would otherwise satisfy the searches below.
            module.clearLog();
            QString error;
            ASSERT_TRUE(host.loadRom(game(QString::fromLatin1(c.name), c.image), &error)) << error.toStdString();
            EXPECT_EQ(host.picoProfile, c.profile);
            EXPECT_EQ(host.picoRomHash, c.profile ? host.contentDigest : QByteArray());
            char expected[64];
            std::snprintf(expected, sizeof expected, "retro_vimocorvisio_pico_profile 0x%08X", c.profile);
            // The profile is sent for ordinary games as well, as 0, so a core that ran a Pico game
            // before does not keep the old value. Looking at the last line checks the state the
            // core ends up with.
            EXPECT_NE(lastLogLine(module, "retro_vimocorvisio_pico_profile").find(expected), std::string::npos);
            EXPECT_EQ(logHas(module, "pico_profile 0x80000000"), c.profile != 0);
        }
    });
}

TEST_F(CartridgeLoader, PicoGameOnACoreWithoutPicoFailsAfterTheUnload)
{
    const QString running = game(QStringLiteral("running.md"), toyImage());
    const QString pico = game(QStringLiteral("pico.pco"), toyImage());
    StandInModule noPico("vcstandin-no-pico");
    ASSERT_TRUE(noPico.isOpen());
    runOnEmulationThread([&] {
        CoreHost host = console("vcstandin-no-pico");
        QString error;
        ASSERT_TRUE(host.loadRom(running, &error)) << error.toStdString();
        EXPECT_FALSE(host.loadRom(pico, &error));
        EXPECT_EQ(error, QStringLiteral("Для Sega Pico требуется обновлённое ядро."));
        // Unlike the 32X and Firecore checks, this one comes after the unload: the running game is
        // gone and the host ends up empty.
        EXPECT_FALSE(host.gameLoaded);
        EXPECT_TRUE(host.romImage.isEmpty());
        EXPECT_EQ(host.picoProfile, 0u);
    });
}

TEST_F(CartridgeLoader, SegaCdAttachmentNeedsASmallCartridgeAndABios)
{
    RomRecipe recipe;
    // Exactly 8 MiB, the largest cartridge the attached Sega CD accepts. The file named larger has
    // two bytes more.
    recipe.size = 8388608;
    const QByteArray eightMiB = toyImage(recipe);
    const QString fits = game(QStringLiteral("fits.md"), eightMiB);
    const QString larger = game(QStringLiteral("larger.md"), eightMiB + QByteArray(2, '\0'));
    const QString handheld = game(QStringLiteral("handheld.gg"), toyImage());
    const QString x32Handheld = game(QStringLiteral("x.sms"), withBytesAt(toyImage(), 0x100, "SEGA 32X"));
    runOnEmulationThread([&] {
        CoreHost host = console();
        host.setAddOnModes(1, 0);
        QString error;
        // The size is in order, so the load gets as far as the BIOS, which is not installed yet.
        EXPECT_FALSE(host.loadRom(fits, &error));
        EXPECT_EQ(error, kNoSegaCdBios);
        // The BIOS is missing here too, but the size is what gets reported, so it is checked
        // first.
        EXPECT_FALSE(host.loadRom(larger, &error));
        EXPECT_EQ(error, QStringLiteral(
                             "Подключение Sega CD для этого картриджа не поддерживается: размер ROM больше 8 МиБ."));
        // The Sega CD setting does not apply to the .gg and .sms games: they load without a BIOS,
        // even the one with a 32X header.
        EXPECT_TRUE(host.loadRom(handheld, &error)) << error.toStdString();
        EXPECT_TRUE(host.loadRom(x32Handheld, &error)) << error.toStdString();

        const QString bios = QDir(host.folderPath(QStringLiteral("bios"))).filePath(QStringLiteral("bios_CD_U.bin"));
        ASSERT_TRUE(writeSegaCdBios(bios, 'U'));
        EXPECT_TRUE(host.loadRom(fits, &error)) << error.toStdString();
        EXPECT_EQ(host.coreOptions.value("genesis_plus_gx_add_on"), "sega/mega cd");
    });
}

// With the Sega CD attached in the settings, a power cycle checks the
// cartridge as a load would, before anything changes.
TEST_F(CartridgeLoader, APowerCycleWithTheSegaCdAttachedRefusesALargeCartridge)
{
    // 9 MiB, which is above the Sega CD limit but fine for a cartridge alone.
    RomRecipe recipe;
    recipe.size = 9 * 1048576;
    const QString larger = game(QStringLiteral("larger.md"), toyImage(recipe));
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        // Loaded before the add-on is switched on, since a load afterwards would be refused. The
        // setting then waits for the next power cycle that applies it.
        ASSERT_TRUE(host.loadRom(larger, &error)) << error.toStdString();
        host.setAddOnModes(1, 0);
        host.runFrame(true, true);
        EXPECT_FALSE(host.powerCycle(&error, true));
        EXPECT_EQ(error, QStringLiteral(
                             "Подключение Sega CD для этого картриджа не поддерживается: размер ROM больше 8 МиБ."));
        EXPECT_TRUE(host.gameLoaded);
        EXPECT_EQ(host.frameCounter, 1u) << "the game ran on";
        // Without the settings the add-on stays as the core runs it.
        EXPECT_TRUE(host.powerCycle(&error, false)) << error.toStdString();
    });
}

// ---- patches ----------------------------------------------------------------------

TEST_F(CartridgeLoader, PatchedGameCarriesTheDigestInItsName)
{
    const QByteArray original = toyImage();
    const QByteArray patched = withBytesAt(original, 0x300, "PATCHED");
    const QString path = game(QStringLiteral("game.md"), original);
    // The patch is found by its base name beside the game, so its path is not needed here.
    game(QStringLiteral("game.ips"), IpsBuilder().record(0x300, "PATCHED").end());
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        ASSERT_TRUE(host.loadRom(path, &error)) << error.toStdString();
        EXPECT_EQ(host.romImage, original) << "patches are off by default";

        host.autoApplyPatches = true;
        ASSERT_GT(module.control("content_digest=1"), 0);
        ASSERT_TRUE(host.loadRom(path, &error)) << error.toStdString();
        const QByteArray digest = QCryptographicHash::hash(patched, QCryptographicHash::Sha256);
        EXPECT_EQ(host.romImage, patched);
        EXPECT_EQ(host.appliedPatches, QStringList {QStringLiteral("game.ips")});
        EXPECT_EQ(host.contentDigest, digest);
        // For a patched image the hex text stays empty, while the binary digest describes the
        // patched content.
        EXPECT_TRUE(host.contentDigestHex.isEmpty());
        // The first 12 hex digits of the patched image's digest go into the name, so another patch
        // result gets another name and none is confused with the unpatched game.
        EXPECT_EQ(host.gameName, QStringLiteral("game [p-%1]").arg(QString::fromLatin1(digest.toHex().left(12))));
        EXPECT_TRUE(QRegularExpression(QStringLiteral(R"( \[p-[0-9a-f]{12}\]$)")).match(host.gameName).hasMatch());
        EXPECT_EQ(module.query("content_sha256"), digest.toHex().toStdString());

        // The last argument switches patches off for this one load although autoApplyPatches is
        // still set. Name, patch list and hex digest go back to those of the plain file.
        ASSERT_TRUE(host.loadRom(path, &error, -1, std::nullopt, false)) << error.toStdString();
        EXPECT_EQ(host.gameName, QStringLiteral("game"));
        EXPECT_TRUE(host.appliedPatches.isEmpty());
        EXPECT_EQ(host.contentDigestHex, QString::fromLatin1(
                                             QCryptographicHash::hash(original, QCryptographicHash::Sha256).toHex()));
    });
}

TEST_F(CartridgeLoader, PatchesAreCheckedAgainstTheSizeRulesAndTheirChain)
{
    const QString truncated = game(QStringLiteral("short.md"), toyImage());
    // The patch cuts a valid game to 256 bytes. The size is checked again after patching, and the
    // message is the one for unsupported cartridges, not the one for a plain file of the wrong
    // size.
    game(QStringLiteral("short.ips"), IpsBuilder().endWithSize(256));
    const QString gap = game(QStringLiteral("gap.md"), toyImage());
    // Step 2 without step 1. The patch itself changes nothing, but a gap in the numbering fails
    // the load instead of starting in the middle of the chain.
    game(QStringLiteral("gap.2.ips"), IpsBuilder().end());
    runOnEmulationThread([&] {
        CoreHost host = console();
        host.autoApplyPatches = true;
        QString error;
        EXPECT_FALSE(host.loadRom(truncated, &error));
        EXPECT_EQ(error, kUnsupported);
        EXPECT_FALSE(host.loadRom(gap, &error));
        EXPECT_EQ(error, QStringLiteral("The ROM patch chain is missing step 1."));
    });
}

// ---- what a failing open leaves behind -------------------------------------------------

TEST_F(CartridgeLoader, EarlyFailuresLeaveTheRunningGameProducingFrames)
{
    const QString running = game(QStringLiteral("running.md"), toyImage());
    const QString tiny = game(QStringLiteral("tiny.md"), QByteArray(511, '\0'));
    const QString text = game(QStringLiteral("notes.txt"), toyImage());
    const QString two =
        archive(QStringLiteral("two.zip"), {{"a.md", bytesOf(toyImage())}, {"b.md", bytesOf(toyImage())}});
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        ASSERT_TRUE(host.loadRom(running, &error));
        host.runFrame(true, true);
        const QString name = host.gameName;
        // None of these exist on disk. They cover a missing cartridge and two suffixes that are
        // not cartridge files.
        const QString others[] = {games.filePath(QStringLiteral("missing.md")),
                                  games.filePath(QStringLiteral("disc.cue")),
                                  games.filePath(QStringLiteral("laser.MMI"))};
        for (const QString& path : {tiny, text, two, others[0], others[1], others[2]}) {
            SCOPED_TRACE(path.toStdString());
            module.clearLog();
            EXPECT_FALSE(host.loadRom(path, &error));
            EXPECT_FALSE(error.isEmpty());
            EXPECT_FALSE(logHas(module, "retro_unload_game"));
            EXPECT_TRUE(host.gameLoaded);
            EXPECT_EQ(host.gameName, name);
            const quint64 frames = host.frameCounter;
            const uint64_t runs = module.counter("retro_run");
            host.runFrame(true, true);
            EXPECT_EQ(host.frameCounter, frames + 1);
            EXPECT_EQ(module.counter("retro_run"), runs + 1);
            EXPECT_FALSE(host.frameImage().isNull());
        }
    });
}

// A refusing core leaves no trace of the game: no image, no texts, no BIOS
// aliases, no Pico profile.
TEST_F(CartridgeLoader, LateFailuresUnloadEverything)
{
    const QString running = game(QStringLiteral("running.md"), toyImage());
    const QString pico = game(QStringLiteral("next.pco"), toyImage());
    // In the first row the core refuses the game; in the second it accepts it but returns video
    // and sound parameters the host cannot use. Both happen after the old game was unloaded.
    const struct {
        const char* control;
        QString error;
    } cases[] = {
        {"refuse_load=1", QStringLiteral("Genesis Plus GX не смог загрузить ROM.")},
        {"av_invalid=fps0", QStringLiteral("Ядро вернуло некорректные параметры видео/звука.")},
    };
    runOnEmulationThread([&] {
        CoreHost host = console();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.control);
            QString error;
            // Opened again for each row, so there is a game to lose and the fields checked below
            // are known to have been filled.
            ASSERT_TRUE(host.loadRom(running, &error)) << error.toStdString();
            const QString biosFolder = host.folderPath(QStringLiteral("bios"));
            ASSERT_GT(module.control(c.control), 0);
            module.clearLog();
            EXPECT_FALSE(host.loadRom(pico, &error));
            EXPECT_EQ(error, c.error);
            EXPECT_FALSE(host.gameLoaded);
            EXPECT_FALSE(host.loadInProgress);
            EXPECT_TRUE(host.romImage.isEmpty());
            EXPECT_TRUE(host.coreImage.isEmpty());
            EXPECT_TRUE(host.gamePathUtf8.isEmpty());
            EXPECT_TRUE(host.gameName.isEmpty());
            // The pointers lead into strings and images that are released with the game, so they
            // must not survive it.
            EXPECT_EQ(host.gameInfoExt.data, nullptr);
            EXPECT_EQ(host.gameInfoExt.ext, nullptr);
            EXPECT_EQ(host.picoProfile, 0u);
            // The Pico game had set its profile in the core; the last message has to take it back.
            EXPECT_NE(lastLogLine(module, "retro_vimocorvisio_pico_profile").find("0x00000000"), std::string::npos);
            EXPECT_EQ(findVirtualFile(QDir(biosFolder).filePath(QStringLiteral("32X_M_BIOS.BIN"))), nullptr);
            // Clears the fault for the next row. After the last row it lets the same Pico game
            // load, which shows that a host can be used again after a late failure.
            ASSERT_GT(module.control("reset"), 0);
        }
        QString error;
        EXPECT_TRUE(host.loadRom(pico, &error)) << error.toStdString();
    });
}

// ---- save RAM at load -----------------------------------------------------------------

TEST_F(CartridgeLoader, SaveRamAndRtcFilesAtLoad)
{
    RomRecipe recipe;
    recipe.header.flags = ToyHeader::kSaveRam | ToyHeader::kRtc;
    const QString path = game(QStringLiteral("saver.md"), toyImage(recipe));
    // A null array means that no file is written, while QByteArray("") is empty but not null and
    // writes a file of zero bytes. Save RAM may be shorter than the memory but neither longer nor
    // empty; the RTC file has to hold exactly 16 bytes.
    const struct {
        const char* label;
        QByteArray srm; // null: no file
        QByteArray rtc;
        bool autosave;
    } cases[] = {
        {"no files", {}, {}, true},
        {"short save RAM", QByteArray(100, '\x5A'), {}, true},
        {"full save RAM and RTC", QByteArray(8192, '\x21'), QByteArray(16, '\x07'), true},
        {"save RAM too long", QByteArray(8193, '\x21'), {}, false},
        {"empty save RAM", QByteArray(""), {}, false},
        {"short RTC", {}, QByteArray(15, '\x07'), false},
    };
    runOnEmulationThread([&] {
        CoreHost host = console();
        QStringList notes;
        // Collects what the user would be told, since a refused save file does not make the load
        // fail and would be invisible in the return value.
        host.notificationHandler = [&notes](const QString& text) { notes.append(text); };
        QString error;
        ASSERT_TRUE(host.loadRom(path, &error)) << error.toStdString();
        const QString saves = host.folderPath(QStringLiteral("saves"));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.label);
            // The running game writes its save RAM as it closes; each case's
            // files are laid out after that.
            host.unloadGame();
            QFile::remove(saves + "/saver.srm");
            QFile::remove(saves + "/saver.rtc");
            if (!c.srm.isNull()) {
                ASSERT_TRUE(writeBytes(saves + "/saver.srm", c.srm));
            }
            if (!c.rtc.isNull()) {
                ASSERT_TRUE(writeBytes(saves + "/saver.rtc", c.rtc));
            }
            notes.clear();
            ASSERT_TRUE(host.loadRom(path, &error)) << error.toStdString();
            // One flag covers both files: the row with a short RTC file has no save RAM file at
            // all, yet autosave is switched off there too.
            EXPECT_EQ(host.saveRamAutosave, c.autosave);
            ASSERT_EQ(host.saveRamSize, 8192u);
            ASSERT_EQ(host.rtcSize, 16u);
            if (!c.autosave) {
                EXPECT_EQ(notes, QStringList {kSaveRamRefused
                                              + QStringLiteral(" Автозапись отключена, чтобы не затереть существующий файл.")});
                // Nothing was read into the memory in these rows, so there is no content to
                // compare.
                continue;
            }
            EXPECT_TRUE(notes.isEmpty());
            // Calls into the core need a current host, as the core's callbacks carry no host of
            // their own.
            CurrentCoreHostScope scope(&host);
            const auto* sram = static_cast<const char*>(host.coreApi.getMemoryData(VCORE_MEMORY_SAVE_RAM));
            const auto* rtc = static_cast<const char*>(host.coreApi.getMemoryData(VCORE_MEMORY_RTC));
            if (!c.srm.isNull()) {
                EXPECT_EQ(QByteArray(sram, c.srm.size()), c.srm);
                // The part the file does not cover is filled with FF: after 100 bytes from the
                // file, 8092 such bytes follow. For the full file the remaining length is 0 and
                // the comparison holds trivially.
                EXPECT_EQ(QByteArray(sram + c.srm.size(), 8192 - c.srm.size()),
                          QByteArray(8192 - c.srm.size(), '\xFF'));
            }
            if (!c.rtc.isNull()) {
                EXPECT_EQ(QByteArray(rtc, 16), c.rtc);
            }
        }
    });
}

TEST_F(CartridgeLoader, IrataFlashSaveMustMatchTheMemory)
{
    RomRecipe recipe;
    recipe.family = vcstandin::Family::MasterSystem;
    recipe.header.flags = ToyHeader::kIrataFlash;
    const QString path = game(QStringLiteral("flash.sms"), toyImage(recipe));
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        ASSERT_TRUE(host.loadRom(path, &error)) << error.toStdString();
        ASSERT_EQ(host.saveRamSize, 32768u);
        const QString srm = host.folderPath(QStringLiteral("saves")) + "/flash.srm";
        // 1000 bytes would be accepted as a short save for ordinary save RAM. For this flash
        // memory of 32768 bytes the size has to match exactly, so the file is refused while the
        // game still loads.
        ASSERT_TRUE(writeBytes(srm, QByteArray(1000, '\x01')));
        EXPECT_TRUE(host.loadRom(path, &error));
        EXPECT_FALSE(host.saveRamAutosave);
        ASSERT_TRUE(writeBytes(srm, QByteArray(32768, '\x01')));
        EXPECT_TRUE(host.loadRom(path, &error));
        // The refusal lasts for one load; a file of the right size switches autosave on again.
        EXPECT_TRUE(host.saveRamAutosave);
    });
}

} // namespace
