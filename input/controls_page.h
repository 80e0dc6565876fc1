/*
 * Lets the user edit input settings and bindings in one widget, holding the changes back until
 * they are applied. The port boxes and tables write into m_configs, m_adapters and m_commandKeys,
 * while m_dirty, m_adapterChanged and m_commandKeysChanged record what apply() must send. A
 * binding is made by a capture: startCapture() sets m_captureAction and m_captureKind, the event
 * filter or the input manager supplies the input, and clearCaptureState() ends the wait.
 * Sequential assignment chains captures through m_sequence. The adapter, device and aiming
 * handlers end a running capture before they edit, and validate() fails while one is pending.
 */
#pragma once

#include "input/input_types.h"

#include <QKeySequence>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

class ControllerDiagram;
class InputManager;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTabBar;
class QTableWidget;
class QTableWidgetItem;

// The controls page of the settings dialog: per profile and player the
// adapter, controller, gamepad, aiming and speeds, and the key, gamepad and
// mouse bindings of every game button and hotkey command. Every edit goes
// to copies held by the page; validate() and apply() hand them to the
// input manager. GUI thread only.
class ControlsPage : public QWidget {
    Q_OBJECT

public:
    struct ViewState {
        int profile = 0;
        int player = 0;
        bool commandTab = false;
    };

    ControlsPage(InputManager* input, QWidget* parent = nullptr);
    ~ControlsPage() override;

    ViewState viewState() const;
    void restoreViewState(const ViewState& state);
    void setEmbedded(bool embedded);
    void setHardwareLocked(bool locked);
    void cancelCapture();
    // On failure returns false, puts the reason on the status line and, for a bad binding or
    // device, moves the page to the place at fault.
    bool validate();
    // Runs validate() first and sends nothing when that fails, so the edits stay on the page.
    bool apply();

    // For the settings dialog's tests and the diagram's owner.
    ControllerDiagram* diagram() const { return m_diagram; }
    QString statusText() const;

signals:
    void feedbackChanged(const QString& message, bool error);

protected:
    // True swallows the event: keys taken by a capture and their releases, and middle or double
    // clicks on a table cell. A plain left press passes on to the table.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Construction.
    void buildWidgets();
    void buildTopRows(class QVBoxLayout* layout);
    QWidget* buildPortPanel();
    QWidget* buildCommandPanel();
    void buildButtonRow(class QVBoxLayout* layout);
    void configureTable(QTableWidget* table, const QStringList& headers);
    void connectWidgets();
    void connectInputManager();

    // Edited state.
    int currentProfile() const;
    int currentPlayer() const;
    int configKey() const;
    bool isCommandTab() const;
    PlayerConfig& editedConfig();
    PlayerConfig& editedConfigFor(int profile, int player);
    PlayerConfig configFor(int profile, int player) const;
    PlayerConfig storedOrEdited(int profile, int player) const;
    PlayerConfig shownConfig() const;
    QList<int> playerActions() const;
    int editedAdapter() const;
    int editedAdapterOf(int profile) const;
    bool jcartShown() const;
    int jcartBase() const;
    bool isJcartPlayer(int player) const;
    bool secondGunAvailable() const;
    void markDirty();
    void showLocation(int profile, int player, bool commandTab);
    void setStatus(const QString& message, bool error);
    void endCapture();
    void updateButtons();

    // Tables.
    void fillGameTable();
    void fillCommandTable();
    QTableWidget* shownTable() const;
    // startCapture() takes a negative result to mean that the action has no row.
    int rowOf(QTableWidget* table, int action) const;
    int actionOfRow(QTableWidget* table, int row) const;
    void refreshPadCell(int action);
    void refreshKeyCell(int action);
    void syncMouseCells(int action);
    void selectAction(int action);
    // kind uses the same numbers as m_captureKind.
    void markPending(int action, int kind, bool on);
    void onTableSelectionChanged(QTableWidget* table);

    // Port panel.
    void refresh();
    void rebuildPlayerList();
    void fillAdapterBox();
    void fillDeviceKindBox(const PlayerConfig& config);
    void refreshGamepadList();
    void onTabChanged(int index);
    void showPanels(bool commandTab);
    void selectFirstAction();
    void onGamepadChosen();
    void onDeadzoneChanged(int value);
    void onSensitivityChanged(int value);
    void onCrosshairToggled(bool on);
    void onPreviewChanged(uint player, uint mask);

    // Capture and sequential assignment.
    QStringList effectiveGamepads() const;
    QString currentPortGamepad() const;
    // column is a table column: 1 for a key, 2 for a gamepad button, 3 for a mouse button. Other
    // values accept a key and, if the port's gamepad is present, a gamepad button too.
    void startCapture(int action, int column);
    void assignSelected();
    void startSequence();
    void nextSequenceStep();
    void scheduleNextStep();
    void onSkip();
    void onCaptureCancelled();
    void onDiagramDoubleClicked(int action);
    bool filterTableMouse(QObject* watched, QEvent* event);
    bool filterCaptureKey(QEvent* event);
    void finishAcceptedKey();
    void clearCaptureState();

    // Assignment rules.
    bool inSequence() const;
    // False leaves the capture running, so the user can press another key.
    bool assignKey(int action, const QKeySequence& keys);
    void onBindingCaptured(PadBinding captured);
    void takePadElementAway(const QString& device, int action, const PadBinding& captured);
    void assignMouseButton(int action, int slot, int button);
    void clearBinding(int action, int column);
    // resetToDefaults() passes -1 three times when no button is to keep the key, and a real
    // profile, player and action when that one button must.
    void releaseGameKey(int key, int profile, int player, int exceptAction);
    void removeKeyFromCommands(int key, int exceptCommand);

    // Checks and apply.
    bool checkBindings();
    bool checkCommandKeys();
    bool checkDeviceRules();
    // key is an index into m_configs, not a keyboard key.
    bool checkPlayerBindings(int key);

    // Port edits.
    void onProfileChanged();
    void onPlayerChanged();
    void onAdapterChanged();
    void onControllerTypeChanged();
    void onDeviceKindChanged();
    void onSecondGunToggled(bool on);
    void onAimSourceChanged();
    void onJcartChanged();
    void resetToDefaults();

    InputManager* m_input;

    // Edited state, keyed by profile × 8 + player.
    QMap<int, PlayerConfig> m_configs;
    // Keys of m_configs that apply() sends. m_configs can also hold copies not listed here, as
    // after an adapter change.
    QSet<int> m_dirty;
    QMap<int, int> m_adapters;
    // Profiles whose adapter apply() sends.
    QSet<int> m_adapterChanged;
    // Connected flags per player, kept apart for play without and with an adapter, so that
    // switching an adapter on and off again brings back the earlier state.
    QMap<int, bool> m_savedWithoutAdapter;
    QMap<int, bool> m_savedWithAdapter;
    // Primary and secondary key of each command; 0 is an empty slot.
    QMap<int, QList<int>> m_commandKeys;
    bool m_commandKeysChanged = false;
    QMap<QString, QString> m_gamepadNames;
    int m_selectedAction = -1;
    // -1 when nothing is awaited. Between two steps of a sequence it is -1 while m_sequence is not
    // empty, so code asking whether the page is busy tests both.
    int m_captureAction = -1;
    // 0 waits for a key or gamepad button, 1 for a key, 2 for a gamepad button, 3 for a mouse
    // button. filterTableMouse() compares it directly with the clicked column.
    int m_captureKind = 0;
    // The whole list being walked, with m_sequencePosition as the index into it; empty when no
    // sequence runs.
    QList<int> m_sequence;
    int m_sequencePosition = 0;
    // Table column that was current when the sequence started, used for its later steps as well.
    int m_sequenceColumn = 0;
    // Physical codes of keys pressed during a capture and not yet released. They outlive the
    // capture so that the release can be swallowed too.
    QSet<int> m_pressedKeys;
    // While true, the port handlers return at once, so a box changed by code is not taken for a
    // user's edit.
    bool m_updating = false;
    // Set by onSkip() to make the next onCaptureCancelled() move to the next action instead of
    // ending the sequence.
    bool m_skipping = false;
    bool m_embedded = false;

    // Widgets, owned through the parent tree.
    QComboBox* m_profileBox = nullptr;
    QLabel* m_adapterLabel = nullptr;
    QComboBox* m_adapterBox = nullptr;
    QCheckBox* m_mouseCaptureBox = nullptr;
    QCheckBox* m_backgroundGamepadBox = nullptr;
    QTabBar* m_tabs = nullptr;
    QWidget* m_portPanel = nullptr;
    QLabel* m_deviceLabel = nullptr;
    QComboBox* m_deviceTypeBox = nullptr;
    QLabel* m_padTypeLabel = nullptr;
    QComboBox* m_controllerTypeBox = nullptr;
    QCheckBox* m_secondJustifierBox = nullptr;
    QLabel* m_aimLabel = nullptr;
    QComboBox* m_aimSourceBox = nullptr;
    QComboBox* m_gamepadBox = nullptr;
    QSlider* m_deadzoneSlider = nullptr;
    QLabel* m_deadzoneValue = nullptr;
    QLabel* m_sensitivityLabel = nullptr;
    QSlider* m_sensitivitySlider = nullptr;
    QLabel* m_sensitivityValue = nullptr;
    QCheckBox* m_crosshairBox = nullptr;
    ControllerDiagram* m_diagram = nullptr;
    QTableWidget* m_gameTable = nullptr;
    QWidget* m_commandPanel = nullptr;
    QComboBox* m_playerBox = nullptr;
    QTableWidget* m_commandTable = nullptr;
    QPushButton* m_assignButton = nullptr;
    QPushButton* m_sequenceButton = nullptr;
    QPushButton* m_skipButton = nullptr;
    QPushButton* m_clearKeyButton = nullptr;
    QPushButton* m_clearPadButton = nullptr;
    QPushButton* m_defaultsButton = nullptr;
    QLabel* m_statusLine = nullptr;
};

// "Пауза", "Ускорение (удерживать)", … for hotkey commands 16..35.
QString hotkeyCommandName(int id);
// Both keys as text, " / " between them; "—" for none.
QString keyCellText(int primary, int secondary);
// The action's two gamepad bindings as text; "—" for none.
QString padCellText(const PlayerConfig& config, int action);
