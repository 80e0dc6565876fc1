#pragma once

#include "input/input_types.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class QSettings;
struct PadHandle;

// How the keyboard, SDL2 gamepads and mouse buttons map onto the console's
// controller ports and the hotkey commands: one input profile per console
// family with eight players each, the adapter of each profile, the J-Cart of
// the loaded game, the gamepad list and the per-poll evaluation into pad
// words. Every configuration change is written to the "input" group of
// settings.ini at once and announced through the signals. GUI thread only.
class InputManager : public QObject {
    Q_OBJECT

public:
    static constexpr int kPortCount = kPlayerCount;

    // settingsFile is the main window's "settings.ini".
    explicit InputManager(const QString& settingsFile, QObject* parent = nullptr);
    ~InputManager() override;

    // Profiles, players and adapters.
    int system() const;
    // The stored adapter; for the active profile the one in effect.
    int adapter(int profile) const;
    int effectiveAdapter() const;
    bool jcartEnabled() const;
    // The first of the two J-Cart players; 0 when there are none.
    int jcartBase() const;
    bool adapterPlayerConnected(int profile, int player) const;
    bool isConnected(int player) const;
    bool sixButton(int player) const;
    // 0 pad, 1..3 light guns, 4..6 mouse-like devices.
    int deviceType(int player) const;
    bool aimsWithMouse(int player) const;
    int mouseSensitivity(int player) const;
    bool backgroundGamepadEnabled() const;
    bool mouseCaptureEnabled() const;
    // The configuration as the controls page edits it: in adapter mode with
    // the adapter port's connection.
    PlayerConfig playerConfig(int profile, int player) const;
    PlayerConfig storedPlayerConfig(int profile, int player) const;

    void setSystem(int profile);
    void setJcartEnabled(bool enabled);
    void setAdapter(int profile, int adapter);
    void setPlayerConfig(int profile, int player, const PlayerConfig& config);
    void setBackgroundGamepadEnabled(bool enabled);
    void setMouseCaptureEnabled(bool enabled);
    // A movie's controller topology (JSON); empty ends the override.
    void applyMovieControllers(const QByteArray& topology);

    // Live input.
    // Whether the key belongs to the game; records it while the keyboard is
    // active.
    bool handleKey(int key, bool pressed);
    bool isGameKey(int key) const;
    void releaseAllKeys();
    void setKeyboardActive(bool active);
    void setBackgroundGamepadActive(bool active);
    // Player 0 is then a connected plain pad that the mouse never drives.
    void setFirstPortAsPad(bool on);
    // The 8 ms pass: gamepads, a running capture, the evaluation.
    void poll();
    // The pad-word bits of the Qt mouse buttons held over the picture.
    quint32 gunButtonMask(int player, int mouseButtons) const;
    QList<GamepadInfo> gamepads() const;
    // Whether a freshly captured element already is what binding means for
    // button id on the gamepad with that identifier.
    bool isBindingActiveOnDevice(int profile, const QString& identifier, int id, const PadBinding& binding,
                                 const PadBinding& raw) const;

    // Hotkey keys.
    // Slot 0 primary, 1 secondary; 0 when none.
    int commandKey(int command, int slot) const;
    // Both keys of every command 16..35 from its list; a command missing
    // from the map gets its default key.
    void setCommandKeys(const QMap<int, QList<int>>& keys);
    void setCommandKeys(const QMap<int, int>& keys);

    // Gamepad binding capture.
    void beginCapture(const QString& device, int player);
    void cancelCapture();
    bool isCapturing() const;

signals:
    void devicesChanged();
    void adapterChanged(int adapter);
    void jcartChanged(bool enabled);
    void maskChanged(uint player, uint mask);
    void connectionChanged(uint player, bool connected);
    void controllerTypeChanged(uint player, bool sixButton);
    void deviceTypeChanged(uint player, int type);
    void configurationChanged();
    void backgroundGamepadChanged(bool enabled);
    void mouseCaptureChanged(bool enabled);
    void mouseMotion(uint player, double dx, double dy);
    void paddleMoved(uint player, int position);
    void aimMoved(uint player, double dx, double dy);
    void commandChanged(int command, bool pressed);
    void commandKeysChanged();
    void captureReady();
    void bindingCaptured(PadBinding binding);
    void captureCancelled();
    void notification(QString message);
    // A write of the input settings did not reach the file.
    void settingsNotSaved();
    void previewChanged(uint player, uint mask);

private:
    struct Impl;
    using PadAssignment = std::array<PadHandle*, kPlayerCount>;

    // Settings.
    void loadSettings(const QString& settingsFile);
    void readPlayer(QSettings& settings, int profile, int player);
    void migrateMegaDriveGuns();
    void forceDeviceKinds();
    bool normalizeCommandKeys();
    void saveCommandKeys(QSettings& settings) const;
    void writePlayerSettings(QSettings& settings, int profile, int player) const;
    void applyCommandKeys(const QMap<int, int>& primary, const QMap<int, int>& secondary);
    void syncSettings(QSettings& settings);
    void rewriteMigratedPlayers();

    // Gamepad back-end.
    void startGamepads();
    void refreshDevices();
    void closeVanishedDevices(const QList<int>& present, QStringList& notices, bool& changed);
    void openNewDevices(const QList<int>& present, QStringList& notices, bool& changed);
    QString uniqueIdentity(const QString& base) const;
    void deliverNotices(const QStringList& notices);
    void postNotification(const QString& message);
    PadAssignment assignDevices() const;
    PadHandle* openPad(int instanceId) const;
    void pollCapture();
    bool findCapturedBinding(PadHandle& pad, PadBinding& binding);
    void endCapture();
    void destroyImpl();

    // Port rules of the active profile.
    bool overrideApplies() const;
    const PlayerConfig& activeConfig(int player) const;
    bool portFlag(int port) const;
    int currentAdapter() const;
    int jcartFirstPort() const;
    bool portConnected(int port) const;
    int portDeviceKind(int port) const;
    bool playerCounts(int player) const;
    int evaluationKind(int player) const;
    bool inAdapterMode(int profile, int player) const;

    // Evaluation.
    bool inputGateOpen() const;
    void updateState(bool withPointerDevices);
    quint32 padPart(int player, const PadHandle& pad);
    quint32 keyboardPart(int player) const;
    void evaluatePadCommands(int player, const PadHandle& pad, std::array<bool, HotkeyCommand::kCount>& pressed);
    void announceCommands(const std::array<bool, HotkeyCommand::kCount>& pressed);
    void updateAnalogDevices(const PadAssignment& pads);
    void updatePaddle(int player, const PadHandle& pad);
    void moveStickPointer(int player, const PadHandle& pad, double seconds);
    void clearHysteresis();
    void clearPlayerHysteresis(int player);
    void stopAnalog();
    void latchCommands();
    void announceAllPlayers();

    std::unique_ptr<Impl> d;
};
