#pragma once

#include "update/package_manifest.h"

#include <filesystem>
#include <string>
#include <vector>

// What the hand-off proves and prepares in the work directory with the
// manifests before an update is handed to the helper. The application
// directory is only read.
namespace package_verification {

// The staged package ("package" of the work directory) holds its manifest
// and the helper, the manifest names every staged file but itself and no
// other, and each digest matches.
bool verifyStagedPackage(const std::filesystem::path& workDir, const std::vector<std::string>& stagedFiles,
                         bool linuxLayout, PackageManifest& stagedManifest, std::string& error);

// Installed files that the new release drops and that are still as the
// installed manifest describes them get a copy in "retired-reference" and
// are listed in retireFiles. installedManifest receives the installed
// manifest (empty without one).
bool chooseRetiredFiles(const std::filesystem::path& applicationDir, const std::filesystem::path& workDir,
                        const PackageManifest& newManifest, bool linuxLayout, PackageManifest& installedManifest,
                        std::vector<std::string>& retireFiles, std::string& error);

// Installed editable files still equal to either release get a copy in
// "editable-reference"; edited ones get none and are kept by the helper.
bool makeEditableReferences(const std::filesystem::path& applicationDir, const std::filesystem::path& workDir,
                            const std::vector<std::string>& stagedFiles, const PackageManifest& installedManifest,
                            const PackageManifest& newManifest, std::string& error);

} // namespace package_verification
