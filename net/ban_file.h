#pragma once

#include <QMap>
#include <QString>

namespace vimo::net {

// "netplay-bans.json": permanent bans as identity fingerprint -> nickname at
// the time of the ban, at most 65536 bytes. Written as one indented JSON
// object, owner-only, replaced atomically; read from that form or from the
// array forms of earlier versions. Only keys of 64 lower-case hexadecimal
// digits are bans: any other entry could never match and is skipped.
using BanTable = QMap<QString, QString>;

constexpr qsizetype kBanFileLimit = 65536;

bool isIdentityFingerprint(const QString& text);

// bans is emptied first. A missing file is no bans and no message; a failure
// leaves no bans and says why ("Ban file is too large", "Ban file is invalid",
// or the file's own text). A file open to other users is made owner-only
// first, and notice says so; one that cannot be is read all the same (its
// bans still hold) and notice says that it stays open.
bool readBanFile(const QString& path, BanTable& bans, QString* error, QString* notice = nullptr);

// Creates the folder when missing ("Cannot create ban directory"); the old
// file stays when anything fails ("Ban file limit exceeded", the file's text).
bool writeBanFile(const QString& path, const BanTable& bans, QString* error);

} // namespace vimo::net
