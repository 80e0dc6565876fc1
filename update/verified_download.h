#pragma once

#include "update/update_service.h"

// Streams the accepted asset into a private temporary file, hashing it as
// it is written, insists on the promised size and SHA-256 digest, then
// passes it to handOff. Nothing of the download survives the call.
void downloadVerifiedUpdate(const UpdateService* service, UpdateResult& result, const QString& appVersion,
                            const QUrl& downloadUrl, const QByteArray& digest, qint64 size,
                            const UpdateService::HandOff& handOff);
