#pragma once

#include "input/pico_book.h"
#include "input/pico_input_record.h"
#include "input/pico_windows.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QImage>
#include <QList>
#include <QPointer>

#include <array>

class QCheckBox;
class QDialog;
class QLabel;
class QPushButton;
class QTimer;
class QWidget;

// The windows, the storybook and the input record behind PicoWindows.
class PicoWindows::Impl {
public:
    static constexpr int kKeypadButtons = 24;
    static constexpr int kWordButtons = 10;

    Impl(PicoWindows* owner, PicoSessionLink session, const QString& dataDirectory, QWidget* dialogParent);

    // Builds the three windows the first time.
    void create();
    void showCurrentPage();
    void updatePageControls();
    // A load asked for while a job runs cancels it; the finished job then
    // starts the new one.
    void loadBook();
    void loadPageImage();
    void releaseInput();
    void keyboardKey(int code, bool pressed);
    // Sends the record while a game is active.
    void sendInput();

    // The page surface's picture follows; no page select is sent.
    void followCorePage();
    // The default book: seven pages, no pictures, no zones, last page 6.
    void resetBook();
    void resetPageSurface();
    // Unchecks the capture box without its signal.
    void uncheckCaptureQuietly();
    void uncheckCapture();
    bool pageWindowShown() const;
    // Shows the keypad, keyboard, microphone, words and note the profile asks for.
    void applyConfiguration();

    PicoWindows* const owner;
    const PicoSessionLink session;
    const QString dataDirectory;
    QWidget* const dialogParent;

    QPointer<QDialog> pageWindow;
    QPointer<QDialog> tabletWindow;
    QPointer<QDialog> devicesWindow;
    Surface* pageSurface = nullptr;
    Surface* tabletSurface = nullptr;
    QLabel* pageLabel = nullptr;
    QPushButton* previousPageButton = nullptr;
    QPushButton* nextPageButton = nullptr;
    QLabel* statusLabel = nullptr;
    QCheckBox* keyboardCaptureCheck = nullptr;
    QWidget* accessoryPanel = nullptr;
    QWidget* keyboardPanel = nullptr;
    QWidget* wordPanel = nullptr;
    QPushButton* microphoneButton = nullptr;
    QPushButton* shiftKey = nullptr;
    QLabel* mouseHintLabel = nullptr;
    std::array<QPushButton*, kKeypadButtons> accessoryButtons {};
    QList<QPushButton*> keyboardKeys;

    QFutureWatcher<PicoBook::Book>* bookWatcher = nullptr;
    QFutureWatcher<QImage>* imageWatcher = nullptr;
    QTimer* pageTimer = nullptr;

    QByteArray gameKey;
    QByteArray requestedKey;
    QString pagePath;
    QString requestedPagePath;
    uint configuration = 0;
    int currentPage = 0;
    PicoBook::Book book;

    PicoInputRecord input;
    // The console page of the last page turn until the console shows it; the
    // window does not follow the console back meanwhile.
    int turnedHardwarePage = -1;
    QElapsedTimer turnClock;

    bool bookReady = false;
    bool windowsPlaced = false;
    bool reloadPending = false;
    bool keyboardCaptured = false;
    // A job was started and its finish not yet handled.
    bool bookJobActive = false;
    bool imageJobActive = false;

private:
    void buildPageWindow();
    void buildTabletWindow();
    void buildDevicesWindow();
    QWidget* buildDirectionRow();
    QWidget* buildKeyboardPanel();
    QWidget* buildAccessoryPanel();
    QWidget* buildWordPanel();
    void relabelKeys(int legendSet);
    void toggleWindow(QDialog* window);
    void turnPage(int step);
    void startBookJob();
    void startImageJob();
    void penReport(bool tablet, const QPointF& raw, bool inside, bool left, bool right);
    void setCapture(bool on);
    void bookLoaded();
    void pageImageLoaded();
    void showStatus();
};
