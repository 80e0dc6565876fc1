#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The update helper program: "--apply <work dir>" installs the plan of a work
// directory once the program that handed it over has exited, then restarts
// the program; "--cleanup <work dir> <pid>" removes a work directory once a
// process has ended. Exit codes: 0 done, 1 failed or cancelled, 2 command
// line refused.
int runUpdateHelper(const std::vector<std::string>& arguments);

// Entry point: a standard exception escaping runUpdateHelper is reported and
// gives exit code 1.
int updateHelperMain(int argc, char** argv);

// Writes text and a line feed unless the file's place fails the link check.
void writeHelperTextFile(const std::filesystem::path& path, const std::string& text);
