// The environment commands answered by a console, called the way the core
// calls them: through the plain callback with the console current.
#include "core/core_host.h"
#include "core/virtual_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Sends environment commands through the host's static callback and checks the reply together with
// what was written to the caller's data or kept in the host's fields. The callback has no host
// argument, so a CurrentCoreHostScope names the console it acts for. Member order matters: the
// folder is made first, then the host that uses its path, then the scope that points at the host,
// and they are destroyed in reverse. The tests prepare state by setting host fields directly and
// load no game. A refused command is expected to leave the earlier state in place.
class Environment : public ::testing::Test {
protected:
    bool send(unsigned command, void* data) { return CoreHost::environmentCallback(command, data); }

    QTemporaryDir dataDir;
    CoreHost host {QStringLiteral("absent_libretro.so"), dataDir.path()};
    CurrentCoreHostScope current {&host};
};

TEST_F(Environment, WithoutACurrentConsoleEveryCommandIsRefused)
{
    // This inner scope takes the fixture's console out of force for the rest of the test.
    CurrentCoreHostScope none(nullptr);
    bool dupe = false;
    EXPECT_FALSE(send(VCORE_ENV_GET_CAN_DUPE, &dupe));
    EXPECT_FALSE(send(VCORE_ENV_SET_SUPPORT_NO_GAME, nullptr));
    // A refused command must not write to its output, so the variable keeps its starting value.
    EXPECT_FALSE(dupe);
}

TEST_F(Environment, PlainAnswersAndUnlistedCommands)
{
    bool dupe = false;
    EXPECT_TRUE(send(VCORE_ENV_GET_CAN_DUPE, &dupe));
    EXPECT_TRUE(dupe);
    // Both start at 99, so the zeros checked below can come only from the callback.
    unsigned language = 99, optionsVersion = 99;
    EXPECT_TRUE(send(VCORE_ENV_GET_LANGUAGE, &language));
    EXPECT_TRUE(send(VCORE_ENV_GET_CORE_OPTIONS_VERSION, &optionsVersion));
    EXPECT_EQ(language, 0u);
    EXPECT_EQ(optionsVersion, 0u);
    // These commands are acknowledged without looking at their data, which is why a null pointer
    // is accepted.
    for (unsigned command : {VCORE_ENV_SET_PERFORMANCE_LEVEL, VCORE_ENV_SET_INPUT_DESCRIPTORS,
                             VCORE_ENV_SET_SUPPORT_NO_GAME, VCORE_ENV_SET_CONTROLLER_INFO,
                             VCORE_ENV_SET_SERIALIZATION_QUIRKS, VCORE_ENV_GET_INPUT_BITMASKS}) {
        EXPECT_TRUE(send(command, nullptr)) << command;
    }
    for (unsigned command : {0u, 1u, 27u, 40u, 65u, 67u, 0x10000u | 99u}) {
        // The numbers get a valid address to write to, so their refusal cannot be blamed on a null
        // pointer.
        int scratch = 0;
        EXPECT_FALSE(send(command, &scratch)) << command;
    }
}

TEST_F(Environment, FoldersAreAnsweredWithTheOverrideFirst)
{
    const char* folder = nullptr;
    EXPECT_TRUE(send(VCORE_ENV_GET_SYSTEM_DIRECTORY, &folder));
    // An unset folder is answered with an empty string, not with null, so a core may read the
    // result without checking it.
    ASSERT_NE(folder, nullptr);
    EXPECT_STREQ(folder, "");
    host.systemDirectory = "/data/bios";
    host.saveDirectory = "/data/saves";
    EXPECT_TRUE(send(VCORE_ENV_GET_SYSTEM_DIRECTORY, &folder));
    EXPECT_STREQ(folder, "/data/bios");
    EXPECT_TRUE(send(VCORE_ENV_GET_SAVE_DIRECTORY, &folder));
    EXPECT_STREQ(folder, "/data/saves");
    // The override is returned as it stands. It is a complete path and is not appended to
    // saveDirectory.
    host.saveDirectoryOverride = "/data/saves/Disc Game";
    EXPECT_TRUE(send(VCORE_ENV_GET_SAVE_DIRECTORY, &folder));
    EXPECT_STREQ(folder, "/data/saves/Disc Game");
}

TEST_F(Environment, MessagesReachTheHandlerUnlessPresentationIsMuted)
{
    QStringList shown;
    host.notificationHandler = [&](const QString& text) { shown << text; };
    retro_message message {"Сохранено", 60};
    EXPECT_TRUE(send(VCORE_ENV_SET_MESSAGE, &message));
    // Muting drops the text but still answers true, so the core cannot tell that nothing was
    // shown.
    host.presentationMuted = true;
    EXPECT_TRUE(send(VCORE_ENV_SET_MESSAGE, &message));
    host.presentationMuted = false;
    // A record without text and a missing record are both accepted and ignored. Of the four
    // messages sent, one reaches the handler.
    retro_message empty {nullptr, 60};
    EXPECT_TRUE(send(VCORE_ENV_SET_MESSAGE, &empty));
    EXPECT_TRUE(send(VCORE_ENV_SET_MESSAGE, nullptr));
    EXPECT_EQ(shown, QStringList {QStringLiteral("Сохранено")});
}

TEST_F(Environment, PixelFormatsAboveTwoAreRefusedAndTheLastAcceptedStays)
{
    EXPECT_EQ(host.pixelFormat, 0u);
    // The rows depend on their order, because each starts with the format the previous one left.
    // Format 3 is refused while 1 is in force and leaves 1; -1 is refused after 2 and leaves 2.
    const struct {
        int format;
        bool accepted;
        unsigned inForce;
    } cases[] = {{1, true, 1}, {3, false, 1}, {2, true, 2}, {-1, false, 2}, {0, true, 0}};
    for (const auto& c : cases) {
        int format = c.format;
        EXPECT_EQ(send(VCORE_ENV_SET_PIXEL_FORMAT, &format), c.accepted) << c.format;
        EXPECT_EQ(host.pixelFormat, c.inForce) << c.format;
    }
    EXPECT_FALSE(send(VCORE_ENV_SET_PIXEL_FORMAT, nullptr));
}

TEST_F(Environment, DeclaredOptionsStartWithTheRequestedValueWhenAllowed)
{
    // One request can be met and one cannot: "pal" is in the list declared below, but "off" is not
    // among enabled and disabled. The second option therefore starts with its first listed value.
    host.requestedOptions.insert("genesis_plus_gx_region_detect", "pal");
    host.requestedOptions.insert("genesis_plus_gx_ym2413", "off");
    // The list begins after the semicolon, and blanks are trimmed at its two ends but not around
    // the bars. "a | b" therefore gives "a " and " b". An entry without a list is skipped, and the
    // null key ends the array.
    const retro_variable declarations[] = {
        {"genesis_plus_gx_region_detect", "System region;  auto|ntsc-j|ntsc-u|pal \t"},
        {"genesis_plus_gx_ym2413", "Master System FM; enabled|disabled"},
        {"genesis_plus_gx_spaced", "Spaced items; a | b"},
        {"genesis_plus_gx_no_list", "A description without a list"},
        {nullptr, nullptr},
        {"after_the_end", "Never read; x|y"},
    };
    EXPECT_TRUE(send(VCORE_ENV_SET_VARIABLES, const_cast<retro_variable*>(declarations)));
    EXPECT_EQ(host.declaredOptions.value("genesis_plus_gx_region_detect"),
              (QList<QByteArray> {"auto", "ntsc-j", "ntsc-u", "pal"}));
    EXPECT_EQ(host.coreOptions.value("genesis_plus_gx_region_detect"), "pal");
    EXPECT_EQ(host.coreOptions.value("genesis_plus_gx_ym2413"), "enabled");
    // The request that could not be met is kept unchanged next to the value actually in force.
    EXPECT_EQ(host.requestedOptions.value("genesis_plus_gx_ym2413"), "off");
    EXPECT_EQ(host.declaredOptions.value("genesis_plus_gx_spaced"), (QList<QByteArray> {"a ", " b"}));
    EXPECT_FALSE(host.declaredOptions.contains("genesis_plus_gx_no_list"));
    EXPECT_FALSE(host.declaredOptions.contains("after_the_end"));
    // A declaration sets starting values without raising the update flag, even though coreOptions
    // has changed.
    EXPECT_FALSE(host.optionsUpdated);

    // Declaring an option again replaces its list. "pal" is no longer offered, so the value falls
    // back to "auto" while the request stays stored.
    const retro_variable again[] = {{"genesis_plus_gx_region_detect", "Region; auto|ntsc-u"}, {nullptr, nullptr}};
    EXPECT_TRUE(send(VCORE_ENV_SET_VARIABLES, const_cast<retro_variable*>(again)));
    EXPECT_EQ(host.declaredOptions.value("genesis_plus_gx_region_detect"), (QList<QByteArray> {"auto", "ntsc-u"}));
    EXPECT_EQ(host.coreOptions.value("genesis_plus_gx_region_detect"), "auto");
    EXPECT_EQ(host.requestedOptions.value("genesis_plus_gx_region_detect"), "pal");
}

TEST_F(Environment, VariablesAndTheirUpdateFlag)
{
    // The value starts out non-null to show that a failed lookup clears it instead of leaving an
    // old pointer for the core to read.
    retro_variable unknown {"never_declared", "stale"};
    EXPECT_FALSE(send(VCORE_ENV_GET_VARIABLE, &unknown));
    EXPECT_EQ(unknown.value, nullptr);
    // An option that exists with an empty value must differ from an unknown one: the reply is true
    // and the pointer leads to an empty string.
    host.coreOptions.insert("empty_value", "");
    host.coreOptions.insert("genesis_plus_gx_audio_filter", "low-pass");
    retro_variable empty {"empty_value", nullptr};
    EXPECT_TRUE(send(VCORE_ENV_GET_VARIABLE, &empty));
    ASSERT_NE(empty.value, nullptr);
    EXPECT_STREQ(empty.value, "");
    retro_variable filter {"genesis_plus_gx_audio_filter", nullptr};
    EXPECT_TRUE(send(VCORE_ENV_GET_VARIABLE, &filter));
    EXPECT_STREQ(filter.value, "low-pass");
    EXPECT_FALSE(send(VCORE_ENV_GET_VARIABLE, nullptr));

    host.optionsUpdated = true;
    bool updated = false;
    EXPECT_TRUE(send(VCORE_ENV_GET_VARIABLE_UPDATE, &updated));
    EXPECT_TRUE(updated);
    // Reading the flag clears it. The command itself succeeds both times, so the core must look at
    // the written value and not at the reply.
    EXPECT_TRUE(send(VCORE_ENV_GET_VARIABLE_UPDATE, &updated));
    EXPECT_FALSE(updated);
}

TEST_F(Environment, AvInfoAndGeometryOutsideTheLimitsAreRefused)
{
    const retro_system_av_info valid {{320, 224, 1280, 576, 4.0f / 3.0f}, {60.0, 44100.0}};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        retro_system_av_info info;
        bool valid;         // as a whole record
        bool validGeometry; // as a geometry alone
    };
    // Copies the valid record and lets the caller change it. Each case below alters a single
    // field, so a failure points to one limit.
    auto with = [&](auto change) {
        retro_system_av_info info = valid;
        change(info);
        return info;
    };
    // The pairs show where the limits lie: 4096, 10, 240 and 192000 are accepted, and the values
    // just above are refused. Timing faults leave the geometry command valid because it carries no
    // timing. NaN needs its own case, since it compares false with both ends of a range and slips
    // past a plain "below or above" check. The maximum size has no such limit.
    const Case cases[] = {
        {"valid", valid, true, true},
        {"width 0", with([](auto& i) { i.geometry.base_width = 0; }), false, false},
        {"width 4096", with([](auto& i) { i.geometry.base_width = 4096; }), true, true},
        {"width 4097", with([](auto& i) { i.geometry.base_width = 4097; }), false, false},
        {"height 0", with([](auto& i) { i.geometry.base_height = 0; }), false, false},
        {"height 4097", with([](auto& i) { i.geometry.base_height = 4097; }), false, false},
        {"aspect 0", with([](auto& i) { i.geometry.aspect_ratio = 0; }), true, true},
        {"aspect 10", with([](auto& i) { i.geometry.aspect_ratio = 10; }), true, true},
        {"aspect 10.5", with([](auto& i) { i.geometry.aspect_ratio = 10.5f; }), false, false},
        {"aspect -1", with([](auto& i) { i.geometry.aspect_ratio = -1; }), false, false},
        {"aspect nan", with([&](auto& i) { i.geometry.aspect_ratio = nan; }), false, false},
        {"aspect inf", with([&](auto& i) { i.geometry.aspect_ratio = inf; }), false, false},
        {"huge max size", with([](auto& i) { i.geometry.max_width = 100000; }), true, true},
        {"fps 0.5", with([](auto& i) { i.timing.fps = 0.5; }), false, true},
        {"fps 240", with([](auto& i) { i.timing.fps = 240; }), true, true},
        {"fps 241", with([](auto& i) { i.timing.fps = 241; }), false, true},
        {"fps nan", with([](auto& i) { i.timing.fps = std::nan(""); }), false, true},
        {"rate 7999", with([](auto& i) { i.timing.sample_rate = 7999; }), false, true},
        {"rate 192000", with([](auto& i) { i.timing.sample_rate = 192000; }), true, true},
        {"rate 192001", with([](auto& i) { i.timing.sample_rate = 192001; }), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These values differ from the valid record, with width 256 against 320 and rate 50
        // against 60, so a kept record can be told from a replaced one.
        const retro_system_av_info before {{256, 192, 256, 192, 1.25f}, {50.0, 48000.0}};
        host.avInfo = before;
        retro_system_av_info info = c.info;
        EXPECT_EQ(send(VCORE_ENV_SET_SYSTEM_AV_INFO, &info), c.valid);
        EXPECT_EQ(host.avInfo.timing.fps, c.valid ? c.info.timing.fps : 50.0);
        EXPECT_EQ(host.avInfo.geometry.base_width, c.valid ? c.info.geometry.base_width : 256u);

        // The first command may have replaced the record, so it is reset before the geometry
        // command is judged on its own.
        host.avInfo = before;
        retro_game_geometry geometry = c.info.geometry;
        EXPECT_EQ(send(VCORE_ENV_SET_GEOMETRY, &geometry), c.validGeometry);
        EXPECT_EQ(host.avInfo.geometry.base_width, c.validGeometry ? geometry.base_width : 256u);
        // An accepted geometry replaces the maximum size too, not just the base size.
        EXPECT_EQ(host.avInfo.geometry.max_width, c.validGeometry ? geometry.max_width : 256u);
        EXPECT_EQ(host.avInfo.timing.fps, 50.0) << "timing kept";
        EXPECT_EQ(host.avInfo.timing.sample_rate, 48000.0);
    }
    EXPECT_FALSE(send(VCORE_ENV_SET_SYSTEM_AV_INFO, nullptr));
    EXPECT_FALSE(send(VCORE_ENV_SET_GEOMETRY, nullptr));
}

TEST_F(Environment, GameInfoIsHandedOutOnlyWhileLoading)
{
    const retro_game_info_ext* ext = nullptr;
    EXPECT_FALSE(send(VCORE_ENV_GET_GAME_INFO_EXT, &ext));
    EXPECT_EQ(ext, nullptr);
    // The flag alone opens the command; no game has to be loaded for the answer.
    host.loadInProgress = true;
    EXPECT_FALSE(send(VCORE_ENV_GET_GAME_INFO_EXT, nullptr));
    EXPECT_TRUE(send(VCORE_ENV_GET_GAME_INFO_EXT, &ext));
    // The core receives the address of the host's own record, not a copy.
    EXPECT_EQ(ext, &host.gameInfoExt);
}

TEST_F(Environment, DiskControlRecordIsCopiedAndToleratedMissing)
{
    retro_disk_control_callback record {};
    // A lambda without captures converts to the plain function pointer that the record holds.
    record.get_num_images = [] { return 3u; };
    EXPECT_TRUE(send(VCORE_ENV_SET_DISK_CONTROL_INTERFACE, &record));
    ASSERT_NE(host.diskControl.get_num_images, nullptr);
    EXPECT_EQ(host.diskControl.get_num_images(), 3u);
    // A null record is answered with true and does not erase the callbacks stored earlier.
    EXPECT_TRUE(send(VCORE_ENV_SET_DISK_CONTROL_INTERFACE, nullptr));
    EXPECT_NE(host.diskControl.get_num_images, nullptr);
}

TEST_F(Environment, MemoryMapsKeepEightDescriptorsWithoutAddressSpaces)
{
    // Nine descriptors are one more than the host can hold, so the same array serves the accepted
    // and the refused map.
    retro_memory_descriptor descriptors[9] {};
    for (int i = 0; i < 9; ++i) {
        descriptors[i].start = size_t(0x1000 * i);
        // The name is set on purpose, so that the null found in the stored copy shows it was
        // dropped.
        descriptors[i].addrspace = "space";
    }
    retro_memory_map eight {descriptors, 8};
    EXPECT_TRUE(send(VCORE_ENV_SET_MEMORY_MAPS, &eight));
    EXPECT_EQ(host.memoryDescriptorCount, 8);
    EXPECT_EQ(host.memoryDescriptors[7].start, size_t(0x7000));
    EXPECT_EQ(host.memoryDescriptors[7].addrspace, nullptr);

    // Refused are a map that is too long, a map that promises two descriptors without an array,
    // and a missing map. None of them disturbs the eight already stored.
    retro_memory_map nine {descriptors, 9};
    retro_memory_map missing {nullptr, 2};
    retro_memory_map none {nullptr, 0};
    EXPECT_FALSE(send(VCORE_ENV_SET_MEMORY_MAPS, &nine));
    EXPECT_FALSE(send(VCORE_ENV_SET_MEMORY_MAPS, &missing));
    EXPECT_FALSE(send(VCORE_ENV_SET_MEMORY_MAPS, nullptr));
    EXPECT_EQ(host.memoryDescriptorCount, 8);
    // An empty map is valid even with a null array, and it clears the stored descriptors.
    EXPECT_TRUE(send(VCORE_ENV_SET_MEMORY_MAPS, &none));
    EXPECT_EQ(host.memoryDescriptorCount, 0);
}

TEST_F(Environment, AudioVideoEnableFollowsTheRenderFlags)
{
    // The start value is not a possible answer, so the callback must have written the flags.
    int enable = -1;
    EXPECT_TRUE(send(VCORE_ENV_GET_AUDIO_VIDEO_ENABLE, &enable));
    EXPECT_EQ(enable, VCORE_AV_ENABLE_VIDEO | VCORE_AV_ENABLE_AUDIO);
    host.renderVideo = false;
    EXPECT_TRUE(send(VCORE_ENV_GET_AUDIO_VIDEO_ENABLE, &enable));
    EXPECT_EQ(enable, VCORE_AV_ENABLE_AUDIO);
    // Video is still off from the step before, so switching audio off as well leaves no bit set.
    host.renderAudio = false;
    EXPECT_TRUE(send(VCORE_ENV_GET_AUDIO_VIDEO_ENABLE, &enable));
    EXPECT_EQ(enable, 0);
    EXPECT_FALSE(send(VCORE_ENV_GET_AUDIO_VIDEO_ENABLE, nullptr));
}

TEST_F(Environment, FileSystemInterfaceOfVersionThreeOrLower)
{
    for (uint32_t version : {0u, 1u, 3u}) {
        // The version field works both ways: the core puts in the lowest version it needs, and the
        // host replaces it with the one it provides. A request for 1 comes back as 3.
        retro_vfs_interface_info info {version, nullptr};
        EXPECT_TRUE(send(VCORE_ENV_GET_VFS_INTERFACE, &info)) << version;
        EXPECT_EQ(info.required_interface_version, 3u);
        EXPECT_EQ(info.iface, coreVfsInterface());
    }
    // Version 4 is above what the host provides, so the interface pointer stays null.
    retro_vfs_interface_info newer {4, nullptr};
    EXPECT_FALSE(send(VCORE_ENV_GET_VFS_INTERFACE, &newer));
    EXPECT_EQ(newer.iface, nullptr);
    EXPECT_FALSE(send(VCORE_ENV_GET_VFS_INTERFACE, nullptr));
}

} // namespace
