#pragma once

#include <QByteArray>
#include <QFileInfoList>
#include <QString>
#include <QStringList>

// Finds the patch chain of one folder for the base name B: step 0 is
// "B.ips"/"B.bps", step n (1..32) "B.n.ips"/"B.n.bps"; names compare in any
// letter case and a BPS file wins over an IPS file of the same step. An empty
// folder or base name gives an empty chain.
bool findPatchChain(const QString& folder, const QString& baseName, QFileInfoList* chain, QString* error);

// Applies, in memory, the patch chain of a game: the one beside gamePath, else
// the one in patchesFolder (never both). gameFileName gives the base name (the
// entry name for an archive entry, whose gamePath is the archive). On success
// image holds the patched bytes and appliedNames the patch file names in
// order; with no patch anywhere both stay as they were and the result is true.
// On failure image is unchanged, appliedNames empty and error set.
bool applyPatchChain(QByteArray* image, const QString& gamePath, const QString& gameFileName,
                     const QString& patchesFolder, QStringList* appliedNames, QString* error);

// The name the cartridge loader uses.
inline bool applyRomPatchChain(QByteArray* image, const QString& gamePath, const QString& gameFileName,
                               const QString& patchesFolder, QStringList* appliedNames, QString* error)
{
    return applyPatchChain(image, gamePath, gameFileName, patchesFolder, appliedNames, error);
}
