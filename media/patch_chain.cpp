/*
 * Collects a game's numbered patch files into an ordered chain and applies them to the ROM image
 * in memory. findPatchChain() sorts a folder's IPS and BPS files into one slot per step and kind,
 * then picks one file per step and refuses gaps. applyPatchChain() feeds the output of each patch
 * to the next and works on a copy, so the caller's image is replaced only after the whole chain
 * has succeeded.
 */
#include "media/patch_chain.h"

#include "app/failure.h"
#include "app/text_lookup.h"
#include "media/rom_patch.h"

#include <QDir>
#include <QFile>

#include <array>

namespace {

constexpr int kMaxChainLength = 32;
constexpr int kMaxStep = 32;
constexpr qint64 kMaxPatchFileSize = 268435456;
constexpr qint64 kMaxChainBytes = 536870912;

enum PatchKind { Ips = 0, Bps = 1 };

// The files found for each step (0..32) and kind.
using ChainSlots = std::array<std::array<QFileInfo, 2>, kMaxStep + 1>;

QString patchText(const char* source)
{
    return translateText(QString::fromLatin1(source));
}

// Rejects signs and spaces, which toInt() would accept.
bool isDecimalDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The step a file's complete base name gives for base name B: 0 for B itself,
// n for "B.n"; -1 for a file of another name, -2 for a bad step number.
int chainStep(const QString& completeBaseName, const QString& baseName)
{
    if (!completeBaseName.startsWith(baseName, Qt::CaseInsensitive))
        return -1;
    if (completeBaseName.size() == baseName.size())
        return 0;
    const QStringView rest = QStringView(completeBaseName).sliced(baseName.size());
    // With base name "Game", "Game.3" gives 3, while "Game.v2" and "Game2" count as other names
    // and are ignored.
    if (!rest.startsWith(QLatin1Char('.')) || !isDecimalDigits(rest.sliced(1)))
        return -1;
    bool converted = false;
    const int step = rest.sliced(1).toInt(&converted);
    // "Game.0", "Game.33" and digits too long for an int are errors, not other names, so a
    // misnumbered patch stops the chain instead of being left out.
    return converted && step >= 1 && step <= kMaxStep ? step : -2;
}

bool sortIntoSlots(const QFileInfoList& files, const QString& baseName, ChainSlots* stepFiles, int* highestStep,
                   QString* error)
{
    for (const QFileInfo& file : files) {
        const int step = chainStep(file.completeBaseName(), baseName);
        if (step == -1)
            continue;
        if (step == -2)
            return fail(error, patchText("Invalid ROM patch number in %1.").arg(file.fileName()));
        // The caller's name filters admit only the two suffixes, so whatever is not BPS is IPS.
        const PatchKind kind = file.suffix().compare(QLatin1String("bps"), Qt::CaseInsensitive) == 0 ? Bps : Ips;
        QFileInfo& slot = (*stepFiles)[step][kind];
        // Two files of one kind collide when their names differ only in letter case or leading
        // zeros: "Game.3.ips" and "Game.03.ips" are both step 3. An IPS and a BPS file take
        // separate slots and do not collide.
        if (!slot.filePath().isEmpty())
            return fail(error, patchText("ROM patches %1 and %2 match the same step.").arg(slot.fileName(), file.fileName()));
        slot = file;
        *highestStep = std::max(*highestStep, step);
    }
    return true;
}

// The pointer refers into the slot and is valid only as long as the slot array; null means the
// step has no file.
const QFileInfo* preferredFile(const std::array<QFileInfo, 2>& slot)
{
    if (!slot[Bps].filePath().isEmpty())
        return &slot[Bps];
    if (!slot[Ips].filePath().isEmpty())
        return &slot[Ips];
    return nullptr;
}

// Reads one patch file whole, within the per-file limit and what is left of
// the chain's budget.
bool readPatchFile(const QFileInfo& info, qint64* budget, QByteArray* patch, QString* error)
{
    const QString name = info.fileName();
    const QString readFailure = patchText("Could not read ROM patch %1. %2");
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, readFailure.arg(name, file.errorString()));
    const qint64 size = file.size();
    if (size < 0)
        return fail(error, readFailure.arg(name, file.errorString()));
    if (size > kMaxPatchFileSize)
        return fail(error, readFailure.arg(name, patchText("The ROM patch is too large.")));
    if (size > *budget)
        return fail(error, readFailure.arg(name, patchText("The ROM patch chain is too large.")));
    // One byte more than the size is requested, so a file that grew since size() shows up as a
    // larger total and one that shrank as a smaller total.
    patch->resize(size + 1);
    qint64 total = 0;
    while (total < size + 1) {
        const qint64 count = file.read(patch->data() + total, size + 1 - total);
        if (count < 0)
            return fail(error, readFailure.arg(name, file.errorString()));
        if (count == 0)
            break;
        total += count;
    }
    if (total != size)
        return fail(error, patchText("ROM patch %1 changed while it was being read.").arg(name));
    patch->resize(size);
    *budget -= size;
    return true;
}

} // namespace

bool findPatchChain(const QString& folder, const QString& baseName, QFileInfoList* chain, QString* error)
{
    chain->clear();
    if (folder.isEmpty() || baseName.isEmpty())
        return true;
    const QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.ips"), QStringLiteral("*.bps")},
                                                  QDir::Files | QDir::Hidden, QDir::Name);
    ChainSlots stepFiles;
    int highestStep = 0;
    if (!sortIntoSlots(files, baseName, &stepFiles, &highestStep, error))
        return false;
    QFileInfoList found;
    if (const QFileInfo* stepZero = preferredFile(stepFiles[0]))
        found.append(*stepZero);
    // Step 0 counts too: steps 1 to 32 alone fit, but together with step 0 they make 33 and are
    // refused.
    if (found.size() + highestStep > kMaxChainLength)
        return fail(error, patchText("The ROM patch chain contains more than %1 patches.").arg(kMaxChainLength));
    // Step 0 is optional, but no step from 1 to the highest may be absent: files for 1 and 3 fail
    // at step 2.
    for (int step = 1; step <= highestStep; ++step) {
        const QFileInfo* file = preferredFile(stepFiles[step]);
        if (!file)
            return fail(error, patchText("The ROM patch chain is missing step %1.").arg(step));
        found.append(*file);
    }
    *chain = std::move(found);
    return true;
}

bool applyPatchChain(QByteArray* image, const QString& gamePath, const QString& gameFileName,
                     const QString& patchesFolder, QStringList* appliedNames, QString* error)
{
    appliedNames->clear();
    if (error)
        error->clear();
    // Only the last suffix is dropped, so "Game.v1.md" looks for "Game.v1.ips".
    const QString baseName = QFileInfo(gameFileName).completeBaseName();
    QFileInfoList chain;
    if (!findPatchChain(QFileInfo(gamePath).absolutePath(), baseName, &chain, error))
        return false;
    // An error in the first folder ends the search; the second is tried only when the first holds
    // no matching patch.
    if (chain.isEmpty() && !findPatchChain(patchesFolder, baseName, &chain, error))
        return false;

    QByteArray current = *image;
    QStringList applied;
    qint64 budget = kMaxChainBytes;
    for (const QFileInfo& file : chain) {
        QByteArray patch;
        if (!readPatchFile(file, &budget, &patch, error))
            return false;
        QString reason;
        QByteArray patched = applyRomPatch(current, patch, &reason);
        // An empty result is taken as failure, with the cause in reason.
        if (patched.isEmpty())
            return fail(error, patchText("Could not apply ROM patch %1. %2").arg(file.fileName(), reason));
        current = std::move(patched);
        applied.append(file.fileName());
    }
    *image = std::move(current);
    *appliedNames = std::move(applied);
    return true;
}
