/*
 * Builds small archives and unpacks them through stageUpdateArchive, checking the files, their
 * order and modes, and the exact refusals. stage() does the round trip: it empties the staging
 * folder, writes the archive, stages it and returns "ok" or the error, leaving the accepted paths
 * in m_paths. The staging folder lies two levels below the temporary root, so an entry that climbs
 * out with ".." lands where expectNothingOutside can see it.
 */
#include "update/core/update_staging.h"

#include "archive_writer.h"
#include "release_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace vc::update;

namespace {

class Staging : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(staging()); }

    fs::path staging() const { return m_tree / "work/package"; }
    fs::path archive() const { return m_tree / "work/update.bin"; }

    std::string stage(ArchiveFormat format, const std::vector<ArchiveItem>& items)
    {
        // Staging demands an empty folder, so what an earlier call left in the same test has to go
        // first.
        fs::remove_all(staging());
        fs::create_directories(staging());
        EXPECT_TRUE(writeArchive(archive(), format, items));
        m_paths.clear();
        std::string error;
        return stageUpdateArchive(archive(), staging(), true, m_paths, error) ? "ok" : error;
    }

    // Nothing lands beside the staging folder but the archive.
    void expectNothingOutside()
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_tree.root()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"work"});
        names.clear();
        for (const auto& entry : fs::directory_iterator(m_tree / "work"))
            names.push_back(entry.path().filename().string());
        // Directory order is unspecified, so the names are sorted before comparing.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"package", "update.bin"}));
    }

    TempTree m_tree;
    std::vector<std::string> m_paths;
};

mode_t modeOf(const fs::path& path)
{
    struct stat info {};
    stat(path.c_str(), &info);
    // The mask drops the file type and keeps the permission bits together with setuid, setgid and
    // sticky.
    return info.st_mode & 07777;
}

TEST_F(Staging, ZipWithTopFolderAndTarGzStageAlike)
{
    std::vector<ArchiveItem> wrapped = minimalPackage("vimo-1.2.3/");
    // An entry for the top folder itself must not count as a file or stop the folder from being
    // stripped.
    wrapped.insert(wrapped.begin(), {"vimo-1.2.3/", "", 0755, ArchiveItem::Kind::Folder});
    wrapped.push_back({"vimo-1.2.3/docs/Notes.md", "notes"});
    wrapped.push_back({"vimo-1.2.3/docs/a.md", "a"});
    ASSERT_EQ(stage(ArchiveFormat::Zip, wrapped), "ok");
    // The order is by byte value, so "VimoCorvisio" comes before "cores" and "docs/Notes.md"
    // before "docs/a.md".
    const std::vector<std::string> expected{"VimoCorvisio", "cores/genesis_plus_gx_libretro.so", "docs/Notes.md",
                                            "docs/a.md", "run.sh"};
    EXPECT_EQ(m_paths, expected);
    // Kept now, because the next stage() call empties the folder.
    const FileMap zipTree = readFiles(staging());

    std::vector<ArchiveItem> flat = minimalPackage();
    // Added in the opposite order from the wrapped archive, so equal results show that the paths
    // do not simply follow archive order.
    flat.push_back({"docs/a.md", "a"});
    flat.push_back({"docs/Notes.md", "notes"});
    ASSERT_EQ(stage(ArchiveFormat::TarGz, flat), "ok");
    EXPECT_EQ(m_paths, expected);
    EXPECT_EQ(readFiles(staging()), zipTree);
    // Of the stored mode, what remains is whether the file is executable.
    EXPECT_EQ(modeOf(staging() / "VimoCorvisio"), 0755u) << "0744 becomes 0755";
    EXPECT_EQ(modeOf(staging() / "cores/genesis_plus_gx_libretro.so"), 0644u) << "0640 becomes 0644";
}

TEST_F(Staging, TopFolderHoldingAChildOfItsOwnName)
{
    std::vector<ArchiveItem> wrapped = minimalPackage("docs/");
    // One level is stripped, not two: "docs/docs/x.md" becomes "docs/x.md", although the top
    // folder has the name of a managed one.
    wrapped.push_back({"docs/docs/x.md", "x"});
    ASSERT_EQ(stage(ArchiveFormat::TarGz, wrapped), "ok");
    EXPECT_EQ(readText(staging() / "docs/x.md"), "x");
    EXPECT_TRUE(fs::is_regular_file(staging() / "VimoCorvisio"));
}

TEST_F(Staging, UnsafeEntriesAreRefusedAndNothingEscapes)
{
    struct Case {
        ArchiveItem item;
        std::string name;
    };
    // "docs/A.txt" clashes with the "docs/a.txt" added below when case is ignored. Links are
    // refused even if they point inside the package, and a setuid file is refused, not stripped of
    // the bit.
    const Case cases[] = {
        {{"docs/A.txt", "upper"}, "docs/A.txt"},
        {{"../x", "escape"}, "../x"},
        {{"/etc/x", "absolute"}, "/etc/x"},
        {{"docs/link", "", 0777, ArchiveItem::Kind::Symlink, "a.txt"}, "docs/link"},
        {{"docs/out", "", 0777, ArchiveItem::Kind::Symlink, "../../.."}, "docs/out"},
        {{"docs/hard", "", 0644, ArchiveItem::Kind::Hardlink, "docs/a.txt"}, "docs/hard"},
        {{"docs/setuid", "x", 04755}, "docs/setuid"},
    };
    for (const ArchiveFormat format : {ArchiveFormat::TarGz, ArchiveFormat::Zip}) {
        for (const Case& c : cases) {
            if (format == ArchiveFormat::Zip && c.item.kind == ArchiveItem::Kind::Hardlink)
                continue; // ZIP has no hard links
            std::vector<ArchiveItem> items = minimalPackage();
            // Goes in before the case's own entry, so the clash is reported under the later name
            // and the hard link has an existing target.
            items.push_back({"docs/a.txt", "lower"});
            items.push_back(c.item);
            EXPECT_EQ(stage(format, items), "Update contains an unsafe, duplicate, linked or special file: " + c.name)
                << c.name;
            expectNothingOutside();
        }
    }
}

TEST_F(Staging, UserPathsAndRootsAreCheckedAfterExtraction)
{
    std::vector<ArchiveItem> items = minimalPackage();
    // The path is harmless as text; it fails because "saves" belongs to the user and not to the
    // package.
    items.push_back({"saves/x", "user"});
    EXPECT_EQ(stage(ArchiveFormat::Zip, items), "Update attempts to modify an unmanaged/user path: saves/x");

    std::vector<ArchiveItem> mixed = minimalPackage("a/");
    mixed.push_back({"b/docs/x.md", "x"});
    EXPECT_EQ(stage(ArchiveFormat::TarGz, mixed), "Update has mixed package roots.");
    EXPECT_EQ(stage(ArchiveFormat::TarGz, {{"VimoCorvisio", "p"}, {"docs/x.md", "x"}}),
              "Update has no application executable.");
    EXPECT_EQ(stage(ArchiveFormat::TarGz, {{"top/docs/x.md", "x"}}),
              "Update is missing its application, launcher or core.");
    // A folder entry alone does not make the archive count as filled.
    EXPECT_EQ(stage(ArchiveFormat::TarGz, {{"docs/", "", 0755, ArchiveItem::Kind::Folder}}), "Update archive is empty.");
}

TEST_F(Staging, ArchiveAndFolderPreconditions)
{
    std::string error;
    EXPECT_FALSE(stageUpdateArchive(m_tree / "missing", staging(), true, m_paths, error));
    EXPECT_EQ(error, "Update archive is absent or exceeds 512 MiB.");
    ASSERT_TRUE(writeArchive(archive(), ArchiveFormat::Zip, minimalPackage()));
    writeText(staging() / "leftover", "x");
    EXPECT_FALSE(stageUpdateArchive(archive(), staging(), true, m_paths, error));
    EXPECT_EQ(error, "Update staging directory is unsafe or not empty.");
    writeText(archive(), "not an archive at all");
    // With the leftover gone, the damaged archive is the one thing left to fail. Its message is
    // left open, and the test asks just for some text.
    fs::remove(staging() / "leftover");
    EXPECT_FALSE(stageUpdateArchive(archive(), staging(), true, m_paths, error));
    EXPECT_FALSE(error.empty());
}

TEST_F(Staging, TooManyEntries)
{
    std::vector<ArchiveItem> items = minimalPackage();
    // The loop counts the minimal package too and stops exactly at the limit, using the current
    // size to keep names unique. One more entry then has to fail.
    while (items.size() < kArchiveEntryLimit)
        items.push_back({"docs/f" + std::to_string(items.size()), ""});
    EXPECT_EQ(stage(ArchiveFormat::TarGz, items), "ok");
    EXPECT_EQ(m_paths.size(), kArchiveEntryLimit);
    items.push_back({"docs/one-more", ""});
    EXPECT_EQ(stage(ArchiveFormat::TarGz, items), "Update contains too many files.");
}

TEST_F(Staging, TruncatedArchiveFails)
{
    std::vector<ArchiveItem> items = minimalPackage();
    items.push_back({"docs/big.md", std::string(200000, 'z')});
    ASSERT_TRUE(writeArchive(archive(), ArchiveFormat::TarGz, items));
    const std::string bytes = readText(archive());
    // Half the compressed bytes leave the gzip stream without its end, which must be an error and
    // not a shorter package.
    writeText(archive(), bytes.substr(0, bytes.size() / 2));
    std::string error;
    EXPECT_FALSE(stageUpdateArchive(archive(), staging(), true, m_paths, error));
    EXPECT_FALSE(error.empty());
}

} // namespace
