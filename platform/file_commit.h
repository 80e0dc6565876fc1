#pragma once

#include <string>

namespace vc::platform {

enum class CommitResult { Committed, DestinationExists, Failed };

// Moves a finished temporary file to its destination in the same folder
// unless something (a file, a directory, a symbolic link) is already there.
// On Failed, errorText holds the system's reason.
CommitResult commitWithoutReplacing(const std::string& temporaryPath, const std::string& destination,
                                    std::string* errorText);

} // namespace vc::platform
