// The release check and the verified download against a release site on
// the loopback interface, with descriptors signed by a test key.
#include "tests/update/service_run.h"
#include "update/release_descriptor.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The exact texts shown to the user. Some messages carry further lines with details; tests of
// those compare the first line.
const QString kConnection = QStringLiteral("Не удалось связаться с GitHub. Проверьте подключение и повторите попытку.");
const QString kInvalid = QStringLiteral("Некорректное описание релиза на GitHub.");
const QString kNoAsset = QStringLiteral("В релизе нет проверенного архива для этой платформы.");
const QString kTooLarge = QStringLiteral("Размер ответа GitHub превышает ожидаемый.");
const QString kSignature = QStringLiteral("Подпись описания релиза не прошла проверку.");
const QString kChecksum = QStringLiteral("Контрольная сумма обновления не совпадает. Загрузите архив ещё раз.");

// A fixed pattern, so each run has the same digest. The bytes begin 7, 138, 13 (269 & 255), and
// since 131 is odd, any 256 neighbours are all different.
QByteArray archiveBytes(int size = 4096)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + 7) & 0xFF);
    return bytes;
}

QByteArray compact(const QJsonObject& object)
{
    // The signature covers bytes and not JSON values, so the text that is signed and the text that
    // is served have to come from one serialization.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString firstLine(const QString& message)
{
    return message.section(QLatin1Char('\n'), 0, 0);
}

// Joins a release site, a signing key, a recorder in place of the real hand-off, and the service
// under test. Members are destroyed in reverse order, so run goes before the service it refers to,
// and the service before the site and the recorder.
class ReleaseCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        service.setReleaseSource(sourceFor(site, key));
        service.setHandOff(handOff.function());
    }

    // The descriptor of v1.10.0 after edit, signed.
    ServiceOutcome checkEdited(const std::function<void(QJsonObject&)>& edit)
    {
        QJsonObject release = releaseObject(site.root(), QStringLiteral("v1.10.0"), archive);
        edit(release);
        // Signed after the edit, so the signature holds and the check gets as far as the rule
        // under test.
        site.publishDescriptor(QStringLiteral("v1.10.0"), compact(release), key);
        return run.check();
    }
    QJsonObject& firstAsset(QJsonObject& release, QJsonArray& holder)
    {
        holder = release.value(QStringLiteral("assets")).toArray();
        static QJsonObject asset;
        asset = holder.first().toObject();
        return asset;
    }
    ServiceOutcome checkWithAsset(const std::function<void(QJsonObject&)>& edit)
    {
        return checkEdited([&](QJsonObject& release) {
            // Qt's JSON containers are values: the array and the asset are copies, so the edited
            // asset has to be put back into the array and the array into the release.
            QJsonArray assets = release.value(QStringLiteral("assets")).toArray();
            QJsonObject asset = assets.first().toObject();
            edit(asset);
            assets.replace(0, asset);
            release.insert(QStringLiteral("assets"), assets);
        });
    }

    ReleaseSite site;
    TestSigningKey key;
    RecordedHandOff handOff;
    UpdateService service;
    ServiceRun run {service};
    QByteArray archive = archiveBytes();
};

TEST_F(ReleaseCheckTest, NewerReleaseIsFoundWithItsNotesAndTheUserAgent)
{
    site.publish(QStringLiteral("v1.10.0"), archive, key);
    const ServiceOutcome outcome = run.check();
    ASSERT_EQ(outcome.kind, ServiceOutcome::Checked) << outcome.message.toStdString();
    EXPECT_EQ(outcome.version, QStringLiteral("1.10.0"));
    EXPECT_EQ(outcome.notes, QStringLiteral("Fixes."));
    ASSERT_FALSE(site.exchanges().isEmpty());
    // The latest release is looked up with a HEAD request: the answer that counts is a redirect,
    // not a body.
    EXPECT_EQ(site.exchanges().first().method, "HEAD");
    EXPECT_EQ(site.exchanges().first().header("user-agent"), "VimoCorvisio-Update/1.9.9");
}

TEST_F(ReleaseCheckTest, SameOrOlderReleaseIsUpToDateWithoutReadingItsDescriptor)
{
    // v1.9.10 is the newer one among these against the running 1.9.9. Compared as text it would
    // come before 1.9.9, so this row proves that the parts are compared as numbers.
    for (const char* tag : {"v1.9.9", "v1.9.10", "v0.99.99"}) {
        site.publish(QString::fromLatin1(tag), archive, key);
        const ServiceOutcome outcome = run.check();
        const bool newer = QString::fromLatin1(tag) == QLatin1String("v1.9.10");
        ASSERT_EQ(outcome.kind, ServiceOutcome::Checked) << tag;
        EXPECT_EQ(outcome.version.isEmpty(), !newer) << tag;
    }
    // The tag in the redirect is enough to decide that nothing newer exists, so the descriptor is
    // not fetched.
    EXPECT_EQ(site.hits(site.path(QStringLiteral("download/v1.9.9/update.json"))), 0);
}

TEST_F(ReleaseCheckTest, MalformedTagsAndRedirectsAreInvalidReleases)
{
    const QString base = site.base();
    // Each target breaks one rule: a suffix, a missing third number, a number of nine digits, a
    // capital V, another project, and a query after an otherwise good tag.
    const QStringList targets {base + QStringLiteral("tag/v1.2.3-beta"), base + QStringLiteral("tag/v1.2"),
                               base + QStringLiteral("tag/v1.123456789.0"), base + QStringLiteral("tag/V1.2.3"),
                               site.root() + QStringLiteral("other/project/releases/tag/v1.10.0"),
                               base + QStringLiteral("tag/v1.10.0?x=1")};
    // A good v1.10.0 is in place, so a redirect accepted by mistake would lead to a found release
    // instead of an error.
    site.publish(QStringLiteral("v1.10.0"), archive, key);
    for (const QString& target : targets) {
        site.redirectLatest(target);
        const ServiceOutcome outcome = run.check();
        EXPECT_EQ(outcome.message, kInvalid) << target.toStdString();
    }
    // An answer without a redirect is reported as a failed connection, not as an invalid release.
    site.set(site.path(QStringLiteral("latest")), HttpAnswer::reply(200, "no redirect"));
    EXPECT_EQ(firstLine(run.check().message), kConnection);
}

TEST_F(ReleaseCheckTest, DescriptorRulesTable)
{
    struct Case {
        const char* name;
        std::function<void(QJsonObject&)> edit;
        QString expected; // empty: accepted
    };
    // Missing fields and fields of the wrong type are refused, not replaced by defaults: a draft
    // of 0 does not pass for false. An asset list that is well formed but empty gets the message
    // about the platform's archive instead.
    const Case cases[] = {
        {"no draft", [](QJsonObject& r) { r.remove(QStringLiteral("draft")); }, kInvalid},
        {"draft not a boolean", [](QJsonObject& r) { r.insert(QStringLiteral("draft"), 0); }, kInvalid},
        {"no prerelease", [](QJsonObject& r) { r.remove(QStringLiteral("prerelease")); }, kInvalid},
        {"other tag name", [](QJsonObject& r) { r.insert(QStringLiteral("tag_name"), QStringLiteral("v1.10.1")); },
         kInvalid},
        {"assets not an array", [](QJsonObject& r) { r.insert(QStringLiteral("assets"), QJsonObject()); }, kInvalid},
        {"no asset of the name", [](QJsonObject& r) { r.insert(QStringLiteral("assets"), QJsonArray()); }, kNoAsset},
    };
    for (const Case& c : cases) {
        const ServiceOutcome outcome = checkEdited(c.edit);
        EXPECT_EQ(outcome.message, c.expected) << c.name;
    }
}

TEST_F(ReleaseCheckTest, AssetRulesTable)
{
    struct Case {
        const char* name;
        std::function<void(QJsonObject&)> edit;
        bool accepted;
    };
    const QString hex = QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex());
    // The upper limit is inclusive: 512 * 1024 * 1024 = 536870912 passes and one more does not.
    // The size need not match the real archive here, because a check does not download it. Digits
    // of the digest may be in either case, but the prefix must be in lower case. The row with a
    // line feed catches a pattern whose end anchor also matches before a final line break.
    const Case cases[] = {
        {"512 MiB", [](QJsonObject& a) { a.insert(QStringLiteral("size"), 536870912.0); }, true},
        {"512 MiB and one byte", [](QJsonObject& a) { a.insert(QStringLiteral("size"), 536870913.0); }, false},
        {"empty", [](QJsonObject& a) { a.insert(QStringLiteral("size"), 0); }, false},
        {"no size", [](QJsonObject& a) { a.remove(QStringLiteral("size")); }, false},
        {"fractional size", [](QJsonObject& a) { a.insert(QStringLiteral("size"), 10.5); }, false},
        {"upper-case digits",
         [&](QJsonObject& a) { a.insert(QStringLiteral("digest"), QStringLiteral("sha256:") + hex.toUpper()); }, true},
        {"upper-case prefix",
         [&](QJsonObject& a) { a.insert(QStringLiteral("digest"), QStringLiteral("SHA256:") + hex); }, false},
        {"short digest", [&](QJsonObject& a) { a.insert(QStringLiteral("digest"), QStringLiteral("sha256:") + hex.left(63)); },
         false},
        {"digest and a line feed",
         [&](QJsonObject& a) { a.insert(QStringLiteral("digest"), QStringLiteral("sha256:") + hex + QLatin1Char('\n')); },
         false},
        {"not uploaded", [](QJsonObject& a) { a.insert(QStringLiteral("state"), QStringLiteral("new")); }, false},
        {"foreign address",
         [](QJsonObject& a) {
             a.insert(QStringLiteral("browser_download_url"), QStringLiteral("https://example.com/x.tar.gz"));
         },
         false},
    };
    for (const Case& c : cases) {
        const ServiceOutcome outcome = checkWithAsset(c.edit);
        if (c.accepted)
            EXPECT_EQ(outcome.version, QStringLiteral("1.10.0")) << c.name << ": " << outcome.message.toStdString();
        else
            EXPECT_EQ(outcome.message, kNoAsset) << c.name;
    }
}

TEST_F(ReleaseCheckTest, OnlyTheFirstAssetOfTheNameCounts)
{
    const ServiceOutcome outcome = checkEdited([](QJsonObject& release) {
        QJsonArray assets = release.value(QStringLiteral("assets")).toArray();
        QJsonObject first = assets.first().toObject();
        first.insert(QStringLiteral("state"), QStringLiteral("starter"));
        // The copy comes first and is not fully uploaded, while the good asset follows it. The
        // check must stop at the first match and not search on for one that passes.
        assets.prepend(first);
        release.insert(QStringLiteral("assets"), assets);
    });
    EXPECT_EQ(outcome.message, kNoAsset);
}

TEST_F(ReleaseCheckTest, DescriptorSizeLimit)
{
    QJsonObject release = releaseObject(site.root(), QStringLiteral("v1.10.0"), archive);
    const QByteArray bare = compact(release);
    release.insert(QStringLiteral("body"), QString());
    // Measured with an empty body, so the quotes and the field name are already counted. Each 'x'
    // then adds exactly one byte, since it needs no escaping, and the total meets the limit
    // exactly.
    const qsizetype overhead = compact(release).size();
    release.insert(QStringLiteral("body"), QString(kReleaseDescriptorLimit - overhead, QLatin1Char('x')));
    QByteArray exact = compact(release);
    ASSERT_EQ(exact.size(), kReleaseDescriptorLimit);
    site.publishDescriptor(QStringLiteral("v1.10.0"), exact, key);
    EXPECT_EQ(run.check().version, QStringLiteral("1.10.0"));
    // A space after the object keeps the JSON valid and the text is signed again, so the size
    // alone causes the refusal.
    site.publishDescriptor(QStringLiteral("v1.10.0"), exact + ' ', key);
    EXPECT_EQ(run.check().message, kTooLarge);
}

TEST_F(ReleaseCheckTest, SignatureIsCheckedBeforeTheDescriptorIsRead)
{
    const TestSigningKey foreign;
    const QByteArray descriptor = compact(releaseObject(site.root(), QStringLiteral("v1.10.0"), archive));
    const QByteArray sigPath = site.path(QStringLiteral("download/v1.10.0/update.json.sig"));
    // Everything is valid to begin with; each step below changes the signature, the descriptor or
    // both, and the checks run one after another on the same site.
    site.publish(QStringLiteral("v1.10.0"), archive, key);

    site.remove(sigPath);
    EXPECT_EQ(firstLine(run.check().message), kSignature) << "missing";
    site.set(sigPath, HttpAnswer::reply(200, foreign.sign(descriptor)));
    EXPECT_EQ(firstLine(run.check().message), kSignature) << "foreign key";
    // A signature of the wrong length must fail as a signature and not be padded or cut to fit:
    // first cut to 63 bytes, then with one byte too many.
    site.set(sigPath, HttpAnswer::reply(200, key.sign(descriptor).left(63)));
    EXPECT_EQ(firstLine(run.check().message), kSignature) << "short";
    site.set(sigPath, HttpAnswer::reply(200, key.sign(descriptor) + 'x'));
    EXPECT_EQ(firstLine(run.check().message), kSignature) << "long";

    QByteArray altered = descriptor;
    // One letter changes and the length stays the same, so the signature is what reveals it.
    altered.replace("Fixes.", "Fixed.");
    site.set(site.path(QStringLiteral("download/v1.10.0/update.json")), HttpAnswer::reply(200, altered));
    site.set(sigPath, HttpAnswer::reply(200, key.sign(descriptor)));
    EXPECT_EQ(firstLine(run.check().message), kSignature) << "altered";

    // The same broken text is served twice. With a foreign key the signature is reported, with the
    // right key the format is, which proves that the signature is checked before the JSON is
    // parsed.
    site.publishDescriptor(QStringLiteral("v1.10.0"), "not json", foreign);
    EXPECT_EQ(firstLine(run.check().message), kSignature) << "not JSON, foreign key";
    site.publishDescriptor(QStringLiteral("v1.10.0"), "not json", key);
    EXPECT_EQ(run.check().message, kInvalid) << "not JSON, well signed";
}

TEST_F(ReleaseCheckTest, WithoutAKeyNoReleasePasses)
{
    site.publish(QStringLiteral("v1.10.0"), archive, key);
    UpdateReleaseSource source = sourceFor(site, key);
    // An empty key must not switch the check off: the release is properly signed and is still
    // refused.
    source.publicKey.clear();
    service.setReleaseSource(source);
    EXPECT_EQ(firstLine(run.check().message), kSignature);
}

TEST_F(ReleaseCheckTest, StalledDescriptorFailsAfterTheTransferTimeOut)
{
    site.publish(QStringLiteral("v1.10.0"), archive, key);
    site.set(site.path(QStringLiteral("download/v1.10.0/update.json")), HttpAnswer::stalled());
    QElapsedTimer clock;
    clock.start();
    const ServiceOutcome outcome = run.check(30000);
    EXPECT_EQ(firstLine(outcome.message), kConnection);
    // The lower bound shows that the service waited for the stalled answer, the upper one that it
    // gave up by itself well before the 30000 given to the check.
    EXPECT_GE(clock.elapsed(), 7500);
    EXPECT_LE(clock.elapsed(), 11000);
}

// Starts each test with a release already found, because install() works on the result of the last
// successful check.
class DownloadTest : public ReleaseCheckTest {
protected:
    void SetUp() override
    {
        // The base class sets the release source and the hand-off, which the check below needs.
        ReleaseCheckTest::SetUp();
        site.publish(QStringLiteral("v1.10.0"), archive, key);
        ASSERT_EQ(run.check().version, QStringLiteral("1.10.0"));
    }
    QByteArray archivePath() const
    {
        return site.path(QStringLiteral("download/v1.10.0/") + testAssetName(QStringLiteral("1.10.0")));
    }
};

TEST_F(DownloadTest, VerifiedArchiveIsHandedOffWithProgress)
{
    QList<std::pair<qint64, qint64>> progress;
    // Connected before the installation starts, so that the first reports are not lost.
    QObject::connect(&service, &UpdateService::progress, &service,
                     [&](qint64 received, qint64 total) { progress.append({received, total}); });
    EXPECT_EQ(run.install().kind, ServiceOutcome::Restarting);
    ASSERT_EQ(handOff.archives.size(), 1);
    EXPECT_EQ(handOff.archives.first(), archive);
    ASSERT_FALSE(progress.isEmpty());
    // The last report has both numbers at 4096, the full size, so a progress bar ends full.
    EXPECT_EQ(progress.last(), std::make_pair(qint64(archive.size()), qint64(archive.size())));
}

TEST_F(DownloadTest, WrongBytesNeverReachTheHandOff)
{
    struct Case {
        const char* name;
        QByteArray body;
        QString expected;
    };
    QByteArray changed = archive;
    // Flips one bit and keeps the length, so the size checks pass and the checksum has to find it.
    changed[1000] = char(changed[1000] ^ 1);
    const Case cases[] = {
        {"one changed byte", changed, kChecksum},
        {"one byte short", archive.left(archive.size() - 1), QStringLiteral("Архив обновления загружен не полностью.")},
        {"one byte too many", archive + 'x', kTooLarge},
        {"not found", QByteArray(), kConnection},
    };
    // Each round installs again without a new check, so a failed download must also leave the
    // found release usable.
    for (const Case& c : cases) {
        // An empty body stands for the missing file and is answered with 404.
        site.set(archivePath(), HttpAnswer::reply(c.body.isEmpty() ? 404 : 200, c.body));
        EXPECT_EQ(firstLine(run.install().message), c.expected) << c.name;
    }
    EXPECT_TRUE(handOff.archives.isEmpty());
}

TEST_F(DownloadTest, OversizedBodyIsAbortedAtOnce)
{
    // 64 MiB against a 4 KiB limit: the first chunk over the limit ends it.
    site.set(archivePath(), HttpAnswer::reply(200, QByteArray(64 * 1024 * 1024, 'x')));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(run.install().message, kTooLarge);
    // The time limit shows that the transfer is cut off early; the message alone would also fit a
    // service that reads all 64 MiB first.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(handOff.archives.isEmpty());
}

TEST_F(DownloadTest, FailedHandOffShowsItsDetailAndCanBeRetried)
{
    handOff.succeed = false;
    handOff.detail = QStringLiteral("Close the other Vimo Corvisio instance before installing an update.");
    // The general message comes first and the hand-off's detail follows on its own line,
    // unchanged.
    EXPECT_EQ(run.install().message,
              QStringLiteral("Не удалось установить обновление.\nClose the other Vimo Corvisio instance before "
                             "installing an update."));
    handOff.succeed = true;
    EXPECT_EQ(run.install().kind, ServiceOutcome::Restarting) << "the release is kept for a retry";
    // The recorder also keeps the archive of the failed attempt, so two entries mean that the
    // retry went through the hand-off again.
    EXPECT_EQ(handOff.archives.size(), 2);
}

TEST_F(DownloadTest, DestroyingTheServiceAbortsTheDownloadWithoutHandOff)
{
    // The answer does not arrive, so the download is still under way when the service is
    // destroyed.
    site.set(archivePath(), HttpAnswer::stalled());
    // A service of its own, held by pointer, so that the test can end its life midway; the
    // fixture's service lives until the test is over.
    auto doomed = std::make_unique<UpdateService>();
    doomed->setReleaseSource(sourceFor(site, key));
    doomed->setHandOff(handOff.function());
    ServiceRun doomedRun(*doomed);
    ASSERT_EQ(doomedRun.check().version, QStringLiteral("1.10.0"));
    doomed->install();
    // Waits until the request has reached the site. Destroying the service earlier would test a
    // download that had not begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return site.hits(archivePath()) > 0; }, 5000));
    QElapsedTimer clock;
    clock.start();
    doomed.reset();
    EXPECT_LT(clock.elapsed(), 2000);
    // Gives events that are still queued a chance to run, so a late outcome would be counted.
    QTest::qWait(50);
    // The one outcome is that of the check above.
    EXPECT_EQ(doomedRun.outcomes(), 1) << "no outcome after destruction";
    EXPECT_TRUE(handOff.archives.isEmpty());
}

TEST(InstallWithoutCheck, DoesNothing)
{
    UpdateService service;
    service.install();
    // With no release found there is nothing to download, and the call must not leave the service
    // marked as running.
    EXPECT_FALSE(service.isRunning());
}

// HTTPS with a throw-away certificate that this process trusts.
class SecureSiteTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, since making an RSA key is slow. It needs the openssl program
    // on the search path.
    static void SetUpTestSuite()
    {
        directory = new QTemporaryDir;
        const QString keyPath = directory->filePath(QStringLiteral("key.pem"));
        const QString certificatePath = directory->filePath(QStringLiteral("cert.pem"));
        const int code = QProcess::execute(
            QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certificatePath,
             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
             QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
        ASSERT_EQ(code, 0);
        QFile keyFile(keyPath);
        QFile certificateFile(certificatePath);
        ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly) && certificateFile.open(QIODevice::ReadOnly));
        tlsKey = new QSslKey(&keyFile, QSsl::Rsa);
        certificate = new QSslCertificate(&certificateFile);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(*certificate);
        // The default configuration applies to the whole process and to connections made after
        // this point, so it has to be set before the service contacts the site.
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    static void TearDownTestSuite()
    {
        // The pointers start as null, so this also works when the set-up stopped before the key or
        // the certificate was read.
        delete tlsKey;
        delete certificate;
        delete directory;
    }

    static inline QTemporaryDir* directory = nullptr;
    static inline QSslKey* tlsKey = nullptr;
    static inline QSslCertificate* certificate = nullptr;
};

TEST_F(SecureSiteTest, ReleaseOverHttpsIsInstalledAndARedirectToHttpIsRefused)
{
    ReleaseSite secure(*tlsKey, *certificate);
    ReleaseSite plain;
    TestSigningKey key;
    RecordedHandOff handOff;
    UpdateService service;
    service.setReleaseSource(sourceFor(secure, key));
    service.setHandOff(handOff.function());
    ServiceRun run(service);
    // Larger than 64 KiB, so the archive is unlikely to arrive in a single read.
    const QByteArray archive = archiveBytes(70000);
    secure.publish(QStringLiteral("v2.0.0"), archive, key);
    ASSERT_EQ(run.check().version, QStringLiteral("2.0.0"));
    ASSERT_EQ(run.install().kind, ServiceOutcome::Restarting);
    ASSERT_EQ(handOff.archives.size(), 1);
    EXPECT_EQ(handOff.archives.first(), archive);

    const QByteArray assetPath = secure.path(QStringLiteral("download/v2.0.0/") + testAssetName(QStringLiteral("2.0.0")));
    plain.set(assetPath, HttpAnswer::reply(200, archive));
    // root() ends with a slash and the path begins with one, so mid(1) drops the second. The plain
    // site offers the same valid archive: if the redirect were followed, the checksum would match
    // and the installation would succeed.
    secure.set(assetPath, HttpAnswer::reply(302, {}, "Location: " + plain.root().toUtf8() + assetPath.mid(1) + "\r\n"));
    EXPECT_EQ(firstLine(run.install().message), kConnection);
    // No request at the plain site means that the redirect is refused before it is followed, not
    // after the bytes have been fetched.
    EXPECT_EQ(plain.hits(assetPath), 0);
    EXPECT_EQ(handOff.archives.size(), 1);

    const QByteArray descriptorPath = secure.path(QStringLiteral("download/v2.0.0/update.json"));
    plain.set(descriptorPath, HttpAnswer::reply(200, "{}"));
    // The same rule for the descriptor. A followed redirect would bring "{}" and fail at the
    // signature, so the connection message tells the two apart.
    secure.set(descriptorPath,
               HttpAnswer::reply(302, {}, "Location: " + plain.root().toUtf8() + descriptorPath.mid(1) + "\r\n"));
    EXPECT_EQ(firstLine(run.check().message), kConnection);
}

} // namespace
