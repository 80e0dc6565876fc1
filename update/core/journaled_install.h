#pragma once

#include "update/core/update_plan.h"

#include <string>

namespace vc::update {

// Installs the staged package of a plan into the application directory while
// the program is closed. Every change is announced in journal.txt (forced to
// disk) before it is made; an installed file is kept by a hard link in
// "backup" and the staged file renamed over it, so every managed path always
// holds a whole file. Editable files the user changed are kept, unchanged
// dropped files retired, vimo-package.json placed last.
//
// True: the journal ends "complete". False with rollbackComplete: nothing
// changed, or everything was moved back and the journal ends "rolled-back".
// False without it: the error text names the work directory that holds the
// files that could not be moved back.
bool applyUpdateWithJournal(const UpdatePlan& plan, std::string& error, bool& rollbackComplete);

} // namespace vc::update
