// The "Ввод" menu: choosing movie files and posting the movie commands.
#include "ui/main_window.h"

#include "app/data_directories.h"
#include "app/text_lookup.h"
#include "ui/game_files.h"
#include "ui/session_port.h"
#include "ui/user_prompts.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace {

// Turns the movie entries into session commands and decides when each entry is usable. A command
// first gets its file from a dialog, if it needs one, and then goes through postMovieCommand,
// which marks it pending before handing it to the session. The modes used here are 0 for no movie,
// 1 for recording, and 2 and 3 for playback. updateMovieActions reads the session's unsaved and
// file-busy states to enable entries and to word the stop entry.
QString movieOpenFilter()
{
    return translateText(QStringLiteral("Записи ввода (*.vcm);;Все файлы (*)"));
}

} // namespace

// Returns an absolute path to a file that did not exist when checked, or an empty string when the
// user cancels or a check fails. Failures have already been shown to the user, so the caller
// simply gives up on an empty result.
QString MainWindow::chooseMovieRecordPath(bool branch)
{
    releaseHeldInput();
    const QString folder
        = QFileInfo(DataDirectories::folderPath(dataDirectory, QStringLiteral("movies"))).absoluteFilePath();
    // mkpath also succeeds when the folder is already there, so the warning means it really could
    // not be created.
    if (!QDir().mkpath(folder)) {
        showWarning(translateText(QStringLiteral("Запись")),
                    translateText(QStringLiteral("Не удалось создать папку записей: %1"))
                        .arg(QDir::toNativeSeparators(folder)));
        focusGameView();
        return {};
    }
    const QString proposed
        = QDir(folder).filePath(movieFileName(currentGameTitle, QDateTime::currentDateTime(), branch));
    const QString title = branch ? translateText(QStringLiteral("Записывать с этого места в новый файл"))
                                 : translateText(QStringLiteral("Начать запись ввода"));
    // The dialog does not ask about replacing: an existing file is refused below.
    QString path
        = prompts->newFileName(this, title, proposed, translateText(QStringLiteral("Записи ввода (*.vcm)")));
    focusGameView();
    if (path.isEmpty())
        return {};
    // The suffix is settled and the path made absolute before the checks below, so they test the
    // name that would be written, not the one typed.
    path = UserPrompts::withSuffix(path, QStringLiteral("vcm"));
    path = QFileInfo(path).absoluteFilePath();
    if (QFileInfo::exists(path)) {
        showWarning(translateText(QStringLiteral("Запись")),
                    translateText(QStringLiteral("Файл уже существует. Выберите новое имя: %1"))
                        .arg(QDir::toNativeSeparators(path)));
        return {};
    }
    // Existing files were refused above, so this catches a current movie that is not on disk under
    // exactly that name, for example one differing only in letter case. cleanPath makes spellings
    // such as a/../b.vcm and b.vcm compare equal.
    if (branch && !moviePath.isEmpty()
        && QDir::cleanPath(path).compare(QDir::cleanPath(QFileInfo(moviePath).absoluteFilePath()), Qt::CaseInsensitive)
            == 0) {
        showWarning(translateText(QStringLiteral("Запись")),
                    translateText(QStringLiteral("Для продолжения записи выберите новый файл.")));
        return {};
    }
    return path;
}

// A command the queue did not take runs nothing: the window stops waiting
// for its report.
void MainWindow::postMovieCommand(int expectedMode, const std::function<bool()>& post)
{
    // Both fields are set before posting, so the interface already treats the command as under way
    // when it is handed over.
    movieCommandPending = true;
    requestedMovieMode = expectedMode;
    updateRecordingUi();
    // post is called here, before the method returns, and is not kept. The callers rely on this
    // when their lambdas capture a local path by reference.
    if (post())
        return;
    movieCommandPending = false;
    reportRefusedPost();
}

void MainWindow::startMovieRecordingFromMenu(bool branch)
{
    const QString path = chooseMovieRecordPath(branch);
    if (path.isEmpty())
        return;
    postMovieCommand(1, [this, branch, &path] {
        return branch ? session->recordMovieFromHere(path) : session->startMovieRecording(path);
    });
}

void MainWindow::openMovieFromMenu(bool play)
{
    releaseHeldInput();
    const QString title = play ? translateText(QStringLiteral("Воспроизвести запись ввода"))
                               : translateText(QStringLiteral("Продолжить запись ввода"));
    const QString path = prompts->openFileName(
        this, title, DataDirectories::folderPath(dataDirectory, QStringLiteral("movies")), movieOpenFilter());
    focusGameView();
    if (path.isEmpty())
        return;
    // Playback expects mode 2; resuming expects 1, the same mode as a fresh recording.
    postMovieCommand(play ? 2 : 1, [this, play, &path] {
        return play ? session->startMoviePlayback(path) : session->resumeMovieRecording(path);
    });
}

void MainWindow::finishMovieFromMenu(bool keepPlaying)
{
    releaseHeldInput();
    postMovieCommand(0, [this, keepPlaying] {
        return keepPlaying ? session->finishMovieAndKeep() : session->stopMovie();
    });
    focusGameView();
}

// The four flags come from the caller; the session supplies the rest. Hardcore mode blocks
// resuming, playing, re-recording and the editor, but not a new recording, taking over or
// stopping.
void MainWindow::updateMovieActions(bool ready, bool idle, bool free, bool tasOpen)
{
    const bool unsaved = session->hasUnsavedRecording();
    const bool filesBusy = session->isMovieFileOperationPending();
    const bool files = !unsaved && !filesBusy;
    const bool playing = movieMode == 2 || movieMode == 3;
    // An unsaved recording keeps the menu open even when the session is not ready, because the
    // stop entry is the way to save it.
    movieMenu->setEnabled(ready || unsaved);
    movieRecordAction->setEnabled(ready && free && files && idle);
    movieResumeAction->setEnabled(ready && free && files && idle && !hardcoreActive);
    moviePlayAction->setEnabled(ready && free && files && idle && !hardcoreActive);
    const bool takeover = ready && free && files && !tasOpen && playing;
    movieTakeoverAction->setEnabled(takeover);
    movieRerecordAction->setEnabled(takeover && !hardcoreActive);
    // With ready false and unsaved true this entry is still enabled, provided the editor is
    // closed, free holds and no file operation is running.
    movieStopAction->setEnabled(!tasOpen && free && !filesBusy && ((ready && !idle) || unsaved));
    // An open editor keeps its entry usable while a movie is active; otherwise the movie has to be
    // idle.
    if (tasEditorAction)
        tasEditorAction->setEnabled(ready && !hardcoreActive && !netplayActive() && !videoRecording
                                    && !videoStartRequested && files && (idle || tasOpen));
    const QString stopText = movieMode == 1 || unsaved
        ? translateText(QStringLiteral("Сохранить и закончить запись"))
        : translateText(QStringLiteral("Остановить воспроизведение"));
    if (movieStopAction->text() != stopText)
        movieStopAction->setText(stopText);
}
