#include "ui/lua_api_hints.h"

#include "app/text_lookup.h"

#include <QLabel>
#include <QMenu>
#include <QToolButton>

const QStringList& luaApiHints()
{
    static const QStringList hints{
        QStringLiteral("emu.apiVersion"),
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
        QStringLiteral("memory.watch(domain, offset, width, name[, instance])"),
        QStringLiteral("memory.unwatch(handle)"),
        QStringLiteral("draw.text(x, y, text[, color[, space]])"),
        QStringLiteral("draw.line(x, y, x2, y2[, color[, space]])"),
        QStringLiteral("draw.rect(x, y, width, height[, color[, fill[, space]]])"),
        QStringLiteral("draw.circle(x, y, radius[, color[, fill[, space]]])"),
        QStringLiteral("draw.image(name, x, y[, space])"),
        QStringLiteral("print(…)"),
    };
    return hints;
}

QToolButton* createLuaApiHintsButton(QLabel* hintLabel, QWidget* parent)
{
    hintLabel->setTextFormat(Qt::PlainText);
    hintLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    hintLabel->setWordWrap(true);
    hintLabel->hide();

    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("luaApiHints"));
    button->setText(translateText(QStringLiteral("Подсказки API")));
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    for (const QString& hint : luaApiHints()) {
        const qsizetype bracket = hint.indexOf(u'(');
        QAction* action = menu->addAction(bracket < 0 ? hint : hint.left(bracket));
        QObject::connect(action, &QAction::triggered, hintLabel, [hintLabel, hint] {
            hintLabel->setText(hint);
            hintLabel->show();
        });
    }
    button->setMenu(menu);
    return button;
}
