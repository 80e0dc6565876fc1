// Control messages as a peer may send them: the reader refuses what is not a
// JSON object within 16384 bytes; the field readers answer anything; a
// message the transport writes back reads the same.
#include "fuzz_input.h"
#include "net/control_message.h"
#include "net/peer_info.h"
#include "net/transport_frame.h"

#include <QJsonArray>

#include <cstdint>

using namespace vimo::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray payload(reinterpret_cast<const char*>(data), qsizetype(size));
    QJsonObject message;
    if (!readControlMessage(payload, message)) {
        require(message.isEmpty());
        return 0;
    }
    require(payload.size() <= kControlPayloadLimit);
    const QString type = messageType(message);
    const int protocol = integerField(message, QStringLiteral("protocol"), 0);
    const QString reason = textField(message, QStringLiteral("reason"), 256);
    require(reason.size() <= 256);
    const quint64 id = peerIdFromText(message.value(QStringLiteral("id")));
    for (const QJsonValue& element : message.value(QStringLiteral("peers")).toArray())
        require(peerInfoFromJson(element).role <= 8);

    QJsonObject again;
    require(readControlMessage(compactJson(message), again) || compactJson(message).size() > kControlPayloadLimit);
    if (!again.isEmpty()) {
        require(messageType(again) == type && integerField(again, QStringLiteral("protocol"), 0) == protocol);
        require(peerIdFromText(again.value(QStringLiteral("id"))) == id);
    }
    return 0;
}
