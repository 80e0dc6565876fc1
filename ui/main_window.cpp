#include "ui/main_window.h"

#include "app/text_lookup.h"
#include "audio/audio_output.h"
#include "session/emulation_session.h"
#include "video/game_view.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QWindowStateChangeEvent>

namespace {

const QString kWindowTitle = QStringLiteral("Vimo Corvisio");
const QString kGeometryKey = QStringLiteral("window/geometry");

bool isFullScreenKey(const QKeyEvent& event)
{
    const int key = event.key();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const bool alt = modifiers & (Qt::AltModifier | Qt::GroupSwitchModifier);
    const bool shiftOrMeta = modifiers & (Qt::ShiftModifier | Qt::MetaModifier);
    return (key == Qt::Key_Return || key == Qt::Key_Enter) && alt && !shiftOrMeta;
}

bool isPlainEscape(const QKeyEvent& event)
{
    return event.key() == Qt::Key_Escape && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

MainWindow::MainWindow(EmulationSession* session, const QString& dataDirectory, bool smokeTest, QWidget* parent)
    : QMainWindow(parent)
    , m_session(session)
    , m_dataDirectory(dataDirectory)
    , m_smokeTest(smokeTest)
    , m_settings(QDir(dataDirectory).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(kWindowTitle);
    setMinimumSize(640, 440);
    resize(920, 620);

    m_gameView = new GameView(this);
    setCentralWidget(m_gameView);
    m_audioOutput = new AudioOutput(this);
    buildMenus();
    connectPresentation();

    const QByteArray geometry = m_settings.value(kGeometryKey).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);

    connect(m_session, &EmulationSession::errorOccurred, this, &MainWindow::showSessionError);
}

MainWindow::~MainWindow()
{
    m_session->stop();
    m_audioOutput->stop();
    if (!m_geometrySaved)
        saveWindowGeometry();
}

void MainWindow::buildMenus()
{
    menuBar()->setNativeMenuBar(false);

    QMenu* fileMenu = menuBar()->addMenu(translateText(QStringLiteral("&Файл")));
    QAction* quitAction = fileMenu->addAction(translateText(QStringLiteral("Выход")));
    quitAction->setShortcut(QKeySequence::Quit);
    quitAction->setShortcutContext(Qt::WindowShortcut);
    addAction(quitAction);
    connect(quitAction, &QAction::triggered, this, &QWidget::close);

    QMenu* viewMenu = menuBar()->addMenu(translateText(QStringLiteral("&Вид")));
    m_fullScreenAction = viewMenu->addAction(translateText(QStringLiteral("Полный экран")));
    m_fullScreenAction->setCheckable(true);
    connect(m_fullScreenAction, &QAction::toggled, this, &MainWindow::setFullScreen);
}

// The session's audio reaches the output on the emulation thread; frames and
// the rest of the status follow with the session's frame publication.
void MainWindow::connectPresentation()
{
    connect(m_session, &EmulationSession::audioSamples, m_audioOutput, &AudioOutput::pushSamples,
            Qt::DirectConnection);
    connect(m_session, &EmulationSession::audioReset, m_audioOutput, &AudioOutput::reset, Qt::DirectConnection);
    connect(m_session, &EmulationSession::effectivePauseChanged, m_gameView, &GameView::setPaused);
    connect(m_audioOutput, &AudioOutput::unavailable, this,
            [this](const QString& message) { m_gameView->showToast(message, 4000); });
    connect(m_gameView, &GameView::openGameRequested, this, &MainWindow::chooseGameFile);
}

void MainWindow::chooseGameFile()
{
    const QString directory = m_settings.value(QStringLiteral("files/lastDirectory")).toString();
    const QString path = QFileDialog::getOpenFileName(this, translateText(QStringLiteral("Открыть игру")), directory);
    if (!path.isEmpty())
        openGame(path, true);
}

void MainWindow::setFullScreen(bool on)
{
    if (on == isFullScreen()) {
        const QSignalBlocker blocker(m_fullScreenAction);
        m_fullScreenAction->setChecked(isFullScreen());
        return;
    }
    if (on) {
        m_fullScreenGeometry = saveGeometry();
        m_wasMaximized = isMaximized();
        m_fullScreenActive = true;
        showFullScreen();
    } else {
        m_fullScreenActive = false;
        if (m_wasMaximized)
            showMaximized();
        else
            showNormal();
    }
    {
        const QSignalBlocker blocker(m_fullScreenAction);
        m_fullScreenAction->setChecked(isFullScreen());
    }
    m_gameView->setFocus(Qt::OtherFocusReason);
}

void MainWindow::checkForUpdates(bool userRequested)
{
    if (!userRequested && !m_settings.value(QStringLiteral("updates/checkOnStartup"), true).toBool())
        return;
}

void MainWindow::openGame(const QString& path, bool allowPatches)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        const QString text = translateText(QStringLiteral("Файл не найден: %1")).arg(path);
        if (!m_smokeTest)
            QMessageBox::warning(this, kWindowTitle, text);
        return;
    }
    m_settings.setValue(QStringLiteral("files/lastDirectory"), info.absolutePath());
    m_session->openGame(info.absoluteFilePath(), -1, allowPatches);
}

void MainWindow::showOsdDemo()
{
    m_gameView->setPaused(true);
    m_gameView->setFastForwardActive(true);
    m_gameView->showSlotIndicator(3, 266, 4000);
}

void MainWindow::toggleMenuBarInFullScreen()
{
    if (!isFullScreen())
        return;
    menuBar()->setVisible(!menuBar()->isVisible());
    m_gameView->setFocus(Qt::OtherFocusReason);
}

bool MainWindow::isMenuBarVisible() const
{
    return menuBar()->isVisible();
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    if (isPlainEscape(*event) && isFullScreen()) {
        if (!event->isAutoRepeat())
            toggleMenuBarInFullScreen();
        event->accept();
        return;
    }
    if (isFullScreenKey(*event)) {
        if (!event->isAutoRepeat())
            m_fullScreenAction->trigger();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange) {
        if (m_fullScreenActive && !isFullScreen() && !isMinimized()) {
            overrideWindowState(windowState() | Qt::WindowFullScreen);
            return;
        }
        {
            const QSignalBlocker blocker(m_fullScreenAction);
            m_fullScreenAction->setChecked(isFullScreen());
        }
        const auto* stateChange = static_cast<QWindowStateChangeEvent*>(event);
        if (isFullScreen() && !(stateChange->oldState() & Qt::WindowFullScreen))
            menuBar()->hide();
        else if (!isFullScreen() && !isMinimized())
            menuBar()->show();
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    saveWindowGeometry();
    QMainWindow::closeEvent(event);
}

void MainWindow::showSessionError(const QString& message)
{
    if (!m_smokeTest)
        QMessageBox::warning(this, kWindowTitle, message);
}

void MainWindow::saveWindowGeometry()
{
    const bool useFullScreenGeometry = isFullScreen() && !m_fullScreenGeometry.isEmpty();
    m_settings.setValue(kGeometryKey, useFullScreenGeometry ? m_fullScreenGeometry : saveGeometry());
    m_settings.sync();
    m_geometrySaved = true;
}
