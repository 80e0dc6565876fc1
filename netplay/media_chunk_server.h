#pragma once

#include "netplay/prepared_media.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Answers one peer's chunk request from the shared source: the reply bytes,
// or empty bytes and the refusal in error. Keeps no state between requests; a
// file on disk is served only while its size and modification time are the
// prepared ones.
QByteArray serveMediaChunk(const PreparedMedia& source, QByteArrayView request, QString* error);
