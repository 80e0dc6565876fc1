/*
 * Turns a socket error into a translated sentence for the user, choosing the template by error
 * code and falling back to the socket's own text. Each template is looked up first and its %1 and
 * %2 markers are filled afterwards, so the lookup sees a constant key instead of one that varies
 * with port and address.
 */
#include "netplay/request_refusals.h"

#include "app/text_lookup.h"

namespace RequestRefusals {

QString hosting(QAbstractSocket::SocketError error, quint16 port, const QString& detail)
{
    // Port 0 lets the system pick a free port, so naming it would tell the user nothing. Such a
    // failure takes the generic text at the end, whatever its code.
    if (port != 0 && error == QAbstractSocket::AddressInUseError)
        return translateText(QStringLiteral(
                   "Порт %1 уже занят другой программой. Выберите другой порт в «Дополнительных параметрах»."))
            .arg(port);
    if (port != 0 && error == QAbstractSocket::SocketAccessError)
        return translateText(QStringLiteral(
                   "Нет прав открыть порт %1. Выберите порт 1024 или выше в «Дополнительных параметрах»."))
            .arg(port);
    return translateText(QStringLiteral("Не удалось открыть порт для сеанса: %1")).arg(detail);
}

QString joining(QAbstractSocket::SocketError error, const QString& host, quint16 port, const QString& detail)
{
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        return translateText(QStringLiteral("Адрес «%1» из приглашения не найден. Проверьте, что приглашение "
                                            "вставлено целиком и компьютер подключён к сети."))
            .arg(host);
    case QAbstractSocket::ConnectionRefusedError:
        return translateText(QStringLiteral("Хост %1 не принимает подключения на порту %2: сеанс уже закрыт или "
                                            "порт закрыт на его маршрутизаторе."))
            .arg(host)
            .arg(port);
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::NetworkError:
        return translateText(QStringLiteral("Хост %1 не отвечает на порту %2. Проверьте подключение к сети и "
                                            "настройку порта на маршрутизаторе хоста."))
            .arg(host)
            .arg(port);
    default:
        // The socket's text goes through the lookup as well before it fills %3.
        return translateText(QStringLiteral("Не удалось подключиться к хосту %1 (порт %2): %3"))
            .arg(host)
            .arg(port)
            .arg(translateText(detail));
    }
}

QString malformedInvitation()
{
    return translateText(QStringLiteral(
        "Приглашение не распознано: вставьте его целиком, как его прислал хост (ссылка vimocorvisio://join?…)."));
}

} // namespace RequestRefusals
