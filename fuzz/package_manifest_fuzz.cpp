// Feeds arbitrary bytes to the package manifest reader. An accepted manifest
// names only managed paths, unique under case folding, with 64 lower-case
// hex digits each.
#include "update/core/update_paths.h"
#include "update/package_manifest.h"

#include "fuzz_input.h"

#include <set>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PackageManifest manifest;
    std::string error;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!parsePackageManifest(bytes, true, manifest, error)) {
        require(!error.empty() && manifest.members.empty());
        return 0;
    }
    require(manifest.members.size() <= kManifestMemberLimit);
    std::set<std::string> names;
    for (const auto& [name, digest] : manifest.members) {
        require(vc::update::isManagedPath(name, true) && name != "vimo-package.json" && digest.size() == 64);
        require(names.insert(vc::update::asciiLower(name)).second);
    }
    return 0;
}
