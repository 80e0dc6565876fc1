#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The description of a shared game's files, identified by the SHA-256 of its
// canonical JSON form. A received manifest is outside input: parsing rebuilds
// the canonical form from the parsed values and never trusts its "id".

inline constexpr int kMaxManifestFiles = 512;
inline constexpr qint64 kMaxManifestBytes = 131072;
inline constexpr qint64 kMaxTransferSize = 34359738368LL;

struct MediaManifestFile {
    QString name;
    qint64 size = 0;
    QByteArray sha256;
};

struct MediaManifest {
    QString entry;
    QList<MediaManifestFile> files;
    QByteArray id;
    qint64 totalSize = 0;
};

// Keys ascending, no white space, without "id".
QByteArray writeCanonicalManifest(const MediaManifest& manifest);
// The canonical form with "id" added.
QByteArray writeManifestWithId(const MediaManifest& manifest);
// The identity computed from the canonical form of the record.
QByteArray manifestIdentity(const MediaManifest& manifest);

std::optional<MediaManifest> parseManifest(const QByteArray& bytes, QString* error = nullptr);
bool validateManifest(const MediaManifest& manifest, QString* error = nullptr);
// The identity of parsed bytes as 64 lower-case hex digits; empty when they do not parse.
QString manifestSignature(const QByteArray& bytes);
