#pragma once

#include "input/input_types.h"

#include <QString>

// "b:%1", "a:%1:%2", "h:%1:%2", "auto" or "n".
QString padBindingText(const PadBinding& binding);
// The inverse of padBindingText; anything else, "n" included, is none.
// "auto" gives index 0: the reader puts the button id there.
PadBinding parsePadBinding(const QString& text);
// "Кнопка 3", "Ось 2 +", … for the user.
QString padBindingDisplayText(const PadBinding& binding);

// The element of a plain joystick that "auto" means for a game button id;
// none for ids without one.
PadBinding rawAutoBinding(int id);
