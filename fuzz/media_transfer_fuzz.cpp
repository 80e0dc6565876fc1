// Media transfer bytes as a hostile peer may send them: a manifest, a
// request served from a small shared source, or replies stored by a download.
// The first byte picks which; a download writes only inside its scratch data
// folder's downloads.
#include "fuzz_input.h"
#include "netplay/media_chunk_server.h"
#include "netplay/media_chunks.h"
#include "netplay/media_download.h"
#include "netplay/media_manifest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <cstdint>

namespace {

PreparedMedia sharedSource()
{
    PreparedMedia media;
    const QByteArray sheet = "FILE \"game.bin\" BINARY\nTRACK 01 MODE1/2352\n";
    const QByteArray image(70000, 'g');
    for (const auto& [name, bytes] : {std::pair{QStringLiteral("game.bin"), image}, std::pair{QStringLiteral("game.cue"), sheet}}) {
        const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
        media.sharedFiles.append({name, bytes.size(), digest, {}, bytes, std::nullopt});
        media.manifest.files.append({name, bytes.size(), digest});
        media.manifest.totalSize += bytes.size();
    }
    media.manifest.entry = QStringLiteral("game.cue");
    media.manifest.id = manifestIdentity(media.manifest);
    return media;
}

// Every entry of the data folder lies under its netplay/downloads folder.
void requireInsideDownloads(const QString& data)
{
    QDirIterator it(data, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        require(path == data + QStringLiteral("/netplay") || path.startsWith(data + QStringLiteral("/netplay/downloads")));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const PreparedMedia source = sharedSource();
    FuzzInput input(data, size);
    const quint8 mode = input.byte();
    const QByteArray bytes = input.rest();
    switch (mode % 3) {
    case 0: {
        QString error;
        if (const auto manifest = parseManifest(bytes, &error))
            require(parseManifest(writeManifestWithId(*manifest)).has_value());
        else
            require(!error.isEmpty());
        break;
    }
    case 1: {
        QString error;
        const QByteArray reply = serveMediaChunk(source, bytes, &error);
        require(reply.isEmpty() != error.isEmpty() || (!reply.isEmpty() && decodeChunkReply(reply).has_value()));
        break;
    }
    case 2: {
        // A download of the genuine manifest fed replies that are raw input or
        // the genuine reply with one byte changed.
        QTemporaryDir folder;
        require(folder.isValid());
        MediaDownload download;
        QString error;
        require(download.accept(writeManifestWithId(source.manifest), folder.path(), {}, &error));
        FuzzInput replies(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
        QByteArray request;
        for (int round = 0; round < 8 && download.next(&request) == MediaDownload::Next::Request; ++round) {
            const quint8 choice = replies.byte();
            QByteArray reply = serveMediaChunk(source, request, &error);
            if (choice & 1) {
                reply = replies.take(replies.u32() % 65700);
            } else if (choice & 2) {
                const quint32 at = replies.u32() % quint32(reply.size());
                reply[at] = char(reply[at] ^ (replies.byte() | 1));
            }
            download.receive(reply, &error);
        }
        requireInsideDownloads(folder.path());
        break;
    }
    }
    return 0;
}
