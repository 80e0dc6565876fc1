#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

// What the Pico windows need of the emulation session: taking the whole
// 32-byte record, and the console page it last published.
struct PicoSessionLink {
    std::function<void(const QByteArray& record)> setPicoInput;
    std::function<qint32()> picoPage;
};

// The Sega Pico's storybook ("Книга Pico"), drawing tablet ("Планшет Pico")
// and accessories ("Устройства Pico") as three tool windows beside the main
// window. Everything done in them reaches the session as the 32-byte Pico
// input record. The windows are built on first use; the storybook comes
// from the game's zone file and page pack, loaded on the global thread
// pool, and follows the console's page while it is shown. The object
// filters the events of the whole application for the PC keyboard capture
// and the windows' show, hide and close. GUI thread only.
class PicoWindows : public QObject {
    Q_OBJECT

public:
    class Impl;
    class Surface;

    // parent is the main window, which becomes the windows' parent.
    PicoWindows(PicoSessionLink session, const QString& dataDirectory, QObject* parent);
    ~PicoWindows() override;

    // The loaded game: its ROM's SHA-256 and Pico profile word (0: none).
    void setGame(const QByteArray& romHash, uint profile);
    bool isActive() const;
    // The profile routes the game view's mouse to the first port.
    bool usesMouse() const;
    bool ownsWindow(const QWidget* window) const;
    bool keyboardCaptured() const;
    // After the page or zone folder was emptied: releases the input and
    // loads the book again.
    void clearPageCache();
    void showPageWindow();
    void showTabletWindow();
    void showAccessoryWindow();

signals:
    // The PC keyboard capture was switched either way.
    void keyboardCaptureChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeWindows();
    void applyProfile(uint profile);
    void deactivate();
    void handleVisibility(QWidget* window);
    bool filterCapturedKey(QEvent* event);
    void showWindow(QWidget* window);

    std::unique_ptr<Impl> d;
};
