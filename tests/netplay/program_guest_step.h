#pragma once

#include <QString>

// The program's own guest, run in a process of its own: the main window on a
// real session with the stand-in core and its own data folder opens its copy
// of the game, joins by the invitation and plays on until its input closes,
// then leaves. It tells the test what it sees on its output, a line each:
// "joined <id>" once the lobby knows its own id, "frames <n>" every 100 ms
// (its session's pictures so far), "status <text>" at each change of the
// lobby's status, "warning <text>" for each warning it gives, "box <text>"
// for each message box it opens, "notice <text>" for each notice and
// "ended <text>" when its session ended, with the reason.
// 0 when it left as asked, 1 with the cause on stderr when it could not play.
int runProgramGuestStep(const QString& invite, const QString& game, const QString& folder);
