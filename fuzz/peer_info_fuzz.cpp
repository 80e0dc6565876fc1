// PeerInfo records from peers: any JSON value reads as a record with a role of
// 0..8, and a record written back reads the same.
#include "fuzz_input.h"
#include "net/peer_info.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>

using namespace vimo::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QJsonValue value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    const PeerInfo peer = peerInfoFromJson(value);
    require(peer.role <= 8 && peer.connected);
    const PeerInfo again = peerInfoFromJson(peerInfoToJson(peer));
    require(again.id == peer.id && again.nickname == peer.nickname && again.identity == peer.identity && again.role == peer.role);
    return 0;
}
