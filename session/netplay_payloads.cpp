/*
 * Packs snapshots, rewind previews, run timers and port input into bytes or JSON, and reads such
 * data and peers' commands back within fixed limits. Snapshots and previews share one frame made
 * by withLength: a JSON length, the JSON, then a tail, which the two matching readers cut apart
 * again. Byte messages are parsed by jsonObjectOf, whose valid flag is tested only after the
 * fields were looked up in the possibly empty object. Readers that fill a caller's variables work
 * on locals first, so a refusal changes nothing there. No state is kept between calls.
 */
#include "session/netplay_payloads.h"

#include "app/json_decimal.h"
#include "core/sized_blob.h"
#include "netplay/command_gate.h"
#include "netplay/session_values.h"
#include "netplay/rollback/frame_input.h"
#include "session/command_kind_sets.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

#include <climits>
#include <cstring>

namespace {

constexpr qsizetype kLengthBytes = 4;
// The JSON length and the state's own size prefix take four bytes each.
constexpr qsizetype kSmallestSnapshot = 8;
// 40 packet bytes make 14 groups of three, the last one padded, and so 14 * 4 = 56 characters; 96
// characters hold 70 to 72 bytes.
constexpr int kPlainPacketBase64 = 56;
constexpr int kPicoPacketBase64 = 96;
constexpr int kPointerPorts = 3;
constexpr int kPortCount = 8;
// The largest whole number a double holds exactly.
constexpr qint64 kLargestWholeNumber = qint64(1) << 53;

// Kind limits of a peer's command: the value must stay below them.
constexpr quint32 kSlotCount = 10;
constexpr quint32 kRegionCount = 4;
constexpr quint32 kPortFlagValues = 16;
constexpr quint32 kAttachValues = 16;
constexpr quint32 kLastDeviceKind = 6;

const QString kImageKey = QStringLiteral("image");
const QString kAspectKey = QStringLiteral("aspect");
const QString kLinkPreviewKey = QStringLiteral("linkPreview");
const QString kInputKey = QStringLiteral("input");

QJsonObject jsonObjectOf(QByteArrayView bytes, bool& valid)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.toByteArray(), &error);
    valid = error.error == QJsonParseError::NoError && document.isObject();
    return valid ? document.object() : QJsonObject();
}

QByteArray withLength(const QByteArray& json, const QByteArray& tail)
{
    QByteArray message(kLengthBytes, Qt::Uninitialized);
    // The four bytes are uninitialised until this write; a JSON of 300 bytes gives 00 00 01 2C.
    qToBigEndian<quint32>(quint32(json.size()), message.data());
    message.reserve(kLengthBytes + json.size() + tail.size());
    message += json;
    message += tail;
    return message;
}

quint16 portButtons(const PortInputSnapshot& input, int port)
{
    quint16 buttons = 0;
    std::memcpy(&buttons, input.data() + port * PortInputRecord::kSize + PortInputRecord::kButtons, sizeof buttons);
    return buttons;
}

quint32 portPointerWord(const PortInputSnapshot& input, int port)
{
    const quint8* base = input.data() + port * PortInputRecord::kSize;
    qint16 x = 0;
    qint16 y = 0;
    std::memcpy(&x, base + PortInputRecord::kX, sizeof x);
    std::memcpy(&y, base + PortInputRecord::kY, sizeof y);
    // Going through quint16 stops a negative x from spreading its sign bits over y: x = -1 and y =
    // 2 give 0x0002FFFF.
    return quint32(quint16(x)) | quint32(quint16(y)) << 16;
}

// Where a peer may ask for a device kind: pads and none on any port, the
// second kind on ports 0 and 3, the others on port 0 only.
bool isPortDeviceAllowed(quint32 value)
{
    const quint32 port = portOfArgument(qint32(value));
    const quint32 device = portValueOfArgument(qint32(value));
    if (device > kLastDeviceKind)
        return false;
    if (device <= 1)
        return true;
    if (device == 2)
        return port == 0 || port == 3;
    return port == 0;
}

// The on bit and the off bit of one unit may not come together: 5 (bits 0 and 2) and 10 (bits 1
// and 3) are refused, while 6 switches one unit on and the other off and passes. 0 passes too.
bool isAttachValue(quint32 value)
{
    // Bits: 0 Sega CD on, 1 32X on, 2 Sega CD off, 3 32X off.
    return value < kAttachValues && (value & 5) != 5 && (value & 10) != 10;
}

// The argument arrives as unsigned, so a single upper bound refuses negative values as well: -1
// comes in as 4294967295.
bool isValueInRange(qint32 kind, quint32 value)
{
    switch (kind) {
    case CommandKind::QuickSave:
    case CommandKind::QuickLoad:
        return value < kSlotCount;
    case CommandKind::HardwareAttach:
        return isAttachValue(value);
    case CommandKind::Region:
        return value < kRegionCount;
    case CommandKind::PortConnected:
    case CommandKind::SixButton:
        return value < kPortFlagValues;
    case CommandKind::PortDevice:
        return isPortDeviceAllowed(value);
    default:
        return true;
    }
}

// Entries are appended as they pass, so a false return can leave cheats partly filled;
// readNetworkCommand then drops the whole command. An empty array is a valid, empty list.
bool readCheats(const QJsonValue& value, CheatList& cheats)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    if (array.size() > NetplayPayloads::kCheatCountLimit)
        return false;
    cheats.reserve(array.size());
    for (const QJsonValue& item : array) {
        const QJsonObject entry = item.toObject();
        const QJsonValue code = entry.value(QStringLiteral("code"));
        const QJsonValue description = entry.value(QStringLiteral("description"));
        const QJsonValue enabled = entry.value(QStringLiteral("enabled"));
        if (!item.isObject() || !code.isString() || !description.isString() || !enabled.isBool())
            return false;
        const QString codeText = code.toString();
        const QString descriptionText = description.toString();
        if (codeText.size() > NetplayPayloads::kCheatCodeLimit
            || descriptionText.size() > NetplayPayloads::kCheatDescriptionLimit)
            return false;
        cheats.append(CheatEntry {codeText, descriptionText, enabled.toBool()});
    }
    return true;
}

// The format follows from the leading bytes alone; nullptr makes readBoundedPicture give up before
// it creates a reader. The returned texts are literals, so the caller frees nothing.
const char* pictureFormatOf(const QByteArray& bytes)
{
    static const QByteArray png = QByteArrayLiteral("\x89PNG\r\n\x1a\n");
    if (bytes.startsWith(png))
        return "png";
    if (bytes.startsWith(QByteArrayLiteral("\xff\xd8\xff")))
        return "jpeg";
    return nullptr;
}

} // namespace

bool readNetplaySnapshot(const QByteArray& payload, NetplaySnapshotParts& parts)
{
    if (payload.size() < kSmallestSnapshot || payload.size() > NetplayPayloads::kSnapshotLimit)
        return false;
    const quint32 jsonLength = qFromBigEndian<quint32>(payload.constData());
    // The 8 covers the length field and the state's four-byte size, so reading that size below
    // stays inside the payload: a JSON of 100 bytes needs a payload of at least 108.
    if (jsonLength > quint32(NetplayPayloads::kSnapshotJsonLimit) || qsizetype(jsonLength) + 8 > payload.size())
        return false;
    const QByteArrayView state = QByteArrayView(payload).sliced(kLengthBytes + jsonLength);
    // qCompress puts the uncompressed size in front of its stream, so a state that declares too
    // much is refused before it is inflated.
    if (qFromBigEndian<quint32>(state.data()) > quint32(NetplayPayloads::kSnapshotLimit))
        return false;
    bool valid = false;
    const QJsonObject json = jsonObjectOf(QByteArrayView(payload).sliced(kLengthBytes, jsonLength), valid);
    const QJsonValue configuration = json.value(QStringLiteral("configuration"));
    const std::optional<quint64> epoch = SessionValues::readEpoch(json.value(QStringLiteral("epoch")));
    if (!valid || !configuration.isObject() || !epoch)
        return false;
    QByteArray inflated = inflateSizedBlob(state.toByteArray());
    if (inflated.isEmpty())
        return false;
    parts.json = json;
    parts.configuration = configuration.toObject();
    parts.epoch = *epoch;
    parts.state = std::move(inflated);
    return true;
}

// json is taken by value, so removing the picture keys leaves the caller's object as it was.
QByteArray writeNetplaySnapshot(QJsonObject json, const QByteArray& state)
{
    QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
    if (text.size() > NetplayPayloads::kSnapshotJsonLimit) {
        json.remove(kImageKey);
        json.remove(kLinkPreviewKey);
        json.remove(kAspectKey);
        text = QJsonDocument(json).toJson(QJsonDocument::Compact);
    }
    // Level 1 is zlib's fastest. The call also writes the size prefix that readNetplaySnapshot
    // checks.
    return withLength(text, qCompress(state, 1));
}

bool readRewindPreview(const QByteArray& message, RewindPreviewParts& parts)
{
    if (message.size() < kLengthBytes)
        return false;
    const quint32 jsonLength = qFromBigEndian<quint32>(message.constData());
    if (jsonLength > quint32(NetplayPayloads::kPreviewJsonLimit)
        || kLengthBytes + qsizetype(jsonLength) > message.size())
        return false;
    bool valid = false;
    const QJsonObject json = jsonObjectOf(QByteArrayView(message).sliced(kLengthBytes, jsonLength), valid);
    const std::optional<quint64> epoch = decimalFromJson(json.value(QStringLiteral("epoch")));
    const std::optional<qint64> remaining =
        SessionValues::readInteger(json.value(QStringLiteral("remaining")), 0, kLargestWholeNumber);
    const std::optional<qint64> total =
        SessionValues::readInteger(json.value(QStringLiteral("total")), 0, kLargestWholeNumber);
    if (!valid || !epoch || !remaining || !total || *remaining > *total)
        return false;
    parts.json = json;
    parts.epoch = *epoch;
    parts.remaining = *remaining;
    parts.total = *total;
    // With 200 bytes of JSON in a message of 1200, the picture is the 996 bytes from offset 204;
    // when the JSON ends the message, the slice is empty.
    parts.picture = message.sliced(kLengthBytes + jsonLength);
    return true;
}

QByteArray writeRewindPreview(const QJsonObject& json, const QByteArray& picture)
{
    return withLength(QJsonDocument(json).toJson(QJsonDocument::Compact), picture);
}

// Text keeps all 64 bits of a counter, while a JSON number read as a double is exact only up to
// 2^53.
void writeRunTimerJson(QJsonObject& json, quint64 frames, quint64 ticks)
{
    json.insert(QStringLiteral("runFrames"), QString::number(frames));
    json.insert(QStringLiteral("runTicks"), QString::number(ticks));
}

bool readRunTimerJson(const QJsonObject& json, quint64& frames, quint64& ticks)
{
    const std::optional<quint64> readFrames = decimalFromJson(json.value(QStringLiteral("runFrames")));
    const std::optional<quint64> readTicks = decimalFromJson(json.value(QStringLiteral("runTicks")));
    if (!readFrames || !readTicks)
        return false;
    frames = *readFrames;
    ticks = *readTicks;
    return true;
}

void writeInputJson(QJsonObject& json, const PortInputSnapshot& input)
{
    FrameInput packet;
    for (int port = 0; port < kPortCount; ++port)
        packet.pads[size_t(port)] = portButtons(input, port);
    for (int port = 0; port < kPointerPorts; ++port) {
        // Only the lowest bit of the off-screen byte travels. Being a quint64 it can be shifted by
        // 32: flag 1, x 16 and y 32 become 0x100200010.
        const quint64 flag = input[size_t(port) * PortInputRecord::kSize + PortInputRecord::kOffScreen] & 1;
        packet.devices[size_t(port)] = flag << 32 | portPointerWord(input, port);
    }
    json.insert(kInputKey, QString::fromLatin1(encodeFrameInput(packet).toBase64()));
}

bool mergeInputJson(const QJsonObject& json, PortInputSnapshot& display)
{
    const QString text = json.value(kInputKey).toString();
    // A missing key, or one that is not a string, reads as an empty text and fails here.
    if (text.size() != kPlainPacketBase64 && text.size() != kPicoPacketBase64)
        return false;
    // Without the abort option Qt skips characters outside the Base64 alphabet, and a damaged text
    // would decode to other bytes instead of failing.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    FrameInput packet;
    if (!decoded || !decodeFrameInput(*decoded, packet))
        return false;
    for (int port = 0; port < kPortCount; ++port) {
        quint8* base = display.data() + port * PortInputRecord::kSize;
        if (base[PortInputRecord::kDeviceCode] == 0)
            continue;
        const quint16 buttons = packet.pads[size_t(port)];
        std::memcpy(base + PortInputRecord::kButtons, &buttons, sizeof buttons);
        if (port >= kPointerPorts)
            continue;
        const quint64 device = packet.devices[size_t(port)];
        // Undoes portPointerWord: the low 16 bits are x, the next 16 are y, and the narrowing cast
        // restores the sign, so 0xFFFF is -1 again.
        const qint16 x = qint16(device & 0xFFFF);
        const qint16 y = qint16((device >> 16) & 0xFFFF);
        std::memcpy(base + PortInputRecord::kX, &x, sizeof x);
        std::memcpy(base + PortInputRecord::kY, &y, sizeof y);
        base[PortInputRecord::kOffScreen] = quint8((device >> 32) & 1);
    }
    return true;
}

QImage readBoundedPicture(const QByteArray& bytes)
{
    const char* format = pictureFormatOf(bytes);
    if (!format)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer, format);
    // size() reports the dimensions without decoding the pixels, so an oversized picture is
    // refused before its memory is taken. A reader that cannot tell the size returns an invalid
    // one, which is refused too.
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty() || declared.width() > NetplayPayloads::kPictureSideLimit
        || declared.height() > NetplayPayloads::kPictureSideLimit)
        return {};
    QImage image;
    if (!reader.read(&image) || image.width() > NetplayPayloads::kPictureSideLimit
        || image.height() > NetplayPayloads::kPictureSideLimit)
        return {};
    return image;
}

QByteArray pictureBytes(const QImage& image, const char* format, int quality)
{
    // Empty bytes mean no picture to previewPicture and addSnapshotPicture, so both can pass a
    // null image on without a test of their own.
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return bytes;
}

std::optional<SessionCommand> readNetworkCommand(const QByteArray& bytes)
{
    // The kind is unknown until the JSON is parsed, so the larger limit comes first and the
    // smaller one follows for kinds other than the cheat list: 100000 bytes pass only as cheats.
    if (bytes.size() > NetplayPayloads::kCheatCommandLimit)
        return std::nullopt;
    bool valid = false;
    const QJsonObject json = jsonObjectOf(bytes, valid);
    const QJsonValue argument = json.value(QStringLiteral("value"));
    const std::optional<qint64> kind = SessionValues::readInteger(json.value(QStringLiteral("type")), 0, INT_MAX);
    // A command without a value runs with 0; a value that is present but null is not undefined and
    // goes through readInteger.
    const std::optional<qint64> value =
        argument.isUndefined() ? std::optional<qint64>(0) : SessionValues::readInteger(argument, INT_MIN, INT_MAX);
    if (!valid || !kind || !value || !CommandKindSets::networkForwarded.contains(int(*kind)))
        return std::nullopt;
    if (*kind != CommandKind::Cheats && bytes.size() > NetplayPayloads::kCommandLimit)
        return std::nullopt;
    SessionCommand command;
    command.kind = qint32(*kind);
    command.intArg = qint32(*value);
    // Set here and not read from the JSON, so a peer cannot choose it.
    command.fromNetwork = true;
    if (!isValueInRange(command.kind, quint32(command.intArg)))
        return std::nullopt;
    if (command.kind == CommandKind::Cheats && !readCheats(json.value(QStringLiteral("cheats")), command.cheats))
        return std::nullopt;
    return command;
}

int heldInputCommandValue(const QByteArray& bytes)
{
    if (!CommandGate::isHeldInputCommand(bytes))
        return -1;
    return CommandGate::isHeldInputRelease(bytes) ? 0 : 1;
}
