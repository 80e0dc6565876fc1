// The identity texts of the BIOS files the loaded game uses.
#include "core/bios_identity.h"

#include "core/core_host.h"
#include "core/game_file_names.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonObject>

#include <algorithm>

namespace {

struct BiosIdentityRow {
    const char* name;
    qint64 size;
    const char* withoutFile;
};

// The last column is the text reported when no file can be opened: "missing", or the name of a
// built-in replacement for the 32X parts.
const BiosIdentityRow kRows[] = {
    {"bios_CD_J.bin", 131072, "missing"},           {"bios_CD_U.bin", 131072, "missing"},
    {"bios_CD_E.bin", 131072, "missing"},           {"32X_G_BIOS.BIN", 256, "builtin-32x-g-v1"},
    {"32X_M_BIOS.BIN", 2048, "builtin-32x-m-v1"},   {"32X_S_BIOS.BIN", 1024, "builtin-32x-s-v1"},
    {"bios_LD_J.bin", 131072, "missing"},           {"bios_LD_U.bin", 131072, "missing"},
};

const char* const k32xNames[] = {"32X_G_BIOS.BIN", "32X_M_BIOS.BIN", "32X_S_BIOS.BIN"};
const char* const kSegaCdNames[] = {"bios_CD_J.bin", "bios_CD_U.bin", "bios_CD_E.bin"};

} // namespace

bool isStandardBiosName(const QString& fileName)
{
    return std::any_of(std::begin(kRows), std::end(kRows),
                       [&fileName](const BiosIdentityRow& row) { return fileName == QLatin1String(row.name); });
}

// Gives an empty text for a name outside kRows, the SHA-256 in hex for a readable file of the
// right size, "invalid" for another size, and "unreadable" when reading breaks off. A 1000-byte
// 32X_G_BIOS.BIN is "invalid", not the built-in.
QString biosFileStatus(const QString& biosFolder, const QString& fileName, bool allowBuiltinMasterV2,
                       const std::array<QString, 3>& segaCdChoices)
{
    const BiosIdentityRow* row = nullptr;
    for (const BiosIdentityRow& candidate : kRows) {
        if (fileName == QLatin1String(candidate.name))
            row = &candidate;
    }
    if (!row)
        return QString();
    const QString path = biosFileName(biosFolder, fileName, segaCdChoices);
    QFile file(path);
    // A file that exists but cannot be opened counts as absent and falls through to the texts
    // below.
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        if (file.size() != row->size)
            return QStringLiteral("invalid");
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!hash.addData(&file))
            return QStringLiteral("unreadable");
        return QString::fromLatin1(hash.result().toHex());
    }
    // Reached only without a usable file, so a real Master SH2 image takes precedence over the
    // built-in v2.
    if (allowBuiltinMasterV2 && fileName == QLatin1String("32X_M_BIOS.BIN"))
        return QStringLiteral("builtin-32x-m-v2");
    return QString::fromLatin1(row->withoutFile);
}

void CoreHost::refresh32xBiosStatus()
{
    // Emptied first, so that after 32X use ends no old entries are left for biosIdentity to merge.
    biosStatus32x = QJsonObject();
    if (!(coreFeatureBits() & VCORE_FEATURE_32X_ACTIVE))
        return;
    const QString biosFolder = folderPath(QStringLiteral("bios"));
    const bool discGame = gameLoaded && !discs.isEmpty();
    for (const char* name : k32xNames) {
        const QString fileName = QString::fromLatin1(name);
        // The v2 Master text is allowed unless a disc game is loaded; for those an absent file is
        // reported as v1.
        biosStatus32x.insert(fileName, biosFileStatus(biosFolder, fileName, !discGame, {}));
    }
}

QJsonObject CoreHost::biosIdentity() const
{
    QJsonObject identity;
    const QString biosFolder = folderPath(QStringLiteral("bios"));
    if (megaLdLoaded) {
        const QString fileName = QString::fromLatin1(megaLdRegion == 2 ? "bios_LD_U.bin" : "bios_LD_J.bin");
        identity.insert(fileName, biosFileStatus(biosFolder, fileName, false, segaCdBiosChoices));
    } else if (isSegaCdActive()) {
        // All three regional names are listed, whichever region is running, so a change to any of
        // these files changes the identity.
        for (const char* name : kSegaCdNames) {
            const QString fileName = QString::fromLatin1(name);
            identity.insert(fileName, biosFileStatus(biosFolder, fileName, false, segaCdBiosChoices));
        }
    }
    // The 32X entries are those stored by the last refresh32xBiosStatus, while the disc entries
    // above are read from the files at this call. Both sets can be present together, giving six
    // entries for a Sega CD game with 32X active.
    for (auto it = biosStatus32x.constBegin(); it != biosStatus32x.constEnd(); ++it)
        identity.insert(it.key(), it.value());
    return identity;
}
