// The verification costs of the update client on a 50 MiB archive: the
// SHA-256 of the archive in the 64 KiB chunks the download hands over, the
// digests of a 200-file manifest, the Ed25519 check of a descriptor, and
// the whole loopback run from the install request to the hand-off (release
// site on the loopback interface, hand-off that only returns), whose share
// the digest is reported as.
#include "tests/achievements/local_http_server.h"
#include "update/package_manifest.h"
#include "update/release_signature.h"
#include "update/sha256_stream.h"
#include "update/update_service.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>

namespace {

// Equals 52,428,800 bytes, which divides evenly into 800 chunks of kChunk and into 200 files of
// 262,144 bytes, so no benchmark drops a remainder. Changing one of the three constants can break
// that.
constexpr qsizetype kArchiveSize = 50 * 1024 * 1024;
constexpr qsizetype kChunk = 65536;
constexpr int kFiles = 200;

// The bytes are built on the first call and shared afterwards. Each benchmark that needs them
// calls this before its timed loop, so the generation is not measured.
const QByteArray& archive()
{
    static const QByteArray bytes = [] {
        QByteArray data(kArchiveSize, '\0');
        // A fixed seed makes the bytes the same in every run, which keeps the digests and timings
        // comparable.
        quint32 state = 12345;
        for (qsizetype i = 0; i < data.size(); ++i) {
            state = state * 1664525u + 1013904223u;
            // Takes the top eight bits, because the low bits of a generator modulo 2^32 repeat
            // after short periods.
            data[i] = char(state >> 24);
        }
        return data;
    }();
    return bytes;
}

void BM_ArchiveDigestInChunks(benchmark::State& state)
{
    const QByteArray& bytes = archive();
    for (auto _ : state) {
        Sha256Stream hash;
        // The qMin only matters for a size that is no multiple of kChunk; there it shortens the
        // last slice, which would otherwise run past the end of the array.
        for (qsizetype at = 0; at < bytes.size(); at += kChunk)
            hash.addData(QByteArrayView(bytes).sliced(at, qMin(kChunk, bytes.size() - at)));
        benchmark::DoNotOptimize(hash.result());
    }
    state.SetBytesProcessed(state.iterations() * kArchiveSize);
}
BENCHMARK(BM_ArchiveDigestInChunks)->Unit(benchmark::kMillisecond);

void BM_ManifestDigests(benchmark::State& state)
{
    QTemporaryDir folder;
    const qsizetype fileSize = kArchiveSize / kFiles;
    std::vector<std::filesystem::path> files;
    const std::filesystem::path root = folder.path().toStdString();
    for (int k = 0; k < kFiles; ++k) {
        files.push_back(root / std::to_string(k));
        // The temporary stream closes at the end of the statement, so each file is complete on
        // disk before it is hashed. File k holds the slice from k * fileSize; file 1, for example,
        // starts at byte 262,144.
        std::ofstream(files.back(), std::ios::binary).write(archive().constData() + k * fileSize, fileSize);
    }
    for (auto _ : state) {
        for (const auto& file : files)
            benchmark::DoNotOptimize(fileSha256Hex(file));
    }
    state.SetBytesProcessed(state.iterations() * fileSize * kFiles);
}
BENCHMARK(BM_ManifestDigests)->Unit(benchmark::kMillisecond);

// Owns one freshly generated Ed25519 key pair and frees it in the destructor. Hand it around by
// reference, since a copy would hold the same pointer and free it a second time.
struct SigningKey {
    SigningKey()
    {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &key);
        EVP_PKEY_CTX_free(context);
    }
    ~SigningKey() { EVP_PKEY_free(key); }
    QByteArray publicKey() const
    {
        QByteArray bytes(32, '\0');
        // In and out parameter: it goes in as the buffer size and comes back as the bytes written.
        // A raw Ed25519 public key is 32 bytes, a signature 64.
        size_t length = 32;
        EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(bytes.data()), &length);
        return bytes;
    }
    QByteArray sign(const QByteArray& message) const
    {
        QByteArray signature(64, '\0');
        size_t length = 64;
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        // The digest argument stays null because Ed25519 does its own hashing. For the same reason
        // the message is signed in one EVP_DigestSign call and not fed in by updates.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()));
        EVP_MD_CTX_free(context);
        return signature;
    }
    // Has to start as null: EVP_PKEY_keygen allocates a key only when the pointer it is given is
    // null.
    EVP_PKEY* key = nullptr;
};

QByteArray descriptorFor(const QString& root, const QByteArray& bytes)
{
    const QString name = QStringLiteral("VimoCorvisio-2.0.0-linux-x86_64.tar.gz");
    const QJsonObject asset {
        {QStringLiteral("name"), name},
        {QStringLiteral("state"), QStringLiteral("uploaded")},
        {QStringLiteral("size"), double(bytes.size())},
        {QStringLiteral("digest"),
         QStringLiteral("sha256:") + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())},
        {QStringLiteral("browser_download_url"), root + QStringLiteral("o/r/releases/download/v2.0.0/") + name}};
    return QJsonDocument(QJsonObject {{QStringLiteral("tag_name"), QStringLiteral("v2.0.0")},
                                      {QStringLiteral("draft"), false},
                                      {QStringLiteral("prerelease"), false},
                                      {QStringLiteral("body"), QString(2000, QLatin1Char('n'))},
                                      {QStringLiteral("assets"), QJsonArray {asset}}})
        .toJson(QJsonDocument::Compact);
}

void BM_DescriptorSignature(benchmark::State& state)
{
    const SigningKey key;
    // A one-byte archive is enough, since only the descriptor is signed; its 2000-character body
    // makes up most of the message.
    const QByteArray descriptor = descriptorFor(QStringLiteral("https://example.org/"), "x");
    const QByteArray signature = key.sign(descriptor);
    const QByteArray publicKey = key.publicKey();
    for (auto _ : state)
        benchmark::DoNotOptimize(verifyReleaseSignature(descriptor, signature, publicKey));
}
BENCHMARK(BM_DescriptorSignature)->Unit(benchmark::kMicrosecond);

void BM_LoopbackDownload(benchmark::State& state)
{
    const SigningKey key;
    QByteArray descriptor;
    QString root;
    // The handler captures root and descriptor by reference because the port is known only once
    // the server exists. Both are filled in below, before check() causes the first request.
    LocalHttpServer server([&](const HttpExchange& exchange) {
        const QByteArray base = "/o/r/releases/";
        if (exchange.path == base + "latest")
            return HttpAnswer::reply(302, {}, "Location: " + root.toUtf8() + "o/r/releases/tag/v2.0.0\r\n");
        if (exchange.path == base + "download/v2.0.0/update.json")
            return HttpAnswer::reply(200, descriptor);
        // Signs the same bytes that the update.json branch serves; a descriptor serialised
        // differently would not match the signature.
        if (exchange.path == base + "download/v2.0.0/update.json.sig")
            return HttpAnswer::reply(200, key.sign(descriptor));
        if (exchange.path.endsWith(".tar.gz"))
            return HttpAnswer::reply(200, archive());
        return HttpAnswer::reply(404, {});
    });
    root = QStringLiteral("http://127.0.0.1:%1/").arg(server.port());
    descriptor = descriptorFor(root, archive());

    UpdateService service;
    service.setReleaseSource({root, QStringLiteral("o/r"), key.publicKey()});
    service.setHandOff([](const QString&, QString&, QString&) { return true; });
    // Counts finished steps of any kind. A failure counts too, so waitFor() returns after an error
    // as well as after a success.
    int outcomes = 0;
    QObject::connect(&service, &UpdateService::checked, [&] { ++outcomes; });
    QObject::connect(&service, &UpdateService::restarting, [&] { ++outcomes; });
    QObject::connect(&service, &UpdateService::failed, [&](const QString& message) {
        state.SkipWithError(message.toUtf8().constData());
        ++outcomes;
    });
    // Runs the event loop in slices until the total reaches count, so count is a running total and
    // not a number of new signals.
    const auto waitFor = [&](int count) {
        while (outcomes < count)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    };
    // The check runs once and is awaited before the loop, so the timed part starts at install().
    // It brings outcomes to 1; the first iteration then waits for 2.
    service.check();
    waitFor(1);
    for (auto _ : state) {
        const int before = outcomes;
        service.install();
        waitFor(before + 1);
    }
    state.SetBytesProcessed(state.iterations() * kArchiveSize);
}
// Wall-clock time is used because the thread's own CPU time would leave out whatever it spends
// waiting for the transfer.
BENCHMARK(BM_LoopbackDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
