#pragma once

#include <QJsonValue>

#include <optional>

// A whole number written as a JSON string of digits only (at most 20, no
// sign, no blanks) that fits 64 bits; nothing for any other value.
std::optional<quint64> decimalFromJson(const QJsonValue& value);
