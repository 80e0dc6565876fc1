#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The readers of a release as the release site describes it: the tag of the
// "latest" redirect and the descriptor "update.json". Outside input: nothing
// here trusts a size, a name or an address it has not checked.

inline constexpr qint64 kReleaseAssetSizeLimit = 536870912;
inline constexpr qint64 kReleaseDescriptorLimit = 1048576;

// "1.4.2" for the tag "v1.4.2"; empty unless the whole tag is "v" and three
// dotted numbers of 1 to 8 digits.
QString releaseVersionFromTag(const QString& tag);

// Whether the dotted version release is strictly newer than running,
// segment by segment numerically.
bool isNewerVersion(const QString& release, const QString& running);

struct ReleaseAsset {
    QUrl downloadUrl;
    QByteArray digest; // 32 bytes
    qint64 size = 0;
};

struct DescriptorReading {
    bool valid = false;      // an object of this tag, not a draft nor a pre-release, with assets
    bool hasAsset = false;   // the first asset of the expected name passed every rule
    QString notes;
    ReleaseAsset asset;
};

// Reads update.json for the release tag: the asset named assetName must be
// uploaded, have a digest "sha256:<64 hex>", 1 to 512 MiB, and the download
// address expectedUrl exactly.
DescriptorReading readReleaseDescriptor(const QByteArray& bytes, const QString& tag, const QString& assetName,
                                        const QUrl& expectedUrl);
