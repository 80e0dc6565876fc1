/*
 * Loads and stores the ban table as JSON. Reading takes the bytes under a size limit, tightens the
 * file's permissions where needed, then parses one of two layouts, and both pass through the same
 * fingerprint test. Writing builds the object layout and replaces the file through a temporary
 * one, so a failed write leaves the old bans in place.
 */
#include "net/ban_file.h"

#include "app/outside_file.h"
#include "net/nickname_text.h"
#include "net/owner_only_file.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace vimo::net {

namespace {

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

void readObjectForm(const QJsonObject& object, BanTable& bans)
{
    for (auto member = object.begin(); member != object.end(); ++member) {
        // A member with a bad key or a non-string value is skipped, and the remaining bans still
        // load.
        if (isIdentityFingerprint(member.key()) && member.value().isString())
            bans.insert(member.key(), cleanNickname(member.value().toString()));
    }
}

void readArrayForm(const QJsonArray& array, BanTable& bans)
{
    for (const QJsonValue& element : array) {
        // A plain string is a fingerprint without a nickname. If a fingerprint occurs twice in the
        // array, the later element replaces the earlier one.
        if (element.isString()) {
            if (isIdentityFingerprint(element.toString()))
                bans.insert(element.toString(), QString());
            continue;
        }
        // An element that is not an object converts to an empty one, whose missing fingerprint
        // fails the length test, so it needs no branch of its own.
        const QJsonObject entry = element.toObject();
        const QString fingerprint = entry.value(QStringLiteral("fingerprint")).toString();
        if (isIdentityFingerprint(fingerprint))
            bans.insert(fingerprint, cleanNickname(entry.value(QStringLiteral("nickname")).toString()));
    }
}

} // namespace

bool isIdentityFingerprint(const QString& text)
{
    // Upper-case digits are refused rather than folded, so one fingerprint cannot appear under two
    // spellings.
    if (text.size() != 64)
        return false;
    for (const QChar character : text) {
        const bool digit = character >= QLatin1Char('0') && character <= QLatin1Char('9');
        const bool letter = character >= QLatin1Char('a') && character <= QLatin1Char('f');
        if (!digit && !letter)
            return false;
    }
    return true;
}

bool readBanFile(const QString& path, BanTable& bans, QString* error, QString* notice)
{
    // Cleared before the first return, so no failure can leave bans from an earlier load.
    bans.clear();
    if (path.isEmpty())
        return true;
    QByteArray bytes;
    QString reason;
    switch (readOutsideFile(path, kBanFileLimit, bytes, OutsideFileLinks::Follow, &reason)) {
    case OutsideFileRead::Missing:
        return true;
    case OutsideFileRead::TooLarge:
        return fail(error, QStringLiteral("Ban file is too large"));
    case OutsideFileRead::NotRegular:
        return fail(error, QStringLiteral("Ban file is not a regular file"));
    case OutsideFileRead::Failed:
        return fail(error, reason.isEmpty() ? QStringLiteral("Cannot read ban file") : reason);
    case OutsideFileRead::Done:
        break;
    }
    // Runs before parsing, so a file with invalid JSON is tightened too, and notice may be set
    // even when the function then fails.
    if (!isOwnerOnly(path)) {
        const bool tightened = makeOwnerOnly(path);
        if (notice)
            *notice = tightened ? QStringLiteral("Ban file was open to other users: it is now owner-only")
                                : QStringLiteral("Ban file is open to other users and cannot be made owner-only: "
                                                 "its bans hold for this session");
    }
    // Text that does not parse gives a null document, which is neither object nor array and ends
    // in the invalid-file error.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isObject())
        readObjectForm(document.object(), bans);
    else if (document.isArray())
        readArrayForm(document.array(), bans);
    else
        return fail(error, QStringLiteral("Ban file is invalid"));
    return true;
}

bool writeBanFile(const QString& path, const BanTable& bans, QString* error)
{
    if (path.isEmpty())
        return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(error, QStringLiteral("Cannot create ban directory"));
    QJsonObject object;
    for (auto ban = bans.begin(); ban != bans.end(); ++ban)
        object.insert(ban.key(), ban.value());
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // Tested before the file is opened, with the limit that reading uses. An indented entry costs
    // 76 bytes plus its nickname, so roughly 860 bans fit when nicknames are empty.
    if (text.size() > kBanFileLimit)
        return fail(error, QStringLiteral("Ban file limit exceeded"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, file.errorString());
    // Set on the temporary file before any ban is written to it; the commit then carries the mode
    // over to the final path.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A short write skips the commit, and the temporary file is discarded.
    if (file.write(text) != text.size() || !file.commit())
        return fail(error, file.errorString());
    return true;
}

} // namespace vimo::net
