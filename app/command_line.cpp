/*
 * Declares the options and turns the parsed arguments into start-up values. The getters read what
 * m_parser kept from the latest process() or asksOnlyForText(), so one of these has to run first.
 * A path given by option wins over the default under the program folder.
 */
#include "app/command_line.h"

#include "app/text_lookup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace {

// Giving an option a value name is what makes it take a value; the help shows it as a placeholder.
const QString kPathValue = QStringLiteral("path");

QString absolutePath(const QString& path)
{
    // Example: in "/home/a" the argument "../data" becomes "/home/data".
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

CommandLine::CommandLine()
    : m_performanceCheck(
        QStringLiteral("performance-check"), translateText(QStringLiteral("Измерить работу окна в течение 10 секунд")))
    , m_core(QStringLiteral("core"), translateText(QStringLiteral("Путь к ядру Genesis Plus GX Libretro")), kPathValue)
    , m_data(QStringLiteral("data"), translateText(QStringLiteral("Каталог настроек и сохранений")), kPathValue)
    , m_smokeTest(QStringLiteral("smoke-test"),
          translateText(QStringLiteral("Показать окно на 3 секунды и завершить с кодом проверки")))
    , m_screenshot(QStringLiteral("screenshot"),
          translateText(QStringLiteral("Снимок окна на второй секунде проверки")), kPathValue)
    , m_fullScreen(QStringLiteral("fullscreen"), translateText(QStringLiteral("Начать в полноэкранном режиме")))
    , m_osdDemo(
          QStringLiteral("osd-demo"), translateText(QStringLiteral("Показать образцы экранных сообщений при проверке")))
    , m_smokeFullScreenKeys(QStringLiteral("smoke-fullscreen-keys"),
          translateText(QStringLiteral("При проверке нажать Esc, затем Alt+Enter")))
{
    m_parser.setApplicationDescription(
        translateText(QStringLiteral("Vimo Corvisio — Mega Drive, Sega CD и Master System")));
    m_parser.addHelpOption();
    m_parser.addVersionOption();
    m_parser.addOption(m_performanceCheck);
    m_parser.addOption(m_core);
    m_parser.addOption(m_data);
    m_parser.addOption(m_smokeTest);
    m_parser.addOption(m_screenshot);
    m_parser.addOption(m_fullScreen);
    m_parser.addOption(m_osdDemo);
    m_parser.addOption(m_smokeFullScreenKeys);
    m_parser.addPositionalArgument(QStringLiteral("rom"), translateText(QStringLiteral("Необязательный путь к игре")));
}

void CommandLine::process(const QCoreApplication& application)
{
    // parse() does not end the process, so an error can be printed here with the hint added. Valid
    // arguments are then parsed again by process(), which handles help and version.
    if (!m_parser.parse(application.arguments())) {
        // value(0) yields an empty string for an empty list, where indexing would be out of range.
        const QString program = QFileInfo(application.arguments().value(0)).fileName();
        // The three texts go into one arg() call, which replaces all markers in one pass; a "%1"
        // typed by the user and repeated in the error text is therefore not taken for a marker.
        const QString message = QStringLiteral("%1: %2\n%3\n").arg(QCoreApplication::applicationName(), m_parser.errorText(),
            translateText(QStringLiteral("Подробнее: «%1 --help».")).arg(program));
        std::fputs(qPrintable(message), stderr);
        std::exit(EXIT_FAILURE);
    }
    m_parser.process(application);
}

bool CommandLine::asksOnlyForText(const QStringList& arguments)
{
    // Arguments that do not parse count as text because process() would only print the error and
    // exit.
    if (!m_parser.parse(arguments))
        return true;
    // These options are looked up by name because the parser made them itself; addHelpOption()
    // adds both "help" and "help-all".
    return m_parser.isSet(QStringLiteral("help")) || m_parser.isSet(QStringLiteral("help-all"))
        || m_parser.isSet(QStringLiteral("version"));
}

QString CommandLine::corePath(const QString& programFolder) const
{
    if (m_parser.isSet(m_core))
        return absolutePath(m_parser.value(m_core));
    return absolutePath(QDir(programFolder).filePath(QStringLiteral("cores/genesis_plus_gx_libretro.so")));
}

QString CommandLine::dataDirectory(const QString& programFolder) const
{
    if (m_parser.isSet(m_data))
        return absolutePath(m_parser.value(m_data));
    return absolutePath(QDir(programFolder).filePath(QStringLiteral("data")));
}

bool CommandLine::dataDirectoryGiven() const
{
    // Tells an explicit --data from the default, even when both name the same folder.
    return m_parser.isSet(m_data);
}

QString CommandLine::optionConflict() const
{
    // The checks run in this order and the first hit is returned. For example,
    // --smoke-fullscreen-keys with --smoke-test alone passes the first check and fails the second,
    // as --fullscreen is absent.
    if (m_parser.isSet(m_screenshot) && !smokeTest())
        return QStringLiteral("--screenshot requires --smoke-test");
    if (smokeFullScreenKeys() && !(smokeTest() && fullScreen()))
        return QStringLiteral("--smoke-fullscreen-keys requires --smoke-test --fullscreen");
    return {};
}

QString CommandLine::screenshotPath() const
{
    // An empty result means that no screenshot was asked for.
    return m_parser.isSet(m_screenshot) ? absolutePath(m_parser.value(m_screenshot)) : QString();
}

QString CommandLine::gamePath() const
{
    const QStringList positional = m_parser.positionalArguments();
    // Further positional arguments are ignored.
    return positional.isEmpty() ? QString() : absolutePath(positional.first());
}

bool CommandLine::performanceCheck() const
{
    return m_parser.isSet(m_performanceCheck);
}

bool CommandLine::smokeTest() const
{
    return m_parser.isSet(m_smokeTest);
}

bool CommandLine::fullScreen() const
{
    return m_parser.isSet(m_fullScreen);
}

bool CommandLine::osdDemo() const
{
    return m_parser.isSet(m_osdDemo);
}

bool CommandLine::smokeFullScreenKeys() const
{
    return m_parser.isSet(m_smokeFullScreenKeys);
}
