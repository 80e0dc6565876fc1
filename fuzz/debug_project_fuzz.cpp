// The ".vcdbg" reader over arbitrary files: a refusal leaves the caller's
// project as it was and says why; an accepted project is written again and
// reads back equal.
#include "fuzz_input.h"
#include "debug/debug_project.h"

#include <cstdint>

namespace {

ScratchFile& scratch()
{
    // Function-local static, so the folder and file are set up on the first call and later inputs
    // reuse the path.
    static ScratchFile file(QStringLiteral("project.vcdbg"));
    return file;
}

ScratchFile& rewritten()
{
    static ScratchFile file(QStringLiteral("again.vcdbg"));
    return file;
}

// Order counts: entries are compared by position, so the same breakpoints in another order fail.
// Hit counts must be zero on both sides, not merely equal, because a project just read has run
// nothing.
bool sameBreakpoints(const QList<DebugBreakpoint>& a, const QList<DebugBreakpoint>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || !a[i].sameRule(b[i]) || a[i].enabled != b[i].enabled || a[i].hits != 0
            || b[i].hits != 0)
            return false;
    }
    return true;
}

bool sameProject(const DebugProject& a, const DebugProject& b)
{
    return a.game == b.game && sameBreakpoints(a.breakpoints, b.breakpoints) && a.symbols == b.symbols
        && a.watches == b.watches;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    DebugProject project;
    project.game = QStringLiteral("before");
    QString error;
    if (!readDebugProject(scratch().write(bytes), project, error)) {
        // The "before" set above acts as a marker: a reader that fills the project while still
        // parsing would lose it, or leave breakpoints behind, on a late refusal.
        require(!error.isEmpty() && project.game == QStringLiteral("before") && project.breakpoints.isEmpty());
        return 0;
    }
    require(error.isEmpty());
    // Writing nothing yields the path and empties what an earlier input left there, so the read
    // below cannot succeed on old contents.
    const QString& path = rewritten().write(QByteArray());
    require(writeDebugProject(path, project, error));
    DebugProject again;
    require(readDebugProject(path, again, error));
    require(sameProject(project, again));
    return 0;
}
