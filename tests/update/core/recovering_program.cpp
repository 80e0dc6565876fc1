// Stands in for the installed program in the update tests: runs the start-up
// recovery for the folder it lies in and exits 3 when it restarted itself
// through run.sh, 4 when an update held the lock, 0 otherwise.
#include "platform/executable_path.h"
#include "update/core/startup_recovery.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    switch (vc::update::recoverUpdateAtStartup(vc::platform::executableDirectory(), arguments)) {
    case vc::update::StartupRecovery::Restarted:
        return 3;
    case vc::update::StartupRecovery::UpdateRunning:
        return 4;
    case vc::update::StartupRecovery::Continue:
        break;
    }
    return 0;
}
