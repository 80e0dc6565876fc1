#pragma once

#include <QString>
#include <QStringList>

class CoreHost;

// The drive of a disc game as the core's disk control sees it: every disc
// of the loaded Sega CD set handed to the core, the tray, the discs'
// virtual files, what the menus list, and the entry of disc and MegaLD side
// changes (DiscChange does the work and puts a refused change back). The
// discs themselves are the host's loaded media. Changes report through
// changed whether the media changed.
class DiscDrive {
public:
    explicit DiscDrive(CoreHost& host) : m_host(host) {}

    // Puts a disc from a file in place of the current one of a Sega CD game.
    bool swap(const QString& path, QString* error, bool* changed);
    // The MegaLD side, or the disc of the loaded set, by index from 0.
    bool select(int index, QString* error, bool* changed);
    // Opens or closes the tray; attempted tells whether the core was asked.
    bool setTrayOpen(bool open, QString* error, bool* attempted);
    bool isTrayOpen() const;
    // Hands every disc of the list to the core's disk control and closes
    // the tray on the current one.
    bool insert(QString* error);
    // Registers the virtual sheets and tracks of all discs, after dropping
    // the earlier discs' entries.
    bool registerVirtualFiles(QString* error);
    unsigned megaLdSideCount() const;
    // The current MegaLD side or Sega CD disc; 0xFFFFFFFF for an invalid side.
    unsigned currentIndex() const;
    QStringList names() const;

private:
    CoreHost& m_host;
};
