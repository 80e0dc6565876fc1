/*
 * Looks for a newer release with up to three requests: one whose redirect names the latest tag,
 * one for the descriptor and one for its signature. The steps share one UpdateResult, and a
 * failure recorded there ends the check. The signature is verified over the raw descriptor bytes
 * before they are parsed, so the order of calls in checkLatestRelease has to stay. Version,
 * address, digest and size are filled in last, after the asset has been accepted.
 */
#include "update/release_check.h"

#include "update/release_descriptor.h"
#include "update/release_signature.h"
#include "update/update_fetch.h"
#include "update/update_release_source.h"
#include "update/update_result.h"

namespace {

const char* const kInvalidRelease = "Некорректное описание релиза на GitHub.";
const char* const kBadSignature = "Подпись описания релиза не прошла проверку.";

// The tag of the "latest" redirect, or empty after a recorded failure.
QString latestTag(const UpdateService* service, const QString& base, UpdateResult& result, const QByteArray& agent)
{
    QUrl target;
    UpdateFetch head;
    head.url = QUrl(base + QStringLiteral("latest"));
    head.maxBytes = kReleaseDescriptorLimit;
    // Setting this makes the fetch send HEAD and stop at the redirect, whose address is the
    // answer.
    head.redirectTarget = &target;
    fetchUpdateResource(service, head, result, agent);
    if (result.failed())
        return {};
    // The last path segment is the candidate: ".../tag/v1.4.2" gives "v1.4.2".
    const QString tag = target.path(QUrl::FullyDecoded).section(QLatin1Char('/'), -1);
    // Rebuilding the whole address from the tag refuses a redirect to another host or path, or one
    // with a query. base is used as a plain prefix, so it has to end with a slash.
    if (releaseVersionFromTag(tag).isEmpty() || target != QUrl(base + QStringLiteral("tag/") + tag)) {
        result.fail(QString::fromUtf8(kInvalidRelease));
        return {};
    }
    return tag;
}

// The signature beside the descriptor; a server that answers without one
// fails the signature, a connection that fails stays a connection failure.
void checkSignature(const UpdateService* service, const UpdateReleaseSource& source, const QString& descriptorUrl,
                    const QByteArray& descriptor, UpdateResult& result, const QByteArray& agent)
{
    QByteArray signature;
    int status = 0;
    UpdateFetch get;
    get.url = QUrl(descriptorUrl + QStringLiteral(".sig"));
    get.maxBytes = kReleaseSignatureSize;
    get.buffer = &signature;
    get.status = &status;
    // A result of its own keeps a missing signature from being recorded as a connection failure.
    UpdateResult fetched;
    fetchUpdateResource(service, get, fetched, agent);
    // Status 0 means that no HTTP status was recorded. An oversized body also leaves it at 0,
    // because the fetch gives up before storing the status, so that case is told apart by its
    // text, which must stay identical to the one in BodyDrain::drain.
    if (fetched.failed() && status == 0 && fetched.error != QStringLiteral("Размер ответа GitHub превышает ожидаемый.")) {
        result = fetched;
        return;
    }
    if (source.publicKey.isEmpty()) {
        result.fail(QString::fromUtf8(kBadSignature), QStringLiteral("No release key is configured."));
        return;
    }
    if (fetched.failed() || !verifyReleaseSignature(descriptor, signature, source.publicKey))
        result.fail(QString::fromUtf8(kBadSignature));
}

} // namespace

QString releaseAssetName(const QString& version)
{
    return QStringLiteral("VimoCorvisio-") + version + QLatin1Char('-') + QLatin1String(kUpdateAssetSuffix);
}

QByteArray updateUserAgent(const QString& appVersion)
{
    return QByteArray("VimoCorvisio-Update/") + appVersion.toLatin1();
}

void checkLatestRelease(const UpdateService* service, const UpdateReleaseSource& source, UpdateResult& result,
                        const QString& appVersion)
{
    const QString base = source.releasesBase();
    if (base.isEmpty()) {
        result.fail(QString::fromUtf8(kNoUpdateSourceText), QStringLiteral("No update server is configured."));
        return;
    }
    const QByteArray agent = updateUserAgent(appVersion);
    const QString tag = latestTag(service, base, result, agent);
    if (tag.isEmpty())
        return;
    const QString version = releaseVersionFromTag(tag);
    // Up to date is not a failure: version stays empty and no error is recorded.
    if (!isNewerVersion(version, appVersion))
        return;

    const QString descriptorUrl = base + QStringLiteral("download/") + tag + QStringLiteral("/update.json");
    QByteArray descriptor;
    UpdateFetch get;
    get.url = QUrl(descriptorUrl);
    get.maxBytes = kReleaseDescriptorLimit;
    get.buffer = &descriptor;
    fetchUpdateResource(service, get, result, agent);
    if (result.failed())
        return;
    checkSignature(service, source, descriptorUrl, descriptor, result, agent);
    if (result.failed())
        return;

    const QString assetName = releaseAssetName(version);
    const QUrl expectedUrl(base + QStringLiteral("download/") + tag + QLatin1Char('/') + assetName);
    const DescriptorReading reading = readReleaseDescriptor(descriptor, tag, assetName, expectedUrl);
    if (!reading.valid) {
        result.fail(QString::fromUtf8(kInvalidRelease));
        return;
    }
    // Set before the asset is judged, so the notes are there even when the release has no
    // acceptable asset.
    result.notes = reading.notes;
    if (!reading.hasAsset) {
        result.fail(QStringLiteral("В релизе нет проверенного архива для этой платформы."));
        return;
    }
    result.version = version;
    result.downloadUrl = reading.asset.downloadUrl;
    result.digest = reading.asset.digest;
    result.size = reading.asset.size;
}
