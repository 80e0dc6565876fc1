#pragma once

#include <QString>

class UpdateService;
struct UpdateReleaseSource;
struct UpdateResult;

// The platform part of every release asset's name and of the downloaded file.
inline constexpr char kUpdateAssetSuffix[] = "linux-x86_64.tar.gz";

QString releaseAssetName(const QString& version);
QByteArray updateUserAgent(const QString& appVersion);

// Finds whether the release site's latest release is newer than appVersion
// and, if so, accepts its asset for this platform: result.version and the
// asset on success, result.version empty when up to date, result.error on a
// failure. The descriptor counts only with a valid signature of the
// source's key, checked before it is read.
void checkLatestRelease(const UpdateService* service, const UpdateReleaseSource& source, UpdateResult& result,
                        const QString& appVersion);
