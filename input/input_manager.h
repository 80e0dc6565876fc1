#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>

// The input of the eight controller ports. So far it holds the hardware the
// main window pushes to the session before the first game: the plain
// adapter, one connected six-button pad on the first port, no pointer
// devices, and the profile of the game being opened. Keys, gamepads and
// bindings join later; until then no binding exists and no mask changes.
class InputManager : public QObject {
    Q_OBJECT

public:
    static constexpr int kPortCount = 8;

    // settingsFile is the main window's "settings.ini"; the manager keeps
    // its "input/" group.
    explicit InputManager(const QString& settingsFile, QObject* parent = nullptr);

    int effectiveAdapter() const { return 0; }
    bool isConnected(int port) const;
    bool sixButton(int port) const;
    // 0 pad, 1..3 light guns, 4..6 mouse-driven devices; 0 above port 7.
    int deviceType(int port) const;
    bool aimsWithMouse(int port) const;
    int mouseSensitivity(int player) const;
    quint32 gunButtonMask(int player, int mouseButtons) const;
    bool mouseCaptureEnabled() const { return false; }
    bool backgroundGamepadEnabled() const { return false; }
    bool jcartEnabled() const { return false; }
    // The key combination of hotkey command 16..35 (which 0 primary, 1
    // secondary); 0 when none.
    int commandKey(int command, int which) const;

    // 0 "md", 1 "sms", 2 "gg", 3 "sg", 4 "pico"; others are ignored.
    void setSystem(int profile);
    int system() const { return activeProfile; }
    void setJcartEnabled(bool enabled);
    void applyMovieControllers(const QByteArray& controllersJson);
    // Whether the key belongs to the game; no key does yet.
    bool handleKey(int key, bool pressed);
    bool isGameKey(int key) const;
    void releaseAllKeys();
    void setKeyboardActive(bool active);
    void setBackgroundGamepadActive(bool active);
    // The 8 ms pass of the main window.
    void poll();

    QString settingsFile() const { return settingsFileName; }

signals:
    void devicesChanged();
    void adapterChanged(int adapter);
    void jcartChanged(bool enabled);
    void maskChanged(int player, quint32 mask);
    void previewChanged(int player, quint32 mask);
    void connectionChanged(int player, bool connected);
    void controllerTypeChanged(int player, bool sixButton);
    void deviceTypeChanged(int player, int kind);
    void configurationChanged();
    void mouseCaptureChanged(bool enabled);
    void mouseMotion(int player, double dx, double dy);
    void paddleMoved(int player, int position);
    void aimMoved(int player, double dx, double dy);
    void commandChanged(int command, bool pressed);
    void commandKeysChanged();
    void captureReady();
    void captureCancelled();
    void notification(const QString& message);

private:
    static bool isPort(int port) { return port >= 0 && port < kPortCount; }

    const QString settingsFileName;
    int activeProfile = 0;
};
