// The interface language on the General page when the chosen language has
// no usable file: the choice is shown and OK keeps it.
#include "tests/ui/window_fixture.h"
#include "app/text_lookup.h"
#include "ui/settings_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>

#include <functional>

namespace {

const QString kGermanFile = QStringLiteral(R"({"code":"de","name":"Deutsch","translations":{}})");

class LanguageChoice : public WindowFixture {
protected:
    void TearDown() override
    {
        window.reset();
        const QTemporaryDir empty;
        loadTranslations(empty.path(), empty.path());
    }

    // The stored setting and the language files, then the tables loaded
    // from them as at start-up, then the window.
    void start(const QString& setting, const QString& germanFile)
    {
        writeSettings({{QStringLiteral("ui/language"), setting}});
        if (!germanFile.isNull())
            writeText(QStringLiteral("languages/de.json"), germanFile);
        loadTranslations(data.path(), data.path());
        createWindow();
    }

    void writeText(const QString& name, const QString& text) const
    {
        const QString path = QDir(data.path()).filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    // Opens the General page, runs body on its language combo, then
    // presses OK or Cancel.
    void runGeneralPage(const std::function<void(QComboBox&)>& body, bool ok)
    {
        prompts.dialogHandler = [&](QDialog& shown) {
            shown.show();
            auto* combo = shown.findChild<QComboBox*>(QStringLiteral("interfaceLanguage"));
            EXPECT_NE(combo, nullptr);
            if (combo)
                body(*combo);
            auto* buttons = shown.findChild<QDialogButtonBox*>(QStringLiteral("settingsButtons"));
            buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
            return shown.result();
        };
        window->showSettingsDialog(0);
    }
};

TEST_F(LanguageChoice, OkWithoutTouchingTheLanguageKeepsAChoiceWithoutAUsableFile)
{
    struct Case {
        const char* name;
        QString setting;
        QString germanFile; // null: no de.json
        QString shownCode;
        QStringList items;
    };
    const QString system = QStringLiteral("As in the system");
    const Case cases[] = {
        {"a de.json that is not JSON", QStringLiteral("de"), QStringLiteral("{\"code\": \"de\""),
            QStringLiteral("de"), {system, QStringLiteral("English"), QStringLiteral("de (language file unavailable)")}},
        {"no de.json at all", QStringLiteral("de"), QString(), QStringLiteral("de"),
            {system, QStringLiteral("English"), QStringLiteral("de (language file unavailable)")}},
        {"a region that only its language's file serves", QStringLiteral("DE-at"), kGermanFile,
            QStringLiteral("de_at"),
            {system, QStringLiteral("Deutsch"), QStringLiteral("English"),
                QStringLiteral("de_at (language file unavailable)")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(settingsPath());
        QDir(data.filePath(QStringLiteral("languages"))).removeRecursively();
        start(c.setting, c.germanFile);
        for (const bool ok : {false, true}) {
            runGeneralPage([&](QComboBox& combo) {
                QStringList items;
                for (int index = 0; index < combo.count(); ++index)
                    items.append(combo.itemText(index));
                EXPECT_EQ(items, c.items);
                EXPECT_EQ(combo.currentData().toString(), c.shownCode);
            }, ok);
            EXPECT_EQ(storedSetting(QStringLiteral("ui/language")).toString(), c.setting) << (ok ? "OK" : "Cancel");
        }
        window.reset();
    }
}

TEST_F(LanguageChoice, AnotherLanguageChosenOverAnUnavailableOneIsWritten)
{
    start(QStringLiteral("de"), QStringLiteral("[]"));
    runGeneralPage([](QComboBox& combo) { combo.setCurrentIndex(combo.findData(QStringLiteral("system"))); }, true);
    EXPECT_EQ(storedSetting(QStringLiteral("ui/language")).toString(), QStringLiteral("system"));
}

} // namespace
