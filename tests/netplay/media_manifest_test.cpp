/*
 * Checks the two message formats of a media transfer: the JSON manifest that lists the files, and
 * the binary request and reply that fetch one chunk of a file. The manifest tests fill a
 * MediaManifest by hand, derive its id last with manifestIdentity, write it and parse it back;
 * malformed input goes to parseManifest as bytes and is told apart by its error text. The chunk
 * tests encode a message, compare its size and fields, then feed cut, lengthened or altered copies
 * to the decoders.
 */
#include "netplay/media_chunks.h"
#include "netplay/media_manifest.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

namespace {

// Gives the raw 32 bytes, as manifests and chunks hold a digest in memory; the JSON form carries
// the 64 hex digits that hex() makes of them.
QByteArray digestOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

MediaManifest sampleManifest()
{
    MediaManifest manifest;
    manifest.entry = QStringLiteral("game.cue");
    manifest.files = {{QStringLiteral("game_track01.bin"), 70000, digestOf("track")},
                      {QStringLiteral("game.cue"), 60, digestOf("sheet")}};
    // 70000 + 60, the sum of the sizes above. The JSON forms carry no total, so parseManifest has
    // to add it up again.
    manifest.totalSize = 70060;
    manifest.id = manifestIdentity(manifest);
    return manifest;
}

QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// A sent form written by hand, with the given file objects.
QByteArray sentForm(const QString& files, const QString& id, const QString& entry = QStringLiteral("game.cue"))
{
    // The three-argument arg() fills the markers in one pass, so a percent sign inside the file
    // objects would not be taken for a marker. The keys are deliberately left unsorted here.
    return QStringLiteral("{\"version\":1,\"entry\":\"%1\",\"files\":[%2],\"id\":\"%3\"}").arg(entry, files, id).toUtf8();
}

// EXPECT_FALSE lets the test run on, so when a manifest is accepted by mistake the caller still
// compares the error text and the remaining cases are still tried.
QString parseError(const QByteArray& bytes)
{
    QString error;
    EXPECT_FALSE(parseManifest(bytes, &error)) << bytes.left(200).toStdString();
    return error;
}

} // namespace

TEST(MediaManifest, SentFormHoldsTheIdentityOfTheCanonicalForm)
{
    const MediaManifest manifest = sampleManifest();
    // The canonical form has sorted keys, no white space and no id. The id cannot be part of it,
    // since it is computed from the manifest's other contents.
    const QByteArray canonical = writeCanonicalManifest(manifest);
    EXPECT_EQ(canonical, QStringLiteral("{\"entry\":\"game.cue\",\"files\":[{\"name\":\"game_track01.bin\",\"sha256\":\"%1\","
                                        "\"size\":70000},{\"name\":\"game.cue\",\"sha256\":\"%2\",\"size\":60}],\"version\":1}")
                             .arg(hex(digestOf("track")), hex(digestOf("sheet")))
                             .toUtf8());
    const QByteArray sent = writeManifestWithId(manifest);
    // In the sent form the id falls between the files and the version, where key order puts it.
    EXPECT_TRUE(sent.contains("],\"id\":\"" + manifest.id.toHex() + "\",\"version\":1}"));

    QString error;
    const auto parsed = parseManifest(sent, &error);
    ASSERT_TRUE(parsed) << error.toStdString();
    EXPECT_EQ(parsed->id, manifest.id);
    EXPECT_EQ(parsed->totalSize, 70060);
    EXPECT_EQ(writeManifestWithId(*parsed), sent);
    EXPECT_EQ(manifestSignature(sent), hex(manifest.id));
    // An object without an id gives an empty signature instead of an error.
    EXPECT_TRUE(manifestSignature("{}").isEmpty());
}

TEST(MediaManifest, ReorderedKeysWhiteSpaceAndUpperCaseDigestsValidate)
{
    const MediaManifest manifest = sampleManifest();
    // The layout may differ because the id is checked against the parsed values, not the received
    // bytes. 60.0 counts as the whole number 60, while a later case shows 1.5 refused.
    const QString files = QStringLiteral("{ \"size\": 70000, \"sha256\": \"%1\", \"name\": \"game_track01.bin\" },\n"
                                         "{\"sha256\":\"%2\",\"name\":\"game.cue\",\"size\":60.0}")
                              .arg(hex(digestOf("track")).toUpper(), hex(digestOf("sheet")));
    QString error;
    const auto parsed = parseManifest(sentForm(files, hex(manifest.id).toUpper()), &error);
    ASSERT_TRUE(parsed) << error.toStdString();
    EXPECT_EQ(parsed->id, manifest.id);
}

TEST(MediaManifest, RefusalsNameTheirCause)
{
    const QString digest = hex(digestOf("x"));
    // The size is pasted in as text, without quotes, so that a case can pass a fraction such as
    // 1.5 or a quoted string, which a MediaManifestFile could not express.
    const auto one = [&](const QString& name, const QString& size) {
        return QStringLiteral("{\"name\":\"%1\",\"size\":%2,\"sha256\":\"%3\"}").arg(name, size, digest);
    };
    // Builds a manifest whose id matches its own contents, so that a refusal comes from the entry
    // or the file list and not from a wrong id.
    const auto identified = [&](const QList<MediaManifestFile>& files, const QString& entry) {
        MediaManifest m;
        m.entry = entry;
        m.files = files;
        for (const auto& f : files)
            m.totalSize += f.size;
        m.id = manifestIdentity(m);
        return writeManifestWithId(m);
    };
    QString many;
    // Names f0.bin to f512.bin, all distinct, so the number of files is what gets refused and not
    // a duplicate.
    for (int i = 0; i < 513; ++i)
        many += (i ? QStringLiteral(",") : QString()) + one(QStringLiteral("f%1.bin").arg(i), QStringLiteral("1"));

    struct Case { QByteArray bytes; QString error; };
    // The sizes sit just past their limits: 131073 bytes is 128 KiB + 1, and 8589934593 is 8 GiB +
    // 1. Five files of exactly 8 GiB each pass the check for one file, but their 40 GiB total does
    // not. In the list cases, names ending in .part or .chunks clash with a.bin in the same list,
    // and a digest cut to 31 bytes fails too. An entry that no file bears is reported with the
    // checksum message.
    const Case cases[] = {
        {QByteArray(), QStringLiteral("Transfer manifest is too large")},
        {QByteArray(131073, ' '), QStringLiteral("Transfer manifest is too large")},
        {"[1]", QStringLiteral("Invalid transfer manifest JSON")},
        {"{\"version\":2,\"files\":[]}", QStringLiteral("Unsupported transfer manifest")},
        {"{\"version\":1,\"files\":{}}", QStringLiteral("Unsupported transfer manifest")},
        {sentForm(many, QString(64, QLatin1Char('0')), QStringLiteral("f0.bin")), QStringLiteral("Too many transfer files")},
        {sentForm(QStringLiteral("1"), QString(64, QLatin1Char('0'))), QStringLiteral("Invalid transfer file")},
        {sentForm(one(QStringLiteral("game.cue"), QStringLiteral("1.5")), QString(64, QLatin1Char('0'))), QStringLiteral("Invalid transfer file size")},
        {sentForm(one(QStringLiteral("game.cue"), QStringLiteral("0")), QString(64, QLatin1Char('0'))), QStringLiteral("Invalid transfer file size")},
        {sentForm(one(QStringLiteral("game.cue"), QStringLiteral("8589934593")), QString(64, QLatin1Char('0'))), QStringLiteral("Invalid transfer file size")},
        {sentForm(one(QStringLiteral("game.cue"), QStringLiteral("\"5\"")), QString(64, QLatin1Char('0'))), QStringLiteral("Invalid transfer file size")},
        {sentForm(QStringLiteral("%1,%1,%1,%1,%1").arg(one(QStringLiteral("game.cue"), QStringLiteral("8589934592"))), QString(64, QLatin1Char('0'))),
         QStringLiteral("Transfer exceeds size limit")},
        {sentForm(QString(), QString(64, QLatin1Char('0'))), QStringLiteral("Invalid transfer manifest")},
        {sentForm(one(QStringLiteral("game.cue"), QStringLiteral("1")), QString(62, QLatin1Char('0'))), QStringLiteral("Invalid transfer manifest")},
        {sentForm(one(QStringLiteral("game.mmi"), QStringLiteral("1")), QString(64, QLatin1Char('0')), QStringLiteral("game.mmi")), QStringLiteral("Invalid transfer manifest")},
        {sentForm(one(QStringLiteral("game.cue"), QStringLiteral("1")), QString(64, QLatin1Char('0'))), QStringLiteral("Transfer manifest checksum mismatch")},
        {identified({{QStringLiteral("a.bin"), 1, digestOf("x")}, {QStringLiteral("a.bin"), 1, digestOf("x")}}, QStringLiteral("a.bin")),
         QStringLiteral("Invalid transfer file list")},
        {identified({{QStringLiteral("../a.bin"), 1, digestOf("x")}}, QStringLiteral("a.bin")), QStringLiteral("Invalid transfer file list")},
        {identified({{QStringLiteral("A.bin"), 1, digestOf("x")}}, QStringLiteral("a.bin")), QStringLiteral("Invalid transfer file list")},
        {identified({{QStringLiteral("a.bin"), 1, digestOf("x")}, {QStringLiteral("a.bin.part"), 1, digestOf("x")}}, QStringLiteral("a.bin")),
         QStringLiteral("Invalid transfer file list")},
        {identified({{QStringLiteral("a.bin"), 1, digestOf("x")}, {QStringLiteral("a.bin.chunks"), 1, digestOf("x")}}, QStringLiteral("a.bin")),
         QStringLiteral("Invalid transfer file list")},
        {identified({{QStringLiteral("a.bin"), 1, digestOf("x").left(31)}}, QStringLiteral("a.bin")), QStringLiteral("Invalid transfer file list")},
        {identified({{QStringLiteral("a.bin"), 1, digestOf("x")}}, QStringLiteral("b.bin")), QStringLiteral("Transfer manifest checksum mismatch")},
    };
    // The printed bytes are cut to 120, as one case is 128 KiB of blanks.
    for (const Case& c : cases)
        EXPECT_EQ(parseError(c.bytes), c.error) << c.bytes.left(120).toStdString();
}

TEST(MediaManifest, LargestFileSizeIsAccepted)
{
    MediaManifest manifest;
    manifest.entry = QStringLiteral("game.iso");
    // 2^33 bytes, the highest size accepted; it no longer fits in 32 bits.
    manifest.files = {{QStringLiteral("game.iso"), 8589934592LL, digestOf("iso")}};
    manifest.totalSize = 8589934592LL;
    manifest.id = manifestIdentity(manifest);
    const QByteArray sent = writeManifestWithId(manifest);
    // The closing brace proves that the number is written out in full digits, with no fraction or
    // exponent after it.
    EXPECT_TRUE(sent.contains("\"size\":8589934592}"));
    QString error;
    EXPECT_TRUE(parseManifest(sent, &error)) << error.toStdString();
}

TEST(MediaChunks, RequestAndReplyRoundTripBigEndian)
{
    const QByteArray id = digestOf("manifest");
    const QByteArray request = encodeChunkRequest({id, 2, 65536 * 3});
    // 4 bytes of magic, 32 of manifest id, 4 of file index and 8 of offset make 48.
    ASSERT_EQ(request.size(), 48);
    EXPECT_EQ(request.left(4), QByteArray("VFRQ"));
    // The index starts at 4 + 32 = 36. The offset 65536 * 3 is 196608, or 0x30000, with the high
    // bytes first.
    EXPECT_EQ(request.mid(36).toHex(), QByteArray("00000002" "0000000000030000"));
    const auto decoded = decodeChunkRequest(request);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->manifestId, id);
    EXPECT_EQ(decoded->fileIndex, 2);
    EXPECT_EQ(decoded->offset, 65536 * 3);

    const QByteArray data(65536, 'd');
    const QByteArray reply = encodeChunkReply(id, 1, 65536, data);
    // 80 bytes more than the data: magic, id, index and offset as in a request, then the 32-byte
    // digest of the data.
    ASSERT_EQ(reply.size(), 65616);
    const auto chunk = decodeChunkReply(reply);
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->fileIndex, 1);
    EXPECT_EQ(chunk->offset, 65536);
    EXPECT_EQ(chunk->sha256, digestOf(data));
    EXPECT_EQ(chunk->data, data);
}

TEST(MediaChunks, MalformedMessagesAreRefused)
{
    const QByteArray id = digestOf("manifest");
    const QByteArray request = encodeChunkRequest({id, 0, 0});
    const QByteArray reply = encodeChunkReply(id, 0, 0, QByteArray(65536, 'd'));
    QByteArray wrongMagic = request;
    wrongMagic[0] = 'X';
    // One byte short, one byte long, a changed magic and nothing at all: a request has exactly one
    // valid length.
    for (const QByteArray& bytes : {request.left(47), request + QByteArray(1, '\0'), wrongMagic, QByteArray()})
        EXPECT_FALSE(decodeChunkRequest(bytes)) << bytes.size();
    QByteArray wrongReplyMagic = reply;
    wrongReplyMagic[3] = 'Q';
    // 80 bytes are a header with no data, and the extra byte makes 65537 bytes of data; both are
    // refused, as is a request given to the reply decoder.
    for (const QByteArray& bytes : {reply.left(80), reply + QByteArray(1, 'd'), wrongReplyMagic, request})
        EXPECT_FALSE(decodeChunkReply(bytes)) << bytes.size();
    // One byte of data is enough. The digest in this header still belongs to all 65536 bytes, so
    // the decoder does not compare the two; that is left to its caller.
    EXPECT_TRUE(decodeChunkReply(reply.left(81)));
}
