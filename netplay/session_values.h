#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The small values every netplay message shares: peer ids and epochs as
// unsigned decimal text, role texts, and the controller-kind and jcart rules.
// The readers take peer input and refuse anything but the exact form.
namespace SessionValues {

constexpr int maxPlayerSlot = 8;
constexpr int maxRoleKind = 6;
constexpr int linkCablePlayers = 2;

QString decimalText(quint64 value);
// Digits only (at most 20, no sign, no blanks) that fit 64 bits.
std::optional<quint64> readDecimal(const QJsonValue& value);
// A readable epoch other than 0.
std::optional<quint64> readEpoch(const QJsonValue& value);

// 0 is "spectator", 1..8 "player1".."player8"; empty for anything else.
QString roleText(int role);
// The role of a text equal to roleText of that role, else nothing.
std::optional<int> readRoleText(const QJsonValue& value);

// At most 8 numbers, each an integer 0..6; an empty array is valid.
bool isValidRoleKinds(const QJsonValue& value);
// "jcart" absent or a bool, "jcartBase" absent or a non-negative integer;
// off: the base absent or 0; on: the base at least 2 and the player count
// the base + 2.
bool isValidJcartLayout(const QJsonObject& object, int playerCount);
// An integral JSON number within [low, high], else nothing.
std::optional<qint64> readInteger(const QJsonValue& value, qint64 low, qint64 high);

} // namespace SessionValues
