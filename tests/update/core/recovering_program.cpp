// Stands in for the installed program in the update tests: runs the start-up
// recovery for the folder it lies in and exits 3 when it restarted itself
// through run.sh, 0 otherwise.
#include "platform/executable_path.h"
#include "update/core/startup_recovery.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return vc::update::recoverUpdateAtStartup(vc::platform::executableDirectory(), arguments) ? 3 : 0;
}
