// The main of the window test programs: an offscreen screen of 1280 × 720,
// the smallest common desktop, and the interface language the program was
// built for (VC_WINDOW_TEST_LANGUAGE): English, or the Russian source texts
// shown through a language file that maps each text to itself, as a user's
// own file would. The tables are loaded before any test starts a thread that
// reads them.
#include "app/text_lookup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

bool useOffscreenScreen(const QTemporaryDir& folder)
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != QLatin1String("offscreen"))
        return true;
    const QString screen = QDir(folder.path()).filePath(QStringLiteral("screen.json"));
    QFile file(screen);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1280, "height": 720,
                             "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
            < 0)
        return false;
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screen.toLocal8Bit());
    return true;
}

// A language file "ru" whose every text is its Russian source, from the keys
// of the built-in English file.
bool writeSourceTextLanguage(const QString& dataFolder)
{
    QFile english(QStringLiteral(":/languages/en.json"));
    if (!english.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject translations = QJsonDocument::fromJson(english.readAll()).object().value(QLatin1String("translations")).toObject();
    QJsonObject same;
    for (auto text = translations.begin(); text != translations.end(); ++text)
        same.insert(text.key(), text.key());
    const QJsonObject file {{"code", "ru"}, {"name", "Русский"}, {"translations", same}};
    QDir(dataFolder).mkpath(QStringLiteral("languages"));
    QFile russian(QDir(dataFolder).filePath(QStringLiteral("languages/ru.json")));
    return !same.isEmpty() && russian.open(QIODevice::WriteOnly) && russian.write(QJsonDocument(file).toJson()) > 0;
}

bool loadLanguage(const QString& code, const QString& dataFolder)
{
    QSettings(QDir(dataFolder).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
        .setValue(QStringLiteral("ui/language"), code);
    loadTranslations(dataFolder, dataFolder);
    if (code != QLatin1String("en") && !writeSourceTextLanguage(dataFolder))
        return false;
    loadTranslations(dataFolder, dataFolder);
    return currentLanguageCode() == code;
}

} // namespace

int main(int argc, char** argv)
{
    const QTemporaryDir data;
    if (!data.isValid() || !useOffscreenScreen(data))
        return 1;
    QApplication application(argc, argv);
    if (!loadLanguage(QStringLiteral(VC_WINDOW_TEST_LANGUAGE), data.path()))
        return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
