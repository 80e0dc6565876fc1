// The ".vctas" project reader over arbitrary files, once as given and once
// with a correct digest appended so that the body is reached: a refusal
// leaves the editor as it was; a loaded project saves and loads again to the
// same input, markers and variants.
#include "fuzz_input.h"
#include "recording/tas_input_editor.h"

#include <QCryptographicHash>

#include <cstdint>

namespace {

constexpr qint64 kBudget = 100663296;

ScratchFile& scratch()
{
    static ScratchFile file(QStringLiteral("project.vctas"));
    return file;
}

ScratchFile& saved()
{
    static ScratchFile file(QStringLiteral("saved.vctas"));
    return file;
}

bool sameProject(const TasInputEditor& a, const TasInputEditor& b)
{
    if (a.frameCount() != b.frameCount() || a.marks() != b.marks() || a.variants().size() != b.variants().size())
        return false;
    const quint64 step = a.frameCount() / 64 + 1;
    MovieInput left;
    MovieInput right;
    for (quint64 f = 0; f < a.frameCount(); f += step) {
        if (!a.inputAt(f, left) || !b.inputAt(f, right) || !(left == right))
            return false;
    }
    return true;
}

void load(const QByteArray& bytes)
{
    TasInputEditor editor(kBudget, 256);
    quint64 frame = 0;
    QString error;
    if (!editor.loadProject(scratch().write(bytes), frame, &error)) {
        require(!error.isEmpty() && !editor.isOpen() && editor.memoryUsage() == 0);
        return;
    }
    require(editor.isOpen() && frame <= editor.frameCount() && editor.memoryUsage() <= kBudget);
    const QString& target = saved().write({});
    require(TasInputEditor::saveProject(editor.freeze(frame), target, &error));
    TasInputEditor again(kBudget, 256);
    quint64 frameAgain = 0;
    require(again.loadProject(target, frameAgain, &error) && frameAgain == frame && sameProject(editor, again));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const QByteArray bytes = input.rest();
    load(bytes);
    load(bytes + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
    return 0;
}
