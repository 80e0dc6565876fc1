#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QSettings;

// Where releases come from and whom they must be signed by: the release
// site root (https, or http on a loopback host, ending in "/"), the
// repository path "<owner>/<repository>" and the Ed25519 key of the
// release descriptors. Build settings give the defaults; the settings
// "updates/server" and "updates/publicKey" replace them.
struct UpdateReleaseSource {
    QString root;
    QString repository;
    QByteArray publicKey;

    // root + repository + "/releases/"; empty without a root.
    QString releasesBase() const;
    // A release site and a key: without either no release can be accepted.
    bool isConfigured() const;
};

// The failure text of a check that has no release site or key to use.
inline constexpr char kNoUpdateSourceText[] = "В этой сборке не задан источник обновлений: проверка обновлений недоступна.";

// The site root for text, normalised to end in "/"; empty for a text that
// is not an https address, or http on a loopback host, without user
// information, query or fragment.
QString releaseSiteRootFromText(const QString& text);

// The source the build and the settings name. An unusable setting is
// ignored (the build's value stays) and adds an English line to warnings.
UpdateReleaseSource readUpdateReleaseSource(const QSettings& settings, QStringList* warnings);
