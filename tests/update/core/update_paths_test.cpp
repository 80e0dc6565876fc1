/*
 * Pins down which paths an update may touch. The rules build on one another: a path must be safe
 * as text, then belong to the files managed in the Windows or Linux layout, and then lead to its
 * target without passing a symbolic link. The last test checks how a folder is recognised as an
 * installed application.
 */
#include "update/core/update_paths.h"

#include "temp_tree.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace vc::update;

namespace {

TEST(UpdatePaths, SafeRelativePathRules)
{
    const std::string component240(240, 'x');
    // 1020 letters and four slashes make exactly 1024 bytes. The longest part is 223 bytes, under
    // the 240 allowed for one part, so the total length alone is at its limit.
    const std::string path1024 = std::string(1020, 'a').insert(200, "/").insert(400, "/").insert(600, "/").insert(800, "/");
    struct Case {
        std::string path;
        bool safe;
    };
    // Device names such as CON are refused in either case and with an extension, while near misses
    // like "com10" and "lpt" pass. The row with a NUL gives its length, because the literal would
    // otherwise end after "a".
    const Case cases[] = {
        {"CON.TXT", false}, {"con.txt", false}, {"nul", false}, {"com0", false}, {"LPT9.log", false},
        {"aux.tar.gz", false}, {"docs/prn", false}, {"a/../b", false}, {"a/./b", false}, {"a//b", false},
        {"/a", false}, {"a/", false}, {"a\\b", false}, {"a:b", false}, {"a\nb", false}, {std::string("a\0b", 3), false},
        {"name.txt ", false}, {"name.", false}, {"docs/a?b", false}, {"docs/a|b", false}, {"x\x7f", false},
        {component240 + "y", false}, {std::string(1025, 'a'), false}, {"", false},
        {"console.txt", true}, {"com10", true}, {"lpt", true}, {".hidden", true}, {"docs/заметки.md", true},
        {"name .txt", true}, {component240, true}, {path1024, true},
    };
    ASSERT_EQ(path1024.size(), 1024u);
    for (const Case& c : cases)
        EXPECT_EQ(isSafeRelativePath(c.path), c.safe) << c.path;
}

TEST(UpdatePaths, ManagedAndEditableByLayout)
{
    struct Case {
        std::string path;
        bool windows;
        bool linux;
        bool editable;
    };
    // Names match without regard to case in the Linux layout too, Cyrillic letters included. A
    // bare folder name such as "scripts" or a bare ".dll" is not a managed file.
    const Case cases[] = {
        {"docs/readme.txt", true, true, true},   {"DOCS/Readme.txt", true, true, true},
        {"scripts", false, false, false},        {"VimoCorvisio.exe", true, false, false},
        {"Qt5Core.DLL", true, false, false},     {".dll", false, false, false},
        {"qt.conf", true, false, false},         {"run.sh", false, true, false},
        {"lib/x.so", false, true, false},        {"ЗАПУСК-LINUX.txt", false, true, false},
        {"запуск-linux.txt", false, true, false}, {"vimocorvisio", false, true, false},
        {"VimoCorvisioUpdater", false, true, false}, {"cores/genesis_plus_gx_libretro.so", true, true, false},
        {"vimo-package.json", true, true, false}, {"pico-zones/a/b.json", true, true, true},
        {"saves/game.srm", false, false, false},  {"settings.ini", false, false, false},
        {"states/x", false, false, false},        {"cores/../saves/x", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isManagedPath(c.path, false), c.windows) << c.path;
        EXPECT_EQ(isManagedPath(c.path, true), c.linux) << c.path;
        // Whether a path is editable is asked just for paths that at least one layout manages.
        if (c.windows || c.linux) {
            EXPECT_EQ(isEditablePath(c.path), c.editable) << c.path;
        }
    }
}

TEST(UpdatePaths, SafeTargetRefusesLinksOnTheWay)
{
    TempTree tree;
    fs::create_directories(tree / "real/app/docs");
    fs::create_directory_symlink(tree / "real", tree / "linked");
    fs::create_directory_symlink(tree / "real/app/docs", tree / "real/app/cores");

    std::string error = "untouched";
    // "docs/new" does not exist yet: missing folders are accepted, and success leaves the error
    // text alone.
    EXPECT_TRUE(ensureSafeTarget(tree / "real/app", "docs/new/a.md", error));
    EXPECT_EQ(error, "untouched");

    // A link above the application folder and one inside it give different messages, and both name
    // the link itself, not the final target.
    EXPECT_FALSE(ensureSafeTarget(tree / "linked/app", "docs/a.md", error));
    EXPECT_EQ(error, "Update path contains a symbolic link: " + (tree / "linked").string());

    EXPECT_FALSE(ensureSafeTarget(tree / "real/app", "cores/x.so", error));
    EXPECT_EQ(error, "Update target contains a symbolic link: " + (tree / "real/app/cores").string());

    EXPECT_FALSE(ensureSafeTarget(tree / "real/app", "a//b", error));
    EXPECT_EQ(error, "Unsafe update path.");
}

TEST(UpdatePaths, ApplicationFilesOfTheLinuxLayout)
{
    TempTree tree;
    EXPECT_FALSE(hasApplicationFiles(tree.root(), true));
    writeText(tree / "VimoCorvisio", "x");
    writeText(tree / "run.sh", "x");
    // Program and launcher without the core are not enough.
    EXPECT_FALSE(hasApplicationFiles(tree.root(), true));
    writeText(tree / "cores/genesis_plus_gx_libretro.so", "x");
    EXPECT_TRUE(hasApplicationFiles(tree.root(), true));
    EXPECT_FALSE(hasApplicationFiles(tree.root(), false));
}

} // namespace
