/*
 * Turns a tag and a descriptor's JSON into checked values. The tag pattern bounds what counts as a
 * version, and the descriptor must repeat the tag that the caller already holds. Reading fails
 * closed: a missing or wrongly typed field ends in the same refusal as a bad value.
 */
#include "update/release_descriptor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QVersionNumber>

namespace {

const QRegularExpression& tagPattern()
{
    // Anchored to the whole text: "$" alone also matches before a final line feed.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("v([0-9]{1,8}\\.[0-9]{1,8}\\.[0-9]{1,8})")));
    return pattern;
}

const QRegularExpression& digestPattern()
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("sha256:([0-9a-fA-F]{64})")));
    return pattern;
}

// A JSON boolean that is present and false; anything else counts as true.
bool isFalse(const QJsonObject& object, const QString& key)
{
    // A missing key gives an undefined value, which is not a boolean, so a descriptor without
    // "draft" or "prerelease" is refused.
    const QJsonValue value = object.value(key);
    return value.isBool() && !value.toBool();
}

bool readAsset(const QJsonObject& asset, const QUrl& expectedUrl, ReleaseAsset& accepted)
{
    if (asset.value(QStringLiteral("state")).toString() != QLatin1String("uploaded"))
        return false;
    const QJsonValue urlValue = asset.value(QStringLiteral("browser_download_url"));
    if (!urlValue.isString() || QUrl(urlValue.toString(), QUrl::TolerantMode) != expectedUrl)
        return false;
    const QRegularExpressionMatch digest = digestPattern().match(asset.value(QStringLiteral("digest")).toString());
    if (!digest.hasMatch())
        return false;
    // An integer only: a fraction or a value beyond 2^53 does not count.
    const QJsonValue sizeValue = asset.value(QStringLiteral("size"));
    // Anything but a number becomes 0 and fails the range below.
    const double size = sizeValue.isDouble() ? sizeValue.toDouble() : 0.0;
    // The range is tested before the cast, since converting an out-of-range double to qint64 is
    // undefined. A size of 1.5 is cast to 1, differs from it and is refused.
    if (!(size >= 1.0 && size <= double(kReleaseAssetSizeLimit)) || size != double(qint64(size)))
        return false;
    // Filled in only after the checks above, so a refused asset leaves accepted untouched.
    accepted.downloadUrl = expectedUrl;
    accepted.digest = QByteArray::fromHex(digest.captured(1).toLatin1());
    accepted.size = qint64(size);
    return true;
}

} // namespace

QString releaseVersionFromTag(const QString& tag)
{
    const QRegularExpressionMatch match = tagPattern().match(tag);
    return match.hasMatch() ? match.captured(1) : QString();
}

bool isNewerVersion(const QString& release, const QString& running)
{
    // Segments compare as numbers, so 1.10.0 is newer than 1.9.0. A suffix is ignored: running
    // "1.4.2-beta" counts as 1.4.2, and release 1.4.2 is not newer.
    return QVersionNumber::compare(QVersionNumber::fromString(release), QVersionNumber::fromString(running)) > 0;
}

DescriptorReading readReleaseDescriptor(const QByteArray& bytes, const QString& tag, const QString& assetName,
                                        const QUrl& expectedUrl)
{
    DescriptorReading reading;
    if (bytes.size() > kReleaseDescriptorLimit)
        return reading;
    // Malformed JSON, or a top level that is not an object, gives an empty object here and fails
    // at the tag name.
    const QJsonObject descriptor = QJsonDocument::fromJson(bytes).object();
    const QJsonValue tagName = descriptor.value(QStringLiteral("tag_name"));
    if (!tagName.isString() || tagName.toString() != tag || !isFalse(descriptor, QStringLiteral("draft"))
        || !isFalse(descriptor, QStringLiteral("prerelease")) || !descriptor.value(QStringLiteral("assets")).isArray())
        return reading;
    // From here the release itself counts as valid; a missing or refused asset shows only in
    // hasAsset.
    reading.valid = true;
    reading.notes = descriptor.value(QStringLiteral("body")).toString().trimmed();
    const QJsonArray assets = descriptor.value(QStringLiteral("assets")).toArray();
    for (const QJsonValue& value : assets) {
        const QJsonObject asset = value.toObject();
        const QJsonValue name = asset.value(QStringLiteral("name"));
        if (!name.isString() || name.toString() != assetName)
            continue;
        // The first entry with the name decides. If it is refused, a later duplicate is not tried.
        reading.hasAsset = readAsset(asset, expectedUrl, reading.asset);
        break;
    }
    return reading;
}
