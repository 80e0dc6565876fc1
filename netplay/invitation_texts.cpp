/*
 * Puts a password into an invite link and reads it back, words the external-address lookup, and
 * tracks whether that lookup runs. A result is taken only while a begin stands open; finish closes
 * it, and so does reset, which also sets whether lookups may start at all.
 */
#include "netplay/invitation_texts.h"

#include "app/text_lookup.h"

#include <QUrl>
#include <QUrlQuery>

namespace InvitationTexts {

QString withPassword(const QString& invite, const QString& password)
{
    if (invite.isEmpty() || password.isEmpty())
        return invite;
    QUrl url(invite);
    QUrlQuery query(url);
    // addQueryItem takes its value as percent-encoded, so a raw password "%41" would come back as
    // "A". Encoded first it goes in as "%2541", and passwordOf returns "%41".
    query.addQueryItem(QStringLiteral("password"), QString::fromLatin1(QUrl::toPercentEncoding(password)));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

QString passwordOf(const QString& link)
{
    return QUrlQuery(QUrl(link)).queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
}

QString lookupRunningText()
{
    return translateText(QStringLiteral("Определение внешнего адреса…"));
}

QString addressFoundText(const QString& connectionName, quint16 port)
{
    // One arg call fills both %2 places with the port and does not re-read a "%2" that the
    // connection name might hold.
    return translateText(QStringLiteral("Адрес определён через %1. Для подключения нужен доступ к TCP-порту %2. Игра идёт через UDP-порт %2: на роутере нужны оба."))
        .arg(connectionName, QString::number(port));
}

QString addressNotFoundText()
{
    return translateText(QStringLiteral(
        "Не удалось определить внешний адрес. Можно повторить или указать его в дополнительных параметрах при создании лобби."));
}

} // namespace InvitationTexts

void AddressLookupState::reset(bool autoAddress)
{
    m_autoAddress = autoAddress;
    m_running = false;
    m_failed = false;
}

bool AddressLookupState::begin(bool hosting)
{
    if (!hosting || !m_autoAddress || m_running)
        return false;
    m_running = true;
    m_failed = false;
    return true;
}

bool AddressLookupState::finish(bool found)
{
    if (!m_autoAddress || !m_running)
        return false;
    m_running = false;
    m_failed = !found;
    return true;
}
