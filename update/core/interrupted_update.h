#pragma once

#include <filesystem>
#include <string>

namespace vc::update {

struct InterruptedUpdateRecovery {
    bool found = false;      // some work directory held an unfinished journal
    bool filesMoved = false; // recovery moved a file back: the running program may be the other release
    bool complete = true;    // every journal found was undone and ends "rolled-back"
    std::string error;       // why a recovery could not finish
};

// Undoes one work directory's unfinished journal, newest line first, and
// appends "rolled-back" when every file is back. The caller holds the update
// lock. Running it again after it was cut short is safe: each line is undone
// from what the files show. A finished or missing journal needs nothing; a
// journal that cannot be read fails and changes nothing.
bool recoverUpdateWorkDir(const std::filesystem::path& workDir, bool linuxLayout, bool& filesMoved,
                          std::string& error);

// At program start: when the update lock is free, recovers every work
// directory of the application directory whose journal is unfinished,
// removes those it restored, those whose journal had finished and, unless
// another copy of the program runs from the folder, those without a
// journal, and leaves the report for the failure box in
// ".vimo-update-error.txt" (written before the first move). A journal that
// cannot be read keeps its work directory whole. Nothing happens while an
// update holds the lock.
InterruptedUpdateRecovery recoverInterruptedUpdate(const std::filesystem::path& applicationDir, bool linuxLayout);

// Writes text and a line feed to a file whose parent is checked for links
// first, by rename, so that a reader never sees half of it; nothing is
// written when the check fails. Write errors are ignored.
void writeReportFile(const std::filesystem::path& path, const std::string& text);

} // namespace vc::update
