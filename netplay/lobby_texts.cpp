/*
 * Turns role, readiness and ROM status values into translated display text, looking up Russian
 * source literals through translateText. A role string is first parsed to a slot number, and a
 * player slot then goes to playerLabel, where the first matching condition decides the wording.
 * Readiness and ROM status are searched in constant tables, and a value with no entry comes back
 * unchanged and untranslated. No state is kept between calls.
 */
#include "netplay/lobby_texts.h"

#include "app/text_lookup.h"
#include "netplay/session_values.h"

#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace LobbyTexts {

QString translated(const char* source)
{
    return translateText(QString::fromUtf8(source));
}

QString text(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString();
}

bool flag(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toBool();
}

namespace {

// "Игрок %1 · <device> (порт %2)"-style labels: %1 is the slot, %2 the port.
QString deviceLabel(const char* source, int slot, int port)
{
    // Passing both strings to one arg call replaces %1 and %2 in a single pass, so a translation
    // may put them in either order.
    return translated(source).arg(QString::number(slot), QString::number(port));
}

} // namespace

// The order of the tests is a priority: link cable first, then J-Cart, then the controller kind. A
// kind that does not fit the slot, such as kind 2 on slot 1, falls through to the plain player
// label.
QString playerLabel(int slot, const RoleLayout& layout)
{
    if (layout.linkCable && slot <= 2)
        return translated("Игрок %1 · консоль %2")
            .arg(QString::number(slot), slot == 1 ? QStringLiteral("A") : QStringLiteral("B"));
    // With jcartBase 2, slots 3 and 4 become J-Cart ports 1 and 2; slot 5 is out of range and goes
    // on to the tests below.
    if (layout.jcartBase >= 2 && slot > layout.jcartBase && slot - layout.jcartBase <= 2)
        return deviceLabel("Игрок %1 · J-Cart (порт %2)", slot, slot - layout.jcartBase);
    // A slot beyond the end of the array yields an undefined value, which toInt turns into 0, so a
    // short roleKinds list gives the plain label.
    const int kind = layout.roleKinds.at(slot - 1).toInt(0);
    if (kind == 1 && slot <= 2)
        return deviceLabel("Игрок %1 · Light Phaser (порт %2)", slot, slot);
    if (kind == 2 && slot == 2)
        return translated("Игрок %1 · Menacer (порт 2)").arg(slot);
    // Here the second number is the Justifier's own, not the port: slot 2 shows 1 and slot 3 shows
    // 2, both on port 2.
    if (kind == 3 && (slot == 2 || slot == 3))
        return deviceLabel("Игрок %1 · Justifier %2 (порт 2)", slot, slot - 1);
    if (kind == 4 && slot <= 2)
        return deviceLabel("Игрок %1 · MD Mouse (порт %2)", slot, slot);
    if (kind == 5 && slot <= 2)
        return deviceLabel("Игрок %1 · SMS Paddle (порт %2)", slot, slot);
    if (kind == 6 && slot <= 2)
        return deviceLabel("Игрок %1 · Sports Pad (порт %2)", slot, slot);
    return translated("Игрок %1").arg(slot);
}

QString roleLabel(const QString& role, const RoleLayout& layout)
{
    const std::optional<int> slot = SessionValues::readRoleText(role);
    if (!slot)
        return translated("Не выбрана");
    if (*slot == 0)
        return translated("Зритель");
    return playerLabel(*slot, layout);
}

namespace {

const struct {
    const char* value;
    const char* word;
} kReadinessWords[] = {
    {"ready", "Готов"},
    {"waiting", "Ожидание"},
    {"", "Ожидание"},
    {"rom-missing", "Нет ROM"},
    {"rom-mismatch", "ROM не совпадает"},
    {"reconnecting", "Переподключение"},
    {"syncing", "Синхронизация"},
    {"disconnected", "Отключён"},
    {"waiting-turn", "Ждёт своей очереди"},
    {"holding", "Задерживает игру"},
};

} // namespace

QString readinessWord(const QString& readiness)
{
    for (const auto& entry : kReadinessWords) {
        if (readiness == QLatin1String(entry.value))
            return translated(entry.word);
    }
    return readiness;
}

QStringList readinessWords()
{
    QStringList words;
    for (const auto& entry : kReadinessWords)
        words.append(translated(entry.word));
    // "waiting" and the empty value share one word, so the ten table entries give at most nine
    // words; the first occurrence keeps its place.
    words.removeDuplicates();
    return words;
}

QString romStatusText(const QString& status)
{
    static const struct {
        const char* value;
        const char* text;
    } texts[] = {
        {"matched", "ROM совпадает"},
        {"missing", "Выберите ROM или запросите загрузку"},
        {"mismatch", "ROM не совпадает с игрой хоста"},
        {"downloading", "Загрузка ROM"},
        {"verifying", "Проверка ROM"},
        {"", "ROM не выбран"},
    };
    for (const auto& entry : texts) {
        if (status == QLatin1String(entry.value))
            return translated(entry.text);
    }
    return status;
}

} // namespace LobbyTexts
