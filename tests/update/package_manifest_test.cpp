/*
 * Builds manifests and small package trees on disk and checks that the manifest reader and the
 * package verification accept or refuse them with the exact message. Digests are computed here
 * directly with OpenSSL, apart from the code under test. The reader tests pass JSON text or single
 * files; the StagedPackage tests start from a complete staged package, break or extend it step by
 * step, and then compare it with an installed release. The order of writes matters throughout: a
 * manifest written before a file is changed keeps the digest of the shipped text, which is how an
 * edited file is simulated.
 */
#include "update/package_manifest.h"
#include "update/package_verification.h"

#include "core/release_tree.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

namespace fs = std::filesystem;

namespace {

std::string sha256Hex(const std::string& bytes)
{
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned k = 0; k < length; ++k) {
        // High half first: the byte 0xba becomes "ba". The digits are lower case, the form the
        // manifest reader accepts.
        text += kHex[digest[k] >> 4];
        text += kHex[digest[k] & 15];
    }
    return text;
}

// The paths are not escaped, and the caller must leave the manifest itself out of the map, as a
// file cannot hold its own digest.
std::string manifestFor(const FileMap& files)
{
    std::string json = "{";
    for (const auto& [path, text] : files) {
        if (json.size() > 1)
            json += ",";
        json += "\"" + path + "\":\"" + sha256Hex(text) + "\"";
    }
    return json + "}";
}

// Folds the outcome into one string, so a table row can state either "ok" or the exact refusal.
std::string parse(const std::string& json)
{
    PackageManifest manifest;
    std::string error;
    return parsePackageManifest(json, true, manifest, error) ? "ok" : error;
}

TEST(PackageManifest, ReaderRules)
{
    const std::string digest = sha256Hex("x");
    std::string upper = digest;
    // toupper leaves the decimal digits alone, so the text is the same digest in another case.
    for (char& c : upper)
        c = char(std::toupper(c));
    struct Case {
        std::string json;
        std::string result;
    };
    // Two paths that differ only in case are refused as a pair, in Cyrillic as well as Latin
    // letters, although each digest is valid. The next rows vary the digest or the path. The last
    // three are not a JSON object at all and get the other message.
    const Case cases[] = {
        {"{\"docs/a.md\":\"" + digest + "\"}", "ok"},
        {"{\"docs/заметки.md\":\"" + digest + "\"}", "ok"},
        {"{\"Scripts/a.lua\":\"" + digest + "\",\"scripts/a.lua\":\"" + digest + "\"}",
         "Manifest contains an unsafe path or checksum."},
        {"{\"docs/ЗАМЕТКИ.md\":\"" + digest + "\",\"docs/заметки.md\":\"" + digest + "\"}",
         "Manifest contains an unsafe path or checksum."},
        {"{\"docs/a.md\":\"" + upper + "\"}", "Manifest contains an unsafe path or checksum."},
        {"{\"docs/a.md\":1}", "Manifest contains an unsafe path or checksum."},
        {"{\"saves/x\":\"" + digest + "\"}", "Manifest contains an unsafe path or checksum."},
        {"{\"vimo-package.json\":\"" + digest + "\"}", "Manifest contains an unsafe path or checksum."},
        {"{\"qt.conf\":\"" + digest + "\"}", "Manifest contains an unsafe path or checksum."},
        {"[]", "Invalid update package manifest."},
        {"{\"docs/a.md\":", "Invalid update package manifest."},
        {"not json", "Invalid update package manifest."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse(c.json), c.result) << c.json;
}

TEST(PackageManifest, BoundedFileAndDigest)
{
    TempTree tree;
    PackageManifest manifest;
    std::string error;
    EXPECT_FALSE(readPackageManifest(tree / "missing.json", true, manifest, error));
    EXPECT_EQ(error, "Cannot read bounded package manifest: " + (tree / "missing.json").string());
    // One byte over the limit. Spaces suffice, because the file is refused for its size before its
    // content counts.
    writeText(tree / "big.json", std::string(kManifestFileLimit + 1, ' '));
    EXPECT_FALSE(readPackageManifest(tree / "big.json", true, manifest, error));
    EXPECT_TRUE(error.starts_with("Cannot read bounded package manifest: "));
    writeText(tree / "a", "abc");
    // The published SHA-256 test value for "abc", so the function is not merely compared with this
    // file's own helper.
    EXPECT_EQ(fileSha256Hex(tree / "a"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A directory has no digest: the result is an empty string, which equals no valid checksum.
    EXPECT_EQ(fileSha256Hex(tree.root()), "");
}

// Holds a complete package under work/package and the list of staged paths that goes with it.
// m_files is what the manifest describes; m_staged also names the manifest.
class StagedPackage : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_files = {{"VimoCorvisio", "program"}, {"VimoCorvisioUpdater", "helper"}, {"run.sh", "launcher"},
                   {"cores/genesis_plus_gx_libretro.so", "core"}, {"docs/a.md", "new a"}};
        writeFiles(m_tree / "work/package", m_files);
        writeText(m_tree / "work/package/vimo-package.json", manifestFor(m_files));
        for (const auto& [path, text] : m_files)
            m_staged.push_back(path);
        m_staged.push_back("vimo-package.json");
    }

    std::string verify()
    {
        PackageManifest manifest;
        std::string error;
        return package_verification::verifyStagedPackage(m_tree / "work", m_staged, true, manifest, error) ? "ok" : error;
    }

    TempTree m_tree;
    FileMap m_files;
    std::vector<std::string> m_staged;
};

TEST_F(StagedPackage, ProvenOrRefused)
{
    EXPECT_EQ(verify(), "ok");
    writeText(m_tree / "work/package/docs/a.md", "new b");
    EXPECT_EQ(verify(), "Package checksum mismatch: docs/a.md");
    // Put back so that the next step fails for its own reason and not for this checksum.
    writeText(m_tree / "work/package/docs/a.md", "new a");

    FileMap more = m_files;
    // Described but not staged: the manifest and the staged list have to agree.
    more["docs/absent.md"] = "x";
    writeText(m_tree / "work/package/vimo-package.json", manifestFor(more));
    EXPECT_EQ(verify(), "Package manifest does not describe every shipped file.");

    // The manifest still names docs/absent.md, so this also shows that a missing helper is
    // reported before that mismatch.
    fs::remove(m_tree / "work/package/VimoCorvisioUpdater");
    EXPECT_EQ(verify(), "The update is missing its package manifest or portable helper.");
}

TEST_F(StagedPackage, RetiresUnchangedDroppedFilesAndKeepsReferencesOfUneditedOnes)
{
    const fs::path app = m_tree / "app";
    const FileMap installed{{"VimoCorvisio", "old"},        {"docs/a.md", "old a"},
                            {"docs/dropped.md", "dropped"}, {"docs/edited-dropped.md", "shipped"},
                            {"docs/b.md", "old b"}};
    writeFiles(app, installed);
    // Written before the two edits below, so it holds the digests of the shipped texts and both
    // files count as edited by the user.
    writeText(app / "vimo-package.json", manifestFor(installed));
    writeText(app / "docs/edited-dropped.md", "the user's");
    writeText(app / "docs/b.md", "edited b");

    PackageManifest newManifest;
    std::string error;
    ASSERT_TRUE(readPackageManifest(m_tree / "work/package/vimo-package.json", true, newManifest, error)) << error;
    PackageManifest installedManifest;
    std::vector<std::string> retire;
    ASSERT_TRUE(package_verification::chooseRetiredFiles(app, m_tree / "work", newManifest, true, installedManifest,
                                                         retire, error))
        << error;
    EXPECT_EQ(retire, std::vector<std::string>{"docs/dropped.md"}) << "edited dropped files stay";

    // The package of SetUp has no docs/b.md. It is added to the staged list so that the file is
    // considered at all; otherwise the missing reference copy would prove nothing.
    m_staged.push_back("docs/b.md");
    ASSERT_TRUE(package_verification::makeEditableReferences(app, m_tree / "work", m_staged, installedManifest,
                                                             newManifest, error));
    // The reference holds the installed text, "old a", and not the package's "new a".
    EXPECT_EQ(readText(m_tree / "work/editable-reference/docs/a.md"), "old a");
    EXPECT_FALSE(fs::exists(m_tree / "work/editable-reference/docs/b.md")) << "edited: no reference copy";
    EXPECT_EQ(readText(m_tree / "work/retired-reference/docs/dropped.md"), "dropped");
    EXPECT_FALSE(fs::exists(m_tree / "work/retired-reference/docs/edited-dropped.md"));
}

} // namespace
