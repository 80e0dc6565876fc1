#pragma once

#include <QtGlobal>

// One participant a frame that cannot run waits on. When it is held for
// another player's input (its view lacks that input, or its own input is
// missing while its words show it lacks that input), lacking names that
// player, with the first frame it lacks in the session's epoch.
struct RollbackWait {
    quint64 id = 0;
    bool lacks = false;
    quint64 lacking = 0;
    int frame = -1;
    quint64 epoch = 0;

    bool operator==(const RollbackWait&) const = default;
};
