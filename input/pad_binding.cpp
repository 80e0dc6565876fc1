/*
 * Converts pad bindings to a compact text and back, words them for the user and supplies the
 * joystick element behind an automatic binding. padBindingText and parsePadBinding share one
 * grammar, so a change to one needs the same change in the other. The display text is one-way and
 * counts buttons, axes and hats from 1, while the compact text keeps the indices from 0.
 */
#include "input/pad_binding.h"

#include "app/text_lookup.h"

#include <QStringList>

namespace {

bool readCount(const QString& text, int& out)
{
    // Demanding a leading digit refuses signs and spaces that toInt would take, so "+3" and " 3"
    // are no index.
    if (text.isEmpty() || !text.front().isDigit())
        return false;
    bool ok = false;
    out = text.toInt(&ok);
    return ok && out >= 0;
}

bool readSigned(const QString& text, int& out)
{
    bool ok = false;
    out = text.toInt(&ok);
    return ok;
}

// Exactly one direction bit is allowed; a diagonal such as 3 (1 + 2) is refused.
bool isHatDirection(int mask)
{
    return mask == 1 || mask == 2 || mask == 4 || mask == 8;
}

} // namespace

QString padBindingText(const PadBinding& binding)
{
    switch (binding.kind) {
    case PadBinding::Button:
        return QStringLiteral("b:%1").arg(binding.index);
    case PadBinding::Axis:
        return QStringLiteral("a:%1:%2").arg(binding.index).arg(binding.value);
    case PadBinding::Hat:
        return QStringLiteral("h:%1:%2").arg(binding.index).arg(binding.value);
    case PadBinding::Auto:
        return QStringLiteral("auto");
    default:
        return QStringLiteral("n");
    }
}

PadBinding parsePadBinding(const QString& text)
{
    if (text == QLatin1String("auto"))
        return PadBinding {PadBinding::Auto, 0, 0};
    // Keeping empty parts stops "b::3" from being read as "b:3".
    const QStringList parts = text.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    int index = 0;
    if (parts.size() == 2 && parts[0] == QLatin1String("b") && readCount(parts[1], index))
        return PadBinding {PadBinding::Button, index, 0};
    int value = 0;
    if (parts.size() == 3 && readCount(parts[1], index) && readSigned(parts[2], value)) {
        // An axis needs a direction, so "a:0:0" falls through to the empty binding.
        if (parts[0] == QLatin1String("a") && (value == -1 || value == 1))
            return PadBinding {PadBinding::Axis, index, value};
        if (parts[0] == QLatin1String("h") && isHatDirection(value))
            return PadBinding {PadBinding::Hat, index, value};
    }
    return {};
}

QString padBindingDisplayText(const PadBinding& binding)
{
    switch (binding.kind) {
    case PadBinding::Button:
        return translateText(QStringLiteral("Кнопка %1")).arg(binding.index + 1);
    case PadBinding::Axis:
        return translateText(QStringLiteral("Ось %1 %2"))
            .arg(binding.index + 1)
            .arg(binding.value < 1 ? QStringLiteral("-") : QStringLiteral("+"));
    case PadBinding::Hat:
        // The hat direction appears as its raw mask: index 0 with value 4 fills in 1 and 4.
        return translateText(QStringLiteral("Крестовина %1 (%2)")).arg(binding.index + 1).arg(binding.value);
    case PadBinding::Auto:
        return translateText(QStringLiteral("Авто"));
    default:
        return translateText(QStringLiteral("Не назначено"));
    }
}

// The hat masks are the four values isHatDirection accepts, so these bindings survive a round trip
// through the text: id 5 gives hat 0 with value 4, written "h:0:4" and parsed back unchanged.
PadBinding rawAutoBinding(int id)
{
    constexpr int kHatUp = 1;
    constexpr int kHatRight = 2;
    constexpr int kHatDown = 4;
    constexpr int kHatLeft = 8;
    switch (id) {
    case 0:
        return {PadBinding::Button, 0, 0};
    case 1:
        return {PadBinding::Button, 2, 0};
    case 2:
        return {PadBinding::Button, 6, 0};
    case 3:
        return {PadBinding::Button, 7, 0};
    case 4:
        return {PadBinding::Hat, 0, kHatUp};
    case 5:
        return {PadBinding::Hat, 0, kHatDown};
    case 6:
        return {PadBinding::Hat, 0, kHatLeft};
    case 7:
        return {PadBinding::Hat, 0, kHatRight};
    case 8:
        return {PadBinding::Button, 1, 0};
    case 9:
        return {PadBinding::Button, 4, 0};
    case 10:
        return {PadBinding::Button, 3, 0};
    case 11:
        return {PadBinding::Button, 5, 0};
    default:
        return {};
    }
}
