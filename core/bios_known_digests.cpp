/*
 * Turns the SHA-256 text of an image into the region or part number listed for it. The queries
 * share lookUp, which walks the fixed table first and then the rows added at run time, and answers
 * -1 when nothing matches; each query maps that to its own negative answer. Digests are compared
 * as exact text, so callers must pass the lower-case hexadecimal form that sha256Hex produces.
 */
#include "core/bios_known_digests.h"

#include <QCryptographicHash>
#include <QList>

namespace BiosManager {

namespace {

struct KnownDigest {
    BiosTable table;
    int regionOrKind;
    const char* sha256;
};

const KnownDigest kShipped[] = {
    {BiosTable::SegaCd, 1, "e8dbee3edcd1b2751c72c1d9ae0dac1aacd9203804bfc1a35ea098d8778bcb1c"},
    {BiosTable::SegaCd, 1, "923eb9da740f98ab1572085e3d351e2c0982df0906b0b99efb68a9997c94cf8f"},
    {BiosTable::SegaCd, 2, "807384678ef259494d943eddb6954dfc7069693d0dde0c424e2028488d88e81a"},
    {BiosTable::SegaCd, 2, "b1c2036b79467514eaaa69c76e5ba83801621e821059caa53cb921a0b21e3af4"},
    {BiosTable::SegaCd, 3, "16735df92fcc1d0fc6a1eced244867e95281c5006340926082b74e363e073dc4"},
    {BiosTable::MegaLd, 1, "dca942d977217f703d8d1c6eb1aeb6b32c78ecc421486bbb46c459d385161c94"},
    {BiosTable::MegaLd, 2, "e89b5a319f66406611ec82fe5c4aa6827c175a05135bd7bd177366cba0465021"},
};

struct AddedDigest {
    BiosTable table;
    int regionOrKind;
    QByteArray sha256;
};

// A function-local static is built on first use, so the list is ready whatever order other globals
// start in.
QList<AddedDigest>& addedDigests()
{
    static QList<AddedDigest> added;
    return added;
}

// The region or part of the first matching row (of the wanted part when one
// is given), or -1.
int lookUp(BiosTable table, const QByteArray& sha256Hex, int wanted = -1)
{
    const auto matches = [&](BiosTable rowTable, int rowValue, const char* rowDigest) {
        return rowTable == table && (wanted < 0 || rowValue == wanted) && sha256Hex == rowDigest;
    };
    for (const KnownDigest& row : kShipped) {
        if (matches(row.table, row.regionOrKind, row.sha256))
            return row.regionOrKind;
    }
    for (const AddedDigest& row : addedDigests()) {
        if (matches(row.table, row.regionOrKind, row.sha256.constData()))
            return row.regionOrKind;
    }
    return -1;
}

} // namespace

int knownSegaCdRegion(const QByteArray& sha256Hex)
{
    // lookUp gives -1 for an unknown digest, which becomes 0 here.
    return qMax(0, lookUp(BiosTable::SegaCd, sha256Hex));
}

int knownMegaLdRegion(const QByteArray& sha256Hex)
{
    return qMax(0, lookUp(BiosTable::MegaLd, sha256Hex));
}

bool isAdded32xDigest(int kind, const QByteArray& sha256Hex)
{
    // A negative kind must stop here: lookUp would take -1 as "any part" and also answer -1 for an
    // unknown digest, which would equal kind and count as a match.
    return kind >= 0 && lookUp(BiosTable::X32, sha256Hex, kind) == kind;
}

void addKnownBiosDigest(BiosTable table, int regionOrKind, const QByteArray& sha256Hex)
{
    addedDigests().append({table, regionOrKind, sha256Hex});
}

QByteArray sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace BiosManager
