/*
 * Turns small JSON values from a peer into checked numbers, roles and epochs, and gives the text
 * form for writing them. The readers return an empty optional or false on a mismatch, so a caller
 * can drop the whole message. The controller-kind and jcart checks both build on readInteger.
 */
#include "netplay/session_values.h"

#include "app/json_decimal.h"

#include <QJsonArray>

#include <cmath>

namespace SessionValues {

QString decimalText(quint64 value)
{
    return QString::number(value);
}

std::optional<quint64> readDecimal(const QJsonValue& value)
{
    return decimalFromJson(value);
}

std::optional<quint64> readEpoch(const QJsonValue& value)
{
    const std::optional<quint64> epoch = readDecimal(value);
    if (!epoch || *epoch == 0)
        return std::nullopt;
    return epoch;
}

QString roleText(int role)
{
    if (role == 0)
        return QStringLiteral("spectator");
    if (role >= 1 && role <= maxPlayerSlot)
        return QStringLiteral("player%1").arg(role);
    return {};
}

std::optional<int> readRoleText(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    // Comparing with roleText keeps reader and writer in step: "player3" gives 3, while
    // "player03", "Player3" and "player9" match nothing.
    for (int role = 0; role <= maxPlayerSlot; ++role) {
        if (text == roleText(role))
            return role;
    }
    return std::nullopt;
}

std::optional<qint64> readInteger(const QJsonValue& value, qint64 low, qint64 high)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Integral doubles pass, so 3.0 reads as 3 and 3.5 is refused. The range test below must come
    // before the cast, since casting a double that qint64 cannot hold is undefined.
    if (!std::isfinite(number) || std::floor(number) != number)
        return std::nullopt;
    if (number < static_cast<double>(low) || number > static_cast<double>(high))
        return std::nullopt;
    return static_cast<qint64>(number);
}

bool isValidRoleKinds(const QJsonValue& value)
{
    if (!value.isArray())
        return false;
    const QJsonArray kinds = value.toArray();
    if (kinds.size() > maxPlayerSlot)
        return false;
    for (const QJsonValue& kind : kinds) {
        if (!readInteger(kind, 0, maxRoleKind))
            return false;
    }
    return true;
}

bool isValidJcartLayout(const QJsonObject& object, int playerCount)
{
    const QJsonValue jcart = object.value(QStringLiteral("jcart"));
    const QJsonValue base = object.value(QStringLiteral("jcartBase"));
    if (!jcart.isUndefined() && !jcart.isBool())
        return false;
    std::optional<qint64> baseValue = 0;
    // An absent base counts as 0, but a JSON null is not undefined and is refused by readInteger.
    if (!base.isUndefined())
        baseValue = readInteger(base, 0, maxPlayerSlot);
    if (!baseValue)
        return false;
    if (!jcart.toBool(false))
        return *baseValue == 0;
    // With jcart on, base 2 needs 4 players and base 6 needs 8; base 2 with 5 players is refused.
    return *baseValue >= 2 && playerCount == *baseValue + 2;
}

} // namespace SessionValues
