/*
 * Lets only digits through before converting, because toULongLong by itself would also take a
 * leading plus or surrounding blanks.
 */
#include "app/json_decimal.h"

#include <QString>

std::optional<quint64> decimalFromJson(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    if (text.isEmpty() || text.size() > 20)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    // Twenty digits can still overflow: 18446744073709551615 fits, 18446744073709551616 is
    // refused.
    bool ok = false;
    const quint64 number = text.toULongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return number;
}
