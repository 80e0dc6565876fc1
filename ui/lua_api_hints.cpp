/*
 * Supplies the reference lines of the scripting API and a tool button that offers them as a menu.
 * createLuaApiHintsButton makes one action for each line of luaApiHints, and choosing an action
 * puts the whole line into a label that the caller owns and places. The label starts hidden and is
 * shown by the first choice.
 */
#include "ui/lua_api_hints.h"

#include "app/text_lookup.h"
#include "ui/menu_tool_button.h"

#include <QLabel>
#include <QMenu>
#include <QToolButton>

const QStringList& luaApiHints()
{
    // Built once, on the first call, and then shared, so the returned reference stays valid while
    // the program runs. Square brackets mark arguments that may be left out; as they are nested, a
    // later one can be given only together with those before it. The last three lines are no calls
    // but explain the argument names used above them, so a new argument name belongs there too.
    static const QStringList hints{
        QStringLiteral("emu.apiVersion"),
        QStringLiteral("emu.language → 'en' | 'ru' | …"),
        QStringLiteral("emu.screen() → {width, height}"),
        QStringLiteral("emu.instances() → 1 | 2"),
        QStringLiteral("emu.on('beforeframe' | 'frame' | 'reset' | 'loadstate' | 'rewind' | 'draw', "
                       "function(event) … end)"),
        QStringLiteral("emu.framecount()"),
        QStringLiteral("emu.fps()"),
        QStringLiteral("emu.lagged()"),
        QStringLiteral("emu.pause([paused])"),
        QStringLiteral("emu.reset([hard])"),
        QStringLiteral("emu.frameadvance()"),
        QStringLiteral("input.devices()"),
        QStringLiteral("input.get(player)"),
        QStringLiteral("input.set(player, controls)"),
        QStringLiteral("input.clear([player])"),
        QStringLiteral("input.getPico() → {field = value, …}"),
        QStringLiteral("input.setPico({field = value, …})"),
        QStringLiteral("savestate.create()"),
        QStringLiteral("savestate.save(handle)"),
        QStringLiteral("savestate.load(handle)"),
        QStringLiteral("savestate.free(handle)"),
        QStringLiteral("memory.domains([instance])"),
        QStringLiteral("memory.cpus([instance])"),
        QStringLiteral("memory.read(domain, offset[, width[, endian[, signed[, instance]]]])"),
        QStringLiteral("memory.range(domain, offset, length[, instance])"),
        QStringLiteral("memory.peek(cpu, address[, width[, endian[, signed[, instance]]]])"),
        QStringLiteral("memory.registers(cpu[, instance])"),
        QStringLiteral("memory.writableregisters(cpu[, instance])"),
        QStringLiteral("memory.write(domain, offset, value[, width[, endian[, instance]]])"),
        QStringLiteral("memory.setregister(cpu, name, value[, instance])"),
        QStringLiteral("memory.on(cpu, 'exec' | 'read' | 'write', first, last_or_nil, callback[, instance])"),
        QStringLiteral("memory.off(handle)"),
        QStringLiteral("memory.hookstats()"),
        QStringLiteral("memory.label(cpu, address, name[, instance])"),
        QStringLiteral("memory.unlabel(handle)"),
        QStringLiteral("memory.watch(domain, offset, width_or_nil, name[, instance])"),
        QStringLiteral("memory.unwatch(handle)"),
        QStringLiteral("draw.text(x, y, text[, color[, space]])"),
        QStringLiteral("draw.line(x, y, x2, y2[, color[, space]])"),
        QStringLiteral("draw.rect(x, y, width, height[, color[, fill[, space]]])"),
        QStringLiteral("draw.circle(x, y, radius[, color[, fill[, space]]])"),
        QStringLiteral("draw.image(name, x, y[, space])"),
        QStringLiteral("movie.status() → {mode, frame, length, fps, pending, id, error}"),
        QStringLiteral("movie.record(name)"),
        QStringLiteral("movie.play(name)"),
        QStringLiteral("movie.resume(name)"),
        QStringLiteral("movie.rerecord(name)"),
        QStringLiteral("movie.stop()"),
        QStringLiteral("movie.takeover()"),
        QStringLiteral("timeline.define(id, version, value)"),
        QStringLiteral("timeline.get() → value"),
        QStringLiteral("timeline.set(value)"),
        QStringLiteral("timeline.status() → 'current' | 'restored' | 'missing' | 'incompatible' | 'reset'"),
        QStringLiteral("storage.read(name[, offset[, length]]) → request"),
        QStringLiteral("storage.write(name, data) → request"),
        QStringLiteral("storage.result(request) → true | data | nil, reason"),
        QStringLiteral("ui.window(title, {control, …}) → panel"),
        QStringLiteral("ui.on(panel, function(event) … end | nil)"),
        QStringLiteral("ui.get(panel, control) → value"),
        QStringLiteral("ui.set(panel, control, value)"),
        QStringLiteral("ui.enable(panel, control, enabled)"),
        QStringLiteral("ui.close(panel)"),
        QStringLiteral("print(…)"),
        QStringLiteral("Numbers (domain, cpu, offset, address, first, last_or_nil, length, player, instance 0 | 1, "
                       "handle, panel, request, version, x, y, width, height, radius: integers; the width of a "
                       "memory value 1 | 2 | 4)"),
        QStringLiteral("Texts and flags (name, text, title, data, id, control: strings; endian 'native' | 'be' | 'le'; "
                       "space 'game' | 'hud'; signed, paused, hard, enabled: booleans)"),
        QStringLiteral("Colours (color, fill: integers 0xRRGGBBAA, red in the highest byte and alpha in the lowest: "
                       "0xFF0000FF is opaque red, 0x00000000 transparent)"),
    };
    return hints;
}

QToolButton* createLuaApiHintsButton(QLabel* hintLabel, QWidget* parent)
{
    // Plain text keeps the label from taking a hint for markup, whatever signs it holds. Word wrap
    // lets the long lines grow downwards instead of forcing the window wide, and the text can be
    // selected with the mouse for copying.
    hintLabel->setTextFormat(Qt::PlainText);
    hintLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    hintLabel->setWordWrap(true);
    hintLabel->hide();

    auto* button = new MenuToolButton(parent);
    button->setObjectName(QStringLiteral("luaApiHints"));
    button->setText(translateText(QStringLiteral("Подсказки API")));
    // A tool button does not take ownership of the menu set on it, so the button is made its
    // parent here and deletes it.
    auto* menu = new QMenu(button);
    for (const QString& hint : luaApiHints()) {
        // The first round bracket ends the name: "emu.screen() → {width, height}" gives
        // "emu.screen", and "Numbers (domain, …" gives "Numbers", where trimming drops the blank
        // before the bracket. A line without a bracket, such as "emu.apiVersion", is its own menu
        // text. Two hints with the same text before the bracket would look alike in the menu.
        const qsizetype bracket = hint.indexOf(u'(');
        QAction* action = menu->addAction(bracket < 0 ? hint : hint.left(bracket).trimmed());
        // The label is the context of the connection, so a choice made after the label was
        // destroyed does nothing. The hint is captured by value, as the action shows only its
        // shortened form.
        QObject::connect(action, &QAction::triggered, hintLabel, [hintLabel, hint] {
            hintLabel->setText(hint);
            hintLabel->show();
        });
    }
    button->setMenu(menu);
    return button;
}
