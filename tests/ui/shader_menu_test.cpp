// The "Шейдер" submenu on the offscreen platform, which refuses GLSL presets
// but takes the NTSC modes: the filters that exclude each other, the check
// states, refusals, a failure while running and the start-up restore.
#include "tests/ui/window_fixture.h"

#include "session/emulation_session.h"
#include "ui/startup_settings.h"
#include "video/game_view.h"
#include "video/shader_preset.h"

#include <QActionGroup>

namespace {

// Compared word for word with the warning box in the windowed pass of the refusal test, so a
// change of wording has to be made here too.
const QString kPlatformRefusal
    = QStringLiteral("GLSL shaders require a native OpenGL window; this platform only supports raster rendering.");

class ShaderMenuTest : public WindowFixture {
protected:
    // Gives null for an unknown object name, and the callers dereference the result at once. The
    // names used here therefore have to match those of the menu actions.
    QAction* entry(const char* name) const { return window->findChild<QAction*>(QLatin1String(name)); }
    GameView* view() const { return qobject_cast<GameView*>(window->centralWidget()); }

    // Walks the action group that "shaderOff" belongs to, so an entry outside it is not reported.
    // An empty list means that no member of the group is checked.
    QStringList checkedEntries() const
    {
        QStringList names;
        for (QAction* action : entry("shaderOff")->actionGroup()->actions()) {
            if (action->isChecked())
                names.append(action->objectName());
        }
        return names;
    }
};

// The choices a user sees, as the settings guide lists them: LCD ghosting
// only while a Game Gear game runs.
TEST_F(ShaderMenuTest, TheChoicesShownAndLcdGhostingForGameGearGamesOnly)
{
    createWindow();
    // Reads the menu afresh at each call, so a visibility change shows up in the next comparison.
    // Order counts: an entry that moved fails the test just like a missing one.
    const auto shown = [&] {
        QStringList texts;
        for (const QAction* action : window->findChild<QMenu*>(QStringLiteral("shaderMenu"))->actions()) {
            if (action->isVisible() && !action->isSeparator())
                texts.append(action->text());
        }
        return texts;
    };
    // Two lists, because the LCD entry appears between them: 4 + 5 texts without a Game Gear game,
    // 4 + 1 + 5 with one.
    const QStringList choices {QStringLiteral("Выключен"), QStringLiteral("Композитный (NTSC)"),
                               QStringLiteral("S-Video (NTSC)"), QStringLiteral("RGB (NTSC)")};
    const QStringList rest {QStringLiteral("Сглаживание дизеринга"), QStringLiteral("MMPX Advanced"),
                            QStringLiteral("Пользовательский"), QStringLiteral("Загрузить GLSL-пресет…"),
                            QStringLiteral("Параметры…")};
    EXPECT_EQ(shown(), choices + rest);
    emit emulation.gameGearChanged(true);
    EXPECT_EQ(shown(), choices + QStringList {QStringLiteral("LCD-шлейф")} + rest);
    emit emulation.gameGearChanged(false);
    EXPECT_EQ(shown(), choices + rest);
}

TEST_F(ShaderMenuTest, NtscAndTheGameGearLcdFilterExcludeEachOther)
{
    createWindow();
    emit emulation.gameGearChanged(true);
    EXPECT_TRUE(entry("gameGearLcd")->isVisible());
    entry("gameGearLcd")->trigger();
    EXPECT_EQ(storedSetting("view/gameGearLcd"), QVariant(true));
    EXPECT_EQ(checkedEntries(), QStringList()) << "the LCD filter is the active choice";

    entry("ntsc3")->trigger();
    // A missing key also reads as false, so this holds whether the key was removed or written as
    // false.
    EXPECT_EQ(storedSetting("view/gameGearLcd").toBool(), false);
    EXPECT_EQ(storedSetting("view/ntscFilter").toInt(), 3);
    EXPECT_FALSE(entry("gameGearLcd")->isChecked());
    EXPECT_EQ(checkedEntries(), QStringList {QStringLiteral("ntsc3")});
    EXPECT_EQ(view()->shaderPreset().ntscPreset, 3);

    // Now the opposite direction. The NTSC mode has to leave both the settings and the view's
    // preset, or the two filters would run together.
    entry("gameGearLcd")->trigger();
    EXPECT_EQ(storedSetting("view/ntscFilter").toInt(), 0) << "NTSC goes off first";
    EXPECT_EQ(storedSetting("view/gameGearLcd"), QVariant(true));
    EXPECT_EQ(view()->shaderPreset().ntscPreset, 0);

    // "Выключен" on a Game Gear game switches the LCD filter off too.
    entry("shaderOff")->trigger();
    EXPECT_EQ(storedSetting("view/gameGearLcd").toBool(), false);
    EXPECT_EQ(checkedEntries(), QStringList {QStringLiteral("shaderOff")});
}

TEST_F(ShaderMenuTest, RefusedPresetWarnsAndChangesNothing)
{
    // The windowed pass runs first: the loop clears the warnings but not their titles, and the
    // title list is compared as a whole.
    for (const bool smoke : {false, true}) {
        SCOPED_TRACE(smoke ? "smoke test" : "window");
        prompts.warnings.clear();
        createWindow(smoke);
        // Gives the refusal something to leave alone. Qt moves the check mark to the clicked entry
        // before its handler runs, so "ntsc2" as the sole checked entry shows that the mark was
        // put back.
        entry("ntsc2")->trigger();
        entry("shaderDither")->trigger();
        EXPECT_EQ(storedSetting("view/shaderPreset").toString(), QString());
        EXPECT_EQ(storedSetting("view/ntscFilter").toInt(), 2);
        EXPECT_EQ(checkedEntries(), QStringList {QStringLiteral("ntsc2")});
        if (smoke) {
            EXPECT_TRUE(prompts.warnings.isEmpty());
        } else {
            EXPECT_EQ(prompts.warningTitles, QStringList {QStringLiteral("Шейдер")});
            EXPECT_EQ(prompts.warnings, QStringList {kPlatformRefusal});
        }
        // The answer is queued before the trigger because the file request is made while the
        // action runs. Both refusals could apply here, and the expected text names the file type,
        // not the platform.
        prompts.fileAnswers.push_back(writeFile(QStringLiteral("user.slangp")));
        entry("shaderLoadPreset")->trigger();
        EXPECT_EQ(storedSetting("view/shaderPreset").toString(), QString());
        EXPECT_EQ(prompts.fileRequests.last().filter, QStringLiteral("GLSL-пресеты (*.glslp);;GLSL-шейдеры (*.glsl)"));
        if (!smoke) {
            EXPECT_EQ(prompts.warnings.last(), QStringLiteral("Only GLSL .glsl and .glslp files are supported. Slang "
                                                              "and Cg require a different renderer."));
        }
        // Leaves the NTSC mode, so that "ntsc2" in the next pass is a new choice and not a
        // restored one.
        entry("shaderOff")->trigger();
    }
}

TEST_F(ShaderMenuTest, FailureWhileRunningForgetsThePresetOnly)
{
    writeSettings({{"view/ntscFilter", 4}});
    createWindow();
    // Written behind the window's back, since choosing the preset from the menu would be refused
    // here. The temporary QSettings saves it at the end of the statement, before the failure is
    // signalled.
    QSettings(settingsPath(), QSettings::IniFormat).setValue(QStringLiteral("view/shaderPreset"), kDitherPresetPath);
    emit view()->shaderFailed(QStringLiteral("OpenGL shader rendering failed (0x505)."));
    EXPECT_EQ(storedSetting("view/shaderPreset").toString(), QString());
    EXPECT_EQ(storedSetting("view/ntscFilter").toInt(), 4);
    EXPECT_EQ(prompts.warnings, QStringList {QStringLiteral("OpenGL shader rendering failed (0x505).")});
}

// Offscreen refuses every GLSL preset; that says nothing about the preset,
// so neither key is erased. A preset that is itself refused resets both.
TEST_F(ShaderMenuTest, StartUpRestore)
{
    // Each row holds the stored values before the start, then those expected after it. The broken
    // preset goes in with NTSC 3 and must leave an empty path and 0.
    const struct {
        const char* name;
        QString preset;
        int ntsc;
        QString storedPreset;
        int storedNtsc;
    } cases[] = {
        {"platform refusal", kDitherPresetPath, 3, kDitherPresetPath, 3},
        {"NTSC alone", QString(), 2, QString(), 2},
        {"broken preset", QStringLiteral("/nonexistent/p.glslp"), 3, QString(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings({{"view/shaderPreset", c.preset}, {"view/ntscFilter", c.ntsc}});
        createWindow(true);
        EXPECT_EQ(storedSetting("view/shaderPreset").toString(), c.storedPreset);
        EXPECT_EQ(storedSetting("view/ntscFilter").toInt(), c.storedNtsc);
        // The old window is gone before the next row writes its settings, so each start reads its
        // own row.
        window.reset();
    }
}

// The group is derived from the path text as written, without resolving "/./". Its length does not
// grow with the path: even "x" gives 64 characters and a closing separator, hence 65.
TEST_F(ShaderMenuTest, ParameterGroupsFollowThePathSpelling)
{
    EXPECT_NE(shaderParameterGroup(QStringLiteral("/a/p.glslp")), shaderParameterGroup(QStringLiteral("/a/./p.glslp")));
    EXPECT_EQ(shaderParameterGroup(QStringLiteral("x")).size(), QStringLiteral("view/shaderParameters/").size() + 65);
}

} // namespace
