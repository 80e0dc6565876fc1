#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QSettings>
#include <QString>

class AudioOutput;
class EmulationSession;
class GameView;
class QAction;

// The application shell: owns "settings.ini" of the data directory, the game
// view and the menus, and the full-screen behaviour. So far it holds only
// what the program's start-up and its test modes use.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // With smokeTest set the window shows no warning boxes, so that an
    // unattended run is never held up.
    MainWindow(EmulationSession* session, const QString& dataDirectory, bool smokeTest, QWidget* parent = nullptr);
    ~MainWindow() override;

    void setFullScreen(bool on);
    // userRequested false is the start-up check, which "updates/checkOnStartup"
    // can switch off. There is no update service yet.
    void checkForUpdates(bool userRequested);
    void openGame(const QString& path, bool allowPatches);
    // Sample on-screen messages: pause, fast-forward and the slot strip.
    void showOsdDemo();

    // In full screen only: shows or hides the menu bar.
    void toggleMenuBarInFullScreen();
    bool isMenuBarVisible() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void connectPresentation();
    void chooseGameFile();
    void showSessionError(const QString& message);
    void saveWindowGeometry();

    EmulationSession* const m_session;
    const QString m_dataDirectory;
    const bool m_smokeTest;
    QSettings m_settings;
    GameView* m_gameView = nullptr;
    AudioOutput* m_audioOutput = nullptr;
    QAction* m_fullScreenAction = nullptr;
    QByteArray m_fullScreenGeometry;
    bool m_fullScreenActive = false;
    bool m_wasMaximized = false;
    bool m_geometrySaved = false;
};
