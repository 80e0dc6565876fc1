/*
 * Checks a staged package against its manifest and uses digests to tell which installed files are
 * still exactly as shipped. verifyStagedPackage fills the new manifest, chooseRetiredFiles needs
 * it and fills the installed one, and makeEditableReferences needs both, so they run in that
 * order. Installed files that match are copied into reference folders under the work directory.
 */
#include "update/package_verification.h"

#include "update/core/update_paths.h"

#include <system_error>

namespace fs = std::filesystem;

namespace package_verification {

namespace {

constexpr char kManifestName[] = "vimo-package.json";
constexpr char kNotCovered[] = "Package manifest does not describe every shipped file.";

// Copies a file to a place that must be free, then proves the copy.
void keepReferenceCopy(const fs::path& source, const fs::path& copy, const std::string& digest)
{
    fs::create_directories(copy.parent_path());
    // With no copy option set, an existing target makes this throw; both callers turn that into
    // their error text.
    fs::copy_file(source, copy, fs::copy_options::none);
    // The source may change between its hashing and the copy, so the copy itself is hashed. One
    // that differs is removed, and its absence is how chooseRetiredFiles learns of it.
    if (fileSha256Hex(copy) != digest)
        fs::remove(copy);
}

bool isRegularFile(const fs::path& path)
{
    std::error_code ignored;
    return fs::is_regular_file(fs::status(path, ignored));
}

} // namespace

bool verifyStagedPackage(const fs::path& workDir, const std::vector<std::string>& stagedFiles, bool linuxLayout,
                         PackageManifest& stagedManifest, std::string& error)
{
    const fs::path stage = workDir / "package";
    if (!isRegularFile(stage / kManifestName) || !isRegularFile(stage / vc::update::helperFileName(linuxLayout))) {
        error = "The update is missing its package manifest or portable helper.";
        return false;
    }
    if (!readPackageManifest(stage / kManifestName, linuxLayout, stagedManifest, error))
        return false;
    // The extra one is the manifest, which is staged but not listed: 11 staged files need 10
    // members. As long as stagedFiles has no duplicates, equal counts and a digest found for each
    // file also rule out a member that was not staged.
    if (stagedManifest.members.size() + 1 != stagedFiles.size()) {
        error = kNotCovered;
        return false;
    }
    for (const std::string& path : stagedFiles) {
        if (path == kManifestName)
            continue;
        const std::string* digest = stagedManifest.digestOf(path);
        if (!digest) {
            error = kNotCovered;
            return false;
        }
        // A file that cannot be read gives an empty digest, which equals no member's 64 digits.
        if (fileSha256Hex(stage / path) != *digest) {
            error = "Package checksum mismatch: " + path;
            return false;
        }
    }
    return true;
}

bool chooseRetiredFiles(const fs::path& applicationDir, const fs::path& workDir, const PackageManifest& newManifest,
                        bool linuxLayout, PackageManifest& installedManifest, std::vector<std::string>& retireFiles,
                        std::string& error)
{
    installedManifest.members.clear();
    // Without an installed manifest nothing is known about older files, so none are retired and
    // the call succeeds.
    if (!isRegularFile(applicationDir / kManifestName))
        return true;
    if (!vc::update::ensureSafeTarget(applicationDir, kManifestName, error)
        || !readPackageManifest(applicationDir / kManifestName, linuxLayout, installedManifest, error))
        return false;
    try {
        for (const auto& [path, digest] : installedManifest.members) {
            std::string unsafe;
            // A file that the new package still ships is replaced, not retired. A path that fails
            // the target check is skipped without an error.
            if (newManifest.digestOf(path) || !vc::update::ensureSafeTarget(applicationDir, path, unsafe))
                continue;
            // A file that was edited since its installation, or is missing, does not match and is
            // left alone.
            if (fileSha256Hex(applicationDir / path) != digest)
                continue;
            const fs::path copy = workDir / "retired-reference" / path;
            keepReferenceCopy(applicationDir / path, copy, digest);
            // Listed only if the reference copy survived its check, so each path added here had a
            // proven copy.
            if (fs::exists(copy))
                retireFiles.push_back(path);
        }
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
    return true;
}

bool makeEditableReferences(const fs::path& applicationDir, const fs::path& workDir,
                            const std::vector<std::string>& stagedFiles, const PackageManifest& installedManifest,
                            const PackageManifest& newManifest, std::string& error)
{
    try {
        for (const std::string& path : stagedFiles) {
            std::string unsafe;
            if (!vc::update::isEditablePath(path) || !vc::update::ensureSafeTarget(applicationDir, path, unsafe))
                continue;
            const fs::path installed = applicationDir / path;
            if (!isRegularFile(installed))
                continue;
            const std::string digest = fileSha256Hex(installed);
            const std::string* oldDigest = installedManifest.digestOf(path);
            const std::string* newDigest = newManifest.digestOf(path);
            // The installed content must equal what the old or the new package ships. An edited
            // file matches neither and gets no reference, which is not an error. Either manifest
            // may lack the path, hence the null tests.
            if (digest.empty() || !((oldDigest && *oldDigest == digest) || (newDigest && *newDigest == digest)))
                continue;
            keepReferenceCopy(installed, workDir / "editable-reference" / path, digest);
        }
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
    return true;
}

} // namespace package_verification
