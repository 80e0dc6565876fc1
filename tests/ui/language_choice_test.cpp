// The interface language on the General page when the chosen language has
// no usable file: the choice is shown and OK keeps it.
#include "tests/ui/window_fixture.h"
#include "app/text_lookup.h"
#include "tests/support/window_fit.h"
#include "ui/settings_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <functional>

namespace {

const QString kGermanFile = QStringLiteral(R"({"code":"de","name":"Deutsch","translations":{}})");

// A window on an idle session. Its session thread reads the language
// tables, so it exists only while they stay as they are.
class ChoiceWindow : public WindowFixture {
public:
    void TestBody() override {}

    void open(const QString& setting)
    {
        writeSettings({{QStringLiteral("ui/language"), setting}});
        createWindow();
    }

    QString storedLanguage() const { return storedSetting(QStringLiteral("ui/language")).toString(); }

    // Opens the settings dialog on the General page and runs body on it;
    // body returns the button to press.
    void runGeneralPage(const std::function<QDialogButtonBox::StandardButton(SettingsDialog&)>& body)
    {
        prompts.dialogHandler = [&](QDialog& shown) {
            auto& dialog = static_cast<SettingsDialog&>(shown);
            dialog.show();
            QTest::qWait(20);
            const QDialogButtonBox::StandardButton button = body(dialog);
            dialog.findChild<QDialogButtonBox*>(QStringLiteral("settingsButtons"))->button(button)->click();
            return dialog.result();
        };
        window->showSettingsDialog(0);
    }
};

QComboBox& languageCombo(SettingsDialog& dialog)
{
    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("interfaceLanguage"));
    EXPECT_NE(combo, nullptr);
    return *combo;
}

class LanguageChoice : public ::testing::Test {
protected:
    void TearDown() override
    {
        window.reset();
        const QTemporaryDir empty;
        loadTranslations(empty.path(), empty.path());
    }

    // The language tables loaded from the setting and the files given (a
    // null text: no such file), then a window whose settings hold the same
    // choice.
    ChoiceWindow& start(const QString& setting, const QMap<QString, QString>& files)
    {
        window.reset();
        languages = std::make_unique<QTemporaryDir>();
        QSettings(languages->filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
            .setValue(QStringLiteral("ui/language"), setting);
        for (auto file = files.begin(); file != files.end(); ++file) {
            if (!file.value().isNull())
                writeText(QStringLiteral("languages/") + file.key(), file.value());
        }
        loadTranslations(languages->path(), languages->path());
        window = std::make_unique<ChoiceWindow>();
        window->open(setting);
        return *window;
    }

    void writeText(const QString& name, const QString& text) const
    {
        const QString path = languages->filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    std::unique_ptr<QTemporaryDir> languages;
    std::unique_ptr<ChoiceWindow> window;
};

// An English file whose every text is its Russian source: the program then
// shows the Russian texts.
QString russianAsEnglish()
{
    QFile builtIn(QStringLiteral(":/languages/en.json"));
    if (!builtIn.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject english
        = QJsonDocument::fromJson(builtIn.readAll()).object().value(QLatin1String("translations")).toObject();
    QJsonObject same;
    for (auto text = english.begin(); text != english.end(); ++text)
        same.insert(text.key(), text.key());
    const QJsonObject file {{"code", "en"}, {"name", "English"}, {"translations", same}};
    return QString::fromUtf8(QJsonDocument(file).toJson());
}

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
            QStringLiteral("de"), {system, QStringLiteral("English"), QStringLiteral("de (unavailable)")}},
        {"no de.json at all", QStringLiteral("de"), QString(), QStringLiteral("de"),
            {system, QStringLiteral("English"), QStringLiteral("de (unavailable)")}},
        {"a region that only its language's file serves", QStringLiteral("DE-at"), kGermanFile,
            QStringLiteral("de_at"),
            {system, QStringLiteral("Deutsch"), QStringLiteral("English"),
                QStringLiteral("de_at (unavailable)")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChoiceWindow& shown = start(c.setting, {{QStringLiteral("de.json"), c.germanFile}});
        for (const auto button : {QDialogButtonBox::Cancel, QDialogButtonBox::Ok}) {
            shown.runGeneralPage([&](SettingsDialog& dialog) {
                QComboBox& combo = languageCombo(dialog);
                QStringList items;
                for (int index = 0; index < combo.count(); ++index)
                    items.append(combo.itemText(index));
                EXPECT_EQ(items, c.items);
                EXPECT_EQ(combo.currentData().toString(), c.shownCode);
                return button;
            });
            EXPECT_EQ(shown.storedLanguage(), c.setting) << (button == QDialogButtonBox::Ok ? "OK" : "Cancel");
        }
    }
}

TEST_F(LanguageChoice, AnotherLanguageChosenOverAnUnavailableOneIsWritten)
{
    ChoiceWindow& shown = start(QStringLiteral("de"), {{QStringLiteral("de.json"), QStringLiteral("[]")}});
    shown.runGeneralPage([](SettingsDialog& dialog) {
        QComboBox& combo = languageCombo(dialog);
        combo.setCurrentIndex(combo.findData(QStringLiteral("system")));
        return QDialogButtonBox::Ok;
    });
    EXPECT_EQ(shown.storedLanguage(), QStringLiteral("system"));
}

// The entry of an unavailable language is shown whole, in English and in
// the longer Russian texts, on the offscreen screen of 800 × 600 where the
// dialog is at its narrowest. The room there is that of a language name of
// about 18 letters: the field column is what the page's longest label
// leaves.
TEST_F(LanguageChoice, TheUnavailableChoiceFitsTheGeneralPage)
{
    for (const bool russian : {false, true}) {
        SCOPED_TRACE(russian ? "Russian" : "English");
        ChoiceWindow& shown
            = start(QStringLiteral("de"), {{QStringLiteral("en.json"), russian ? russianAsEnglish() : QString()}});
        QStringList cuts;
        QString text;
        shown.runGeneralPage([&](SettingsDialog& dialog) {
            QWidget* general = dialog.pages()->widget(0);
            window_fit::Allowances allowances;
            allowances.scrollingDown.append(general);
            cuts = window_fit::cutsIn(*general, allowances);
            text = languageCombo(dialog).currentText();
            return QDialogButtonBox::Cancel;
        });
        EXPECT_EQ(text, russian ? QStringLiteral("de (недоступен)") : QStringLiteral("de (unavailable)"));
        EXPECT_TRUE(cuts.isEmpty()) << cuts.join(u'\n').toStdString();
    }
}

} // namespace
