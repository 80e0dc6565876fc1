// Stands in for the installed program in the update tests: runs the start-up
// recovery for the folder it lies in and exits 3 when it restarted itself
// through run.sh, 4 when an update held the lock, 0 otherwise. A copy that
// ends with "new release" needs the new release's libraries: with an old one
// in lib/ it fails as the loader would, with 42, before any recovery.
#include "platform/executable_path.h"
#include "update/core/startup_recovery.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool loadsItsLibraries(const std::filesystem::path& folder)
{
    if (!fileText(folder / "VimoCorvisio").ends_with("new release"))
        return true;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder / "lib", ignored)) {
        const std::string text = entry.is_regular_file() ? fileText(entry.path()) : std::string();
        if (text.starts_with("old lib") && !text.ends_with(" (new)"))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path folder = vc::platform::executableDirectory();
    if (!loadsItsLibraries(folder))
        return 42;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    switch (vc::update::recoverUpdateAtStartup(folder, arguments)) {
    case vc::update::StartupRecovery::Restarted:
        return 3;
    case vc::update::StartupRecovery::UpdateRunning:
        return 4;
    case vc::update::StartupRecovery::Continue:
        break;
    }
    return 0;
}
