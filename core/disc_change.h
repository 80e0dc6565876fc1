#pragma once

#include <QByteArray>
#include <QString>

class CoreHost;

// Changing the medium of a running disc game between frames: the MegaLD
// side, another disc of the loaded set, or a disc swapped in from a file.
// The console state and the tray from before the change are kept, and every
// failure after the tray moved puts them back together with the previous
// disc, so that a refused change leaves the game as it was. changed tells
// whether the console was touched.
class DiscChange {
public:
    explicit DiscChange(CoreHost& host) : m_host(host) {}

    bool selectSide(int index, QString* error, bool* changed);
    // x32Active: the 32X hardware runs in the game (a CD32X disc needs it).
    bool selectDisc(int index, bool x32Active, QString* error, bool* changed);
    bool swapDisc(const QString& path, bool x32Active, QString* error, bool* changed);

private:
    void keepMachine(bool* changed);
    bool closeTray(QString* error);
    void restoreMachine(bool trayOpen);
    bool rollBackSelection(int previous, const QString& reason, QString* error);
    bool rollBackSwap(const QString& reason, bool identityChanged, QString* error);

    CoreHost& m_host;
    QByteArray m_state;
    bool m_trayWasOpen = false;
};
