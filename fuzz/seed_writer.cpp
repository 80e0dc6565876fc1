// fuzz_seed_writer <corpus folder>: writes the seeds that our own writers
// make (state files, rewind blobs, cheat files) into <corpus>/<target>/, each
// under a fixed name, so that a second run writes the same files.
#include "cheats/cheat_file.h"
#include "core/state_file_format.h"
#include "session/rewind_codec.h"
#include "session/rewind_state_blob.h"
#include "achievements/achievement_progress_blob.h"
#include "net/datagram_format.h"
#include "netplay/rollback/player_input.h"
#include "netplay/session_ops.h"
#include "netplay/snapshot_transfer.h"
#include "session/netplay_payloads.h"
#include "state_file_fuzz.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <cstdio>

namespace {

// The bytes follow from the size and seed alone, so each run makes the same ones. Byte k is k * 31
// + seed, shifted right by k % 3 and cut to eight bits: with seed 1, k = 4 gives 125 >> 1 = 62,
// and k = 9 gives 280, kept as 24. Size 0 gives an empty array.
QByteArray pattern(qsizetype size, int seed)
{
    QByteArray bytes(size, '\0');
    for (qsizetype k = 0; k < size; ++k)
        bytes[k] = char((k * 31 + seed) >> (k % 3));
    return bytes;
}

// Big-endian, as the fuzz targets read their two size bytes: the first one is shifted up by eight.
QByteArray bigEndian16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// One target's folder in the corpus. The first failure sticks: m_ok never turns true again after
// the constructor, so a caller writes all its seeds and asks ok() once at the end.
class SeedFolder {
public:
    SeedFolder(const QString& corpus, const char* target)
        : m_folder(QDir(corpus).filePath(QString::fromLatin1(target)))
    {
        // mkpath also succeeds when the folder is already there, which a second run relies on.
        m_ok = QDir().mkpath(m_folder);
    }

    void write(const char* name, const QByteArray& bytes)
    {
        // Truncating matters on a second run: without it, a seed that got shorter would keep the
        // tail of its old file.
        QFile file(QDir(m_folder).filePath(QStringLiteral("seed-") + QString::fromLatin1(name)));
        // The order of the terms counts. After an earlier failure the file is not even opened, and
        // a write of fewer bytes than asked is a failure too.
        m_ok = m_ok && file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

    bool ok() const { return m_ok; }

private:
    QString m_folder;
    bool m_ok = false;
};

bool writeStateFiles(const QString& corpus)
{
    SeedFolder seeds(corpus, "state_file_fuzz");
    const QByteArray state = pattern(256, 1);
    const QByteArray progress = pattern(40, 2);
    const QByteArray timeline = pattern(24, 3);
    // The payload bare, with each block alone and with both. In the last one the host block is
    // wrapped first, so the script block is the outer layer.
    const struct {
        const char* name;
        QByteArray payload;
    } payloads[] = {
        {"plain", state},
        {"host", StateFile::wrapHostBlock(state, progress)},
        {"script", StateFile::wrapScriptBlock(state, timeline)},
        {"script-host", StateFile::wrapScriptBlock(StateFile::wrapHostBlock(state, progress), timeline)},
    };
    // Each payload gives two seeds, eight in all: mode byte 0 leads a whole state file and mode
    // byte 1 the payload alone, which gets to the block readers without a file header around it.
    for (const auto& [name, payload] : payloads) {
        const QByteArray file = StateFile::fileBytes(fuzzContentDigest(), fuzzStateCompatibility(), payload);
        seeds.write((QByteArray(name) + "-file").constData(), QByteArray(1, '\0') + file);
        seeds.write((QByteArray(name) + "-payload").constData(), QByteArray(1, '\1') + payload);
    }
    return seeds.ok();
}

// A mode byte, then the mode's fields (see the target).
bool writeAchievementBlobs(const QString& corpus)
{
    SeedFolder seeds(corpus, "achievement_blobs_fuzz");
    // An eight-byte tag, six big-endian words and 16 bytes of data, 48 bytes together. The words
    // are written out by hand here, so a change of the snapshot layout has to be repeated in this
    // line.
    QByteArray snapshot = QByteArray("VCACHS01") + bigEndian32(2) + bigEndian32(16) + bigEndian32(16) + bigEndian32(0)
        + bigEndian32(8) + bigEndian32(0xFFFFFFFFu) + pattern(16, 8);
    seeds.write("snapshot", QByteArray(1, '\0') + bigEndian32(12) + bigEndian32(8) + snapshot);
    // Frame, fill, seal, in this order: the 40 bytes after the header are replaced before seal
    // runs, so that it works on the final content. Filling after it would change bytes that are
    // already sealed.
    QByteArray progress = AchievementProgressBlob::frame(pattern(32, 9), pattern(32, 10), 40);
    progress.replace(AchievementProgressBlob::kHeaderSize, 40, pattern(40, 11));
    AchievementProgressBlob::seal(progress, true);
    seeds.write("progress", QByteArray(1, '\1') + QByteArray(1, '\0') + progress);
    return seeds.ok();
}

bool writeRewindStateBlobs(const QString& corpus)
{
    // The bare pattern is for the path where split hands the whole blob back as core state. The
    // wrapped ones are for the target's size sum and its wrap back to the same bytes, once with a
    // core of 128 bytes and once with none.
    SeedFolder seeds(corpus, "rewind_state_blob_fuzz");
    seeds.write("core", pattern(128, 4));
    seeds.write("wrapped", RewindStateBlob::wrap(pattern(128, 4), pattern(32, 5)));
    seeds.write("empty-core", RewindStateBlob::wrap({}, pattern(32, 5)));
    return seeds.ok();
}

// Inputs of the codec target: a mode byte, then that mode's fields.
bool writeRewindCodecInputs(const QString& corpus)
{
    SeedFolder seeds(corpus, "rewind_codec_fuzz");
    const QByteArray reference = pattern(4096, 6);
    // The copy shares its bytes with reference until replace detaches it, so reference stays as it
    // was. The two then differ at most in bytes 100 to 163, which leaves a delta little to store.
    QByteArray target = reference;
    target.replace(100, 64, pattern(64, 7));
    for (const auto& [name, blob] : {std::pair {"delta", rewindCompress(target, reference)},
                                     std::pair {"full", rewindCompress(target, {})}}) {
        // The flag comes from blob.delta and not from the seed's name, so it fits the data
        // whichever form rewindCompress chose. The reference is written for the full blob too,
        // since its length field promises it. The compressed data comes last and needs no length.
        seeds.write((QByteArray("blob-") + name).constData(),
                    QByteArray(1, '\0') + char(blob.delta ? 1 : 0) + bigEndian32(quint32(blob.fullLength))
                        + bigEndian32(quint32(reference.size())) + reference + blob.data);
    }
    // qCompress puts its own big-endian length in front of the zlib data, so 4096 stands here
    // twice: once as the mode's field and once in the compressed data.
    seeds.write("inflate", QByteArray(1, '\2') + bigEndian32(4096) + qCompress(target, 9));
    // Only the target's length is written; the reference is whatever follows it.
    seeds.write("round-trip", QByteArray(1, '\3') + bigEndian32(quint32(target.size())) + target + reference);
    return seeds.ok();
}

bool writeCheatFiles(const QString& corpus)
{
    SeedFolder seeds(corpus, "cheat_file_fuzz");
    seeds.write("empty", cheatFileBytes({}));
    // One enabled entry with a name outside Latin-1, and one disabled entry with no description.
    seeds.write("68000", cheatFileBytes({
        {QStringLiteral("ABCD-EFGH+123456:0001"), QStringLiteral("Бессмертие"), true},
        {QStringLiteral("FF0000:0000"), QString(), false},
    }));
    seeds.write("8-bit", cheatFileBytes({
        {QStringLiteral("ABC-DEF-123"), QStringLiteral("Lives"), true},
        {QStringLiteral("C000:1A+01C000:FF"), QStringLiteral("Level"), false},
    }));
    return seeds.ok();
}

// Datagrams of the channel: whole ones for the raw mode, and bodies without
// their tag for the mode in which the harness seals them.
bool writeDatagrams(const QString& corpus)
{
    SeedFolder seeds(corpus, "datagram_fuzz");
    const vimo::net::SecretBytes key = vimo::net::SecretBytes::fromBytes(QByteArray(32, '\x5a'));
    // A big-endian size, the datagram and one trailing byte. The size is taken from the argument,
    // so it is also right for a body whose tag was cut off.
    auto framed = [](const QByteArray& datagram) {
        return bigEndian16(quint16(datagram.size())) + datagram + QByteArray(1, '\x10');
    };
    QByteArray raw(1, '\0');
    QByteArray sealed(1, '\1');
    // The two arrays run in step. The sequence numbers start in order, jump ahead to 100, fall
    // back to 37 and then repeat 37 under another type. Only type 3 carries a payload, of 8, 16
    // and 32 bytes for k = 1, 2 and 4.
    const quint8 types[] = {1, 3, 3, 4, 3};
    const quint64 sequences[] = {1, 2, 100, 37, 37};
    for (int k = 0; k < 5; ++k) {
        vimo::net::DatagramHeader header;
        header.direction = 1;
        header.type = types[k];
        header.source = 1;
        header.sequence = sequences[k];
        const QByteArray payload = types[k] == 3 ? pattern(8 * k, quint8(k)) : QByteArray();
        const QByteArray datagram = vimo::net::sealDatagram(header, payload, key);
        raw += framed(datagram);
        // chopped returns a shortened copy, so both seeds hold the same five datagrams, one with
        // tags and one without.
        sealed += framed(datagram.chopped(vimo::net::kDatagramTagSize));
    }
    seeds.write("raw", raw);
    seeds.write("sealed", sealed);
    return seeds.ok();
}

// Frame input packets with and without the Pico record, and per-player
// inputs of both sizes behind their selector byte.
bool writeFrameInputs(const QString& corpus)
{
    FrameInput plain;
    plain.pads = {0x0010, 0x0020, 0, 0, 0, 0, 0, 0x8001};
    plain.devices = {0x0001FFFF0005, FrameInput::kDeviceFlag, 0};
    // A copy of plain with only the pico record changed, so both packets share their pads and
    // devices.
    FrameInput pico = plain;
    pico.pico = {1, 255, 8, 5, 0x40, 2, 0x30, 1};
    SeedFolder packets(corpus, "frame_input_fuzz");
    packets.write("plain", encodeFrameInput(plain));
    packets.write("pico", encodeFrameInput(pico));
    SeedFolder players(corpus, "player_input_fuzz");
    for (const bool withPico : {false, true}) {
        const int size = withPico ? PlayerInputBytes::kPicoSize : PlayerInputBytes::kPlainSize;
        QByteArray seed(1, char(withPico ? 0x03 : 0x0A));
        // Four records follow the selector byte, each a role byte and exactly size bytes. The
        // input encoded is the same for every role, so the seed is 1 + 4 * (1 + size) bytes long.
        for (int role = 0; role <= 3; ++role) {
            QByteArray bytes(size, '\0');
            encodePlayerInput(withPico ? pico : plain, 0, size, reinterpret_cast<quint8*>(bytes.data()));
            seed += char(role) + bytes;
        }
        players.write(withPico ? "pico" : "plain", seed);
    }
    return packets.ok() && players.ok();
}

// A host's roster for each kind of start, and queued datagrams of every
// fate behind their size and mode bytes.
bool writeRollbackInputs(const QString& corpus)
{
    SeedFolder rosters(corpus, "rollback_roster_fuzz");
    // The target takes the first byte apart: 0x11 gives a player limit of 1 + 1 = 2, no Pico game
    // and local id 1, which this roster holds. 0x0f below gives limit 8, a Pico game and local id
    // 0.
    rosters.write("two", QByteArray(1, '\x11') + R"([{"id":"0","role":1},{"id":"1","role":2},{"id":"7","role":0}])");
    rosters.write("pico", QByteArray(1, '\x0f') + R"([{"id":"0","role":1},{"id":"00","role":2}])");
    // 0x21 means limit 2 and local id 2. The entries have an id written as a number, a missing
    // role, the largest 64-bit id and a role used twice.
    rosters.write("odd", QByteArray(1, '\x21') + R"([{"id":2,"role":1},{"id":"0"},{"id":"18446744073709551615","role":1}])");
    SeedFolder datagrams(corpus, "rollback_inbound_queue_fuzz");
    // The hook's buffer becomes 1 + 2 * 33 = 67 bytes, so datagrams of 1 and 40 bytes fit into it,
    // and those of 300 and 8192 come out as -1.
    QByteArray queued(1, '\x02');
    // With the epoch's 8 bytes in front, length 0 gives a datagram too short to be queued, and
    // 8192 gives 8200 bytes, the most the target lets the queue take.
    for (const int length : {0, 1, 40, 300, 8192}) {
        // Bit 0 keeps the session's epoch and bit 1 takes the oldest datagram out. Per length,
        // three datagrams have the right epoch, one is off by one, and two steps take one out. The
        // high bits of 0x13 change nothing, as they only count when bit 0 is clear.
        for (const char mode : {'\x01', '\x03', '\x00', '\x13'})
            queued += bigEndian16(quint16(length)) + QByteArray(1, mode) + pattern(length, length);
    }
    datagrams.write("mixed", queued);
    // Through the whole session: each message type from the player and the
    // spectator with their magic stamped in, taken in and played on; every
    // other fate of a datagram (own or unknown sender, epoch off).
    SeedFolder session(corpus, "rollback_datagram_fuzz");
    QByteArray stamped;
    for (char type = 1; type <= 8; ++type) {
        for (const char sender : {'\x00', '\x01'}) {
            QByteArray body = pattern(40, type);
            // The type goes to byte 4 because the target overwrites bytes 0 to 3 with the link's
            // magic and sequence number.
            body[4] = type;
            // 0x64 sets bits 2, 5 and 6: stamp the datagram, let the session take it in, play a
            // frame. The sender in the low bits is 0 for the player or 1 for the spectator, which
            // makes 16 datagrams.
            stamped += QByteArray(1, char(0x64 | sender)) + bigEndian16(quint16(body.size())) + body;
        }
    }
    session.write("types", stamped);
    QByteArray fates;
    // In order: from the host itself, from an unknown id, stamped with the epoch one above,
    // stamped with it one below, unstamped from the player, and the same without the session being
    // idled.
    for (const char lead : {'\x62', '\x63', '\x2c', '\x3c', '\x20', '\x00'})
        fates += QByteArray(1, lead) + bigEndian16(300) + pattern(300, lead);
    session.write("fates", fates);
    // The player's link sends inputs that change every third frame while
    // the session plays: its predictions fail and it rolls back.
    QByteArray inputs;
    // 0xe0 sets bits 5 to 7: take datagrams in, play a frame, send the player's next input. That
    // input is the lead byte itself, so the low bits change it: 0xe0 for k = 0 to 2, 0xe1 for 3 to
    // 5, and 0xe0 again from k = 12. Those bits also pick the sender, but the datagram has size 0.
    for (int k = 0; k < 60; ++k)
        inputs += QByteArray(1, char(0xe0 | (k / 3) % 4)) + bigEndian16(0);
    session.write("inputs", inputs);
    return rosters.ok() && datagrams.ok() && session.ok();
}

bool writeGatewayAnswers(const QString& corpus)
{
    SeedFolder head(corpus, "http_head_fuzz");
    head.write("ok", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 7");
    // A status line without a reason phrase, a field with no space after its colon and a folded
    // continuation line.
    head.write("encoded", "HTTP/1.0 200\r\nTransfer-Encoding: chunked\r\nX:y\r\n folded");
    SeedFolder ssdp(corpus, "ssdp_answer_fuzz");
    ssdp.write("gateway", "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n"
                          "LOCATION: http://192.168.1.1:5000/desc.xml\r\n\r\n");
    SeedFolder xml(corpus, "gateway_xml_fuzz");
    xml.write("description", "<?xml version=\"1.0\"?><root><device><serviceList><service><serviceType>"
                             "urn:schemas-upnp-org:service:WANIPConnection:1</serviceType><controlURL>/ctl/IPConn</controlURL>"
                             "</service></serviceList></device></root>");
    xml.write("soap", "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                      "<u:GetExternalIPAddressResponse xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">"
                      "<NewExternalIPAddress>1.2.3.4</NewExternalIPAddress></u:GetExternalIPAddressResponse></s:Body></s:Envelope>");
    // A document type that declares an entity and a body that uses it.
    xml.write("dtd", "<!DOCTYPE root [<!ENTITY a \"b\">]><root>&a;</root>");
    return head.ok() && ssdp.ok() && xml.ok();
}

bool writeSessionOps(const QString& corpus)
{
    SeedFolder seeds(corpus, "session_op_fuzz");
    ParticipantRecord host;
    host.host = host.local = true;
    host.nickname = QStringLiteral("host");
    host.role = 1;
    ParticipantRecord guest;
    guest.id = 7;
    guest.role = 2;
    guest.matched = true;
    SessionOps::LobbyOp lobby;
    lobby.participants = {host, guest};
    // The configuration seed below reuses this layout, so a change here alters both seeds.
    lobby.layout = {false, 4, {1, 2, 0, 0}, true, 2};
    seeds.write("lobby", SessionOps::lobbyOp(lobby));
    SessionOps::SessionConfiguration configuration;
    configuration.name = QStringLiteral("game.md");
    configuration.open = true;
    configuration.manifest = pattern(64, 3);
    configuration.layout = lobby.layout;
    seeds.write("configuration", SessionOps::configuration(configuration));
    seeds.write("udp", SessionOps::udpOp(9000, vimo::net::SecretBytes::fromBytes(pattern(32, 1))));
    seeds.write("snapshot-offset", SessionOps::snapshotOffsetOp(65536, 3));
    // These two are written as JSON text, not through a SessionOps writer, so they don't follow a
    // change of the op format by themselves.
    seeds.write("held", R"({"type":38,"value":1})");
    seeds.write("command", R"({"type":8,"value":2})");
    return seeds.ok();
}

// A flag byte (bit 0 the link cable, the rest the client's id), then a
// kind-19 message or an assembled snapshot.
bool writeSnapshotTransfers(const QString& corpus)
{
    SeedFolder seeds(corpus, "snapshot_transfer_fuzz");
    // 7 << 1 leaves bit 0 clear, so there is no link cable, and makes the client's id 7. The
    // snapshot seed below agrees with that: its linkCable is false and its roster holds id 7.
    seeds.write("header", QByteArray(1, char(7 << 1)) + SnapshotTransfer::header(70000, 3));
    seeds.write("chunk", QByteArray(1, char(7 << 1)) + SnapshotTransfer::chunk(65536, 3, pattern(64, 2)));
    const QJsonObject json {
        {"configuration", QJsonObject {{"linkCable", false}, {"playerCount", 2}}},
        {"roster", QJsonArray {QJsonObject {{"id", "0"}, {"role", 1}}, QJsonObject {{"id", "7"}, {"role", 2}}}}};
    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
    QByteArray snapshot(4, '\0');
    // The length counts the encoded JSON bytes only; it marks where the text ends and the 16 bytes
    // after it begin.
    qToBigEndian(quint32(text.size()), snapshot.data());
    seeds.write("snapshot", QByteArray(1, char(7 << 1)) + snapshot + text + pattern(16, 5));
    return seeds.ok();
}

// A reader byte (0 snapshot, 1 preview, 2 command), then the bytes.
bool writeNetplayPayloads(const QString& corpus)
{
    SeedFolder seeds(corpus, "netplay_snapshot_fuzz");
    QImage picture(16, 12, QImage::Format_RGB32);
    picture.fill(0x336699);
    const QByteArray png = pictureBytes(picture, "png");
    QJsonObject snapshot {
        {"epoch", "3"},
        {"configuration", QJsonObject {{"coreVersion", "1.0"}, {"linkCable", false}}},
        {"roster", QJsonArray {QJsonObject {{"id", "0"}, {"role", 1}}}},
        {"paused", false},
        {"factor", 4},
        {"slots", 5},
        {"image", QString::fromLatin1(png.toBase64())},
        {"aspect", 1.25},
    };
    // Both helpers add their fields to the object, so they have to run before writeNetplaySnapshot
    // takes it. 8589934592 is 2 to the power of 33, a value that doesn't fit into 32 bits.
    writeRunTimerJson(snapshot, 120, 8589934592);
    writeInputJson(snapshot, PortInputSnapshot {});
    seeds.write("snapshot", QByteArray(1, '\0') + writeNetplaySnapshot(snapshot, pattern(256, 12)));
    QJsonObject preview {{"epoch", "3"}, {"remaining", 400}, {"total", 1000}, {"aspect", 1.25}};
    writeInputJson(preview, PortInputSnapshot {});
    seeds.write("preview", QByteArray(1, '\1') + writeRewindPreview(preview, png));
    // The same JSON as the preview seed, now with a JPEG picture in place of the PNG.
    seeds.write("preview-jpeg", QByteArray(1, '\1') + writeRewindPreview(preview, pictureBytes(picture, "jpeg", 65)));
    seeds.write("cheats", QByteArray(1, '\2')
                    + R"({"type":14,"value":0,"cheats":[{"code":"FF0003:0005","description":"a","enabled":true}]})");
    seeds.write("device", QByteArray(1, '\2') + R"({"type":12,"value":48})");
    seeds.write("held", QByteArray(1, '\2') + R"({"type":39,"value":0})");
    return seeds.ok();
}

} // namespace

// Exit code 2 means wrong usage, 1 that some seed could not be written and 0 that all were.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: fuzz_seed_writer <corpus folder>\n");
        return 2;
    }
    const QString corpus = QString::fromLocal8Bit(argv[1]);
    bool ok = writeStateFiles(corpus);
    // The call stands left of &&, so it runs even when ok is already false. With ok first, one
    // failed folder would keep every later writer from running.
    ok = writeRewindStateBlobs(corpus) && ok;
    ok = writeAchievementBlobs(corpus) && ok;
    ok = writeRewindCodecInputs(corpus) && ok;
    ok = writeCheatFiles(corpus) && ok;
    ok = writeDatagrams(corpus) && ok;
    ok = writeGatewayAnswers(corpus) && ok;
    ok = writeFrameInputs(corpus) && ok;
    ok = writeRollbackInputs(corpus) && ok;
    ok = writeSessionOps(corpus) && ok;
    ok = writeNetplayPayloads(corpus) && ok;
    ok = writeSnapshotTransfers(corpus) && ok;
    if (!ok)
        std::fprintf(stderr, "fuzz_seed_writer: could not write the seeds into %s\n", argv[1]);
    return ok ? 0 : 1;
}
