#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The words the lobby window shows for the values of its lobby state: role
// labels, readiness and ROM status. All of them pass through translateText;
// values the window does not know are shown as they stand.
namespace LobbyTexts {

// The translated text of a source literal.
QString translated(const char* source);
// The string or bool under key, empty or false when it is something else.
QString text(const QJsonObject& object, const char* key);
bool flag(const QJsonObject& object, const char* key);

// What decides a player's label besides its slot.
struct RoleLayout {
    QJsonArray roleKinds; // controller kind per player slot, index 0 for player 1
    int jcartBase = 0;    // 0 without J-Cart ports
    bool linkCable = false;
};

// "Игрок 2 · консоль B", "Зритель", "Не выбрана" for anything not a role.
QString roleLabel(const QString& role, const RoleLayout& layout);
// The label of player slot 1..8.
QString playerLabel(int slot, const RoleLayout& layout);
// "Готов" for "ready", "Ожидание" for "waiting" or empty, else the value.
QString readinessWord(const QString& readiness);
// Every word readinessWord gives for a known value.
QStringList readinessWords();
// "ROM совпадает" for "matched", "ROM не выбран" for empty, else the value.
QString romStatusText(const QString& status);

} // namespace LobbyTexts
