#pragma once

#include "achievements/achievements_types.h"

#include <functional>

class AchievementNetwork;
class AchievementPositionPicker;
class GameView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QStackedWidget;
class QWidget;
class SessionPort;

// Page 4 of the settings dialog, "Достижения": on/off, mode, notices and
// their corner (applied on OK), and the account block and the badge-cache
// button, which act at once.
class AchievementsSettingsPage {
public:
    // The main window's notice settings the page edits.
    struct Notices {
        bool notifications = true;
        bool hideAvailability = true;
        bool sound = true;
        int corner = 0;
    };

    // cachedState answers the main window's last achievements state; the
    // page follows the session's states and the cache clears while context
    // lives.
    AchievementsSettingsPage(QStackedWidget* stack, QSettings& settings, SessionPort& session,
                             AchievementNetwork* network, const QString& dataDirectory, const Notices& notices,
                             std::function<AchievementsState()> cachedState, QWidget* context);

    // Writes what changed on OK; notices is updated to the page's values.
    void apply(QSettings& settings, SessionPort& session, GameView* view, Notices& notices) const;

    AchievementPositionPicker* picker() const { return positionPicker; }

private:
    void addAccountRows(class QFormLayout* form, const QString& dataDirectory);
    void updateAccountWidgets();
    void logIn(QSettings& settings, SessionPort& session);

    std::function<AchievementsState()> cachedState;
    QCheckBox* enabled = nullptr;
    QComboBox* mode = nullptr;
    QCheckBox* notifications = nullptr;
    QCheckBox* hideAvailability = nullptr;
    QCheckBox* sound = nullptr;
    AchievementPositionPicker* positionPicker = nullptr;
    QLabel* status = nullptr;
    QLineEdit* userName = nullptr;
    QLineEdit* password = nullptr;
    QPushButton* loginButton = nullptr;
    QPushButton* logoutButton = nullptr;
    QLabel* feedback = nullptr;
    QPushButton* clearPictures = nullptr;
    QLabel* clearNote = nullptr;
    // The enabled and hardcore values last applied to the session; a
    // login from the page overwrites them.
    bool enabledApplied = true;
    bool hardcoreApplied = false;
};
