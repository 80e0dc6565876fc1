#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vc::update {

// Run by the program at start-up, before its window: undoes an update that
// was cut short in the program's folder (recoverInterruptedUpdate). When that
// moved files back, the running program may be the other release's, so it
// starts run.sh again with its own arguments in its working directory and
// returns true: the caller then exits at once. A failed restart is written to
// stderr and the program goes on.
bool recoverUpdateAtStartup(const std::filesystem::path& applicationDir, const std::vector<std::string>& arguments);

} // namespace vc::update
