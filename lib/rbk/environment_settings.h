#pragma once

namespace rbk {

// An environment setting read as its leading decimal integer; 0 when unset,
// longer than 1023 characters or not a number.
int environmentInteger(const char* name);
// A non-zero integer or "true" in any letter case.
bool environmentFlag(const char* name);

} // namespace rbk
