#pragma once

#include <QString>

// The report that the update helper left in the program folder
// (".vimo-update-error.txt"), removed once taken. Empty when there is none,
// when it is a link or not a regular file, when it cannot be opened, or when
// it is larger than 64 KiB (it is then left in place).
QString takeUpdateFailureText();
