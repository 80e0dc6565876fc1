// Files the window writes for the running game: state files chosen by the
// user and screenshots under a free name.
#include "ui/main_window.h"

#include "app/data_directories.h"
#include "app/text_lookup.h"
#include "ui/game_files.h"
#include "ui/screenshot_file.h"
#include "ui/session_port.h"
#include "ui/user_prompts.h"
#include "video/game_view.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

constexpr int kScreenshotToastMs = 2600;
constexpr int kScreenshotFailureToastMs = 4000;

QString stateFileFilter()
{
    return translateText(QStringLiteral("Сохранения Vimo Corvisio (*.vcs);;Все файлы (*)"));
}

} // namespace

// Hardcore does not block saving; only loadStateFromFile tests hardcoreActive as well.
void MainWindow::saveStateToFile()
{
    if (!session->isGameLoaded() || loading || movieCommandPending || session->networkSessionMode() == 2)
        return;
    // While the file dialog has the focus, key releases go to it and not to the game, so a key
    // held now would otherwise stay pressed in the game.
    releaseHeldInput();
    const QString folder = DataDirectories::folderPath(dataDirectory, QStringLiteral("states"));
    const QString proposed = QDir(folder).filePath(fileNameTitle(currentGameTitle) + QStringLiteral(".vcs"));
    QString path
        = prompts->saveFileName(this, translateText(QStringLiteral("Сохранить в файл")), proposed, stateFileFilter());
    // Done before the path is tested, so that a cancelled dialog also gives the focus back.
    focusGameView();
    if (path.isEmpty())
        return;
    // Only a name without any suffix gets one: "slot1" becomes "slot1.vcs", while "slot1.bak"
    // stays as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".vcs");
    session->saveStateToFile(QFileInfo(path).absoluteFilePath());
}

void MainWindow::loadStateFromFile()
{
    if (!session->isGameLoaded() || loading || movieCommandPending || hardcoreActive
        || session->networkSessionMode() == 2)
        return;
    releaseHeldInput();
    const QString folder = DataDirectories::folderPath(dataDirectory, QStringLiteral("states"));
    const QString path
        = prompts->openFileName(this, translateText(QStringLiteral("Загрузить из файла")), folder, stateFileFilter());
    focusGameView();
    if (!path.isEmpty())
        session->loadStateFromFile(QFileInfo(path).absoluteFilePath());
}

void MainWindow::saveScreenshot()
{
    if (!session->isGameLoaded() || loading)
        return;
    // The frame comes first, so a game that has not drawn one yet leaves no empty folder behind.
    // Each failure from here on ends in reportScreenshotFailure and a return.
    const QImage image = renderDisplayedFrame();
    if (image.isNull()) {
        reportScreenshotFailure(translateText(QStringLiteral("кадр игры ещё не готов")));
        return;
    }
    const QString folder
        = QFileInfo(DataDirectories::folderPath(dataDirectory, QStringLiteral("screenshots"))).absoluteFilePath();
    // mkpath also succeeds when the folder already exists, so only a real failure to create it
    // ends here.
    if (!QDir().mkpath(folder)) {
        reportScreenshotFailure(
            translateText(QStringLiteral("не удалось создать папку %1")).arg(QDir::toNativeSeparators(folder)));
        return;
    }
    const QString stem = screenshotStem(currentGameTitle, QDateTime::currentDateTime());
    // Read anew for every screenshot, so a changed setting applies to the next one. Without a
    // stored value the format is png.
    const ScreenshotFormat format
        = screenshotFormat(settings.value(QStringLiteral("screenshot/format"), QStringLiteral("png")).toString());
    QString error;
    const QString path = writeScreenshotFile(image, folder, stem, format, &error);
    // An empty path is the only sign of failure; the reason is then in error.
    if (path.isEmpty()) {
        reportScreenshotFailure(error);
        return;
    }
    // The toast names just the file, the log line below gives the full path. Success and failure
    // share the "screenshot" key.
    showNotice(translateText(QStringLiteral("Скриншот сохранён: %1")).arg(QFileInfo(path).fileName()),
               kScreenshotToastMs, QStringLiteral("screenshot"));
    qInfo("Screenshot saved: %s", QDir::toNativeSeparators(path).toLocal8Bit().constData());
}

void MainWindow::reportScreenshotFailure(const QString& reason)
{
    showNotice(translateText(QStringLiteral("Не удалось сохранить скриншот: %1")).arg(reason),
               kScreenshotFailureToastMs, QStringLiteral("screenshot"));
    qWarning("Screenshot failed: %s", reason.toLocal8Bit().constData());
}
