/*
 * Builds the achievements page of the settings dialog and carries its choices to the settings, the
 * session and the game view. Changes travel on two paths: login, logout and clearing the picture
 * cache act at once, while the check boxes, the mode and the popup position wait for apply(). Both
 * paths compare with enabledApplied and hardcoreApplied, the values last read or sent by a login,
 * to decide whether the session must be told. Account state is pulled through cachedState, and the
 * session's change signal triggers a refresh. The constructor must create the enabling box and the
 * account rows before it connects them or calls updateAccountWidgets().
 */
#include "ui/achievements_settings_page.h"

#include "achievements/achievement_network.h"
#include "achievements/achievement_position_picker.h"
#include "achievements/achievements_account_file.h"
#include "app/text_lookup.h"
#include "session/emulation_session.h"
#include "ui/session_port.h"
#include "ui/settings_page_frame.h"
#include "video/game_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>

namespace {

const char kHardcoreNote[]
    = "Hardcore требует одобрения Vimo Corvisio сервисом RetroAchievements. Сейчас доступен Softcore.";

// The label is created without a parent; the form it is added to hands it to the page's widget,
// which then owns it.
QLabel* wrappedLabel(const QString& text = QString())
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

// The object name is read as Latin-1 and must stay ASCII-like, while the text is UTF-8 and goes
// through translation. The state is set before the caller connects anything, so no handler of this
// page runs for it.
QCheckBox* checkBox(const char* objectName, const char* text, bool checked)
{
    auto* box = new QCheckBox(translateText(QString::fromUtf8(text)));
    box->setObjectName(QString::fromLatin1(objectName));
    box->setChecked(checked);
    return box;
}

} // namespace

AchievementsSettingsPage::AchievementsSettingsPage(QStackedWidget* stack, QSettings& settings, SessionPort& session,
                                                   AchievementNetwork* network, const QString& dataDirectory,
                                                   const Notices& notices,
                                                   std::function<AchievementsState()> cachedStateSource,
                                                   QWidget* context)
    : cachedState(std::move(cachedStateSource))
{
    enabledApplied = settings.value(QStringLiteral("achievements/enabled"), true).toBool();
    hardcoreApplied = settings.value(QStringLiteral("achievements/hardcore"), false).toBool();
    QFormLayout* form = createSettingsPage(
        stack, translateText(QStringLiteral("Достижения")),
        translateText(QStringLiteral("RetroAchievements: учёт достижений доступен после входа в аккаунт.")));
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);

    enabled = checkBox("achievementsEnabled", "Включить достижения", enabledApplied);
    form->addRow(enabled);
    // Each item carries a bool, true for Hardcore, and apply() reads that data instead of the
    // index or the visible text.
    mode = new QComboBox;
    mode->setObjectName(QStringLiteral("achievementMode"));
    mode->addItem(QStringLiteral("Softcore"), false);
    mode->addItem(QStringLiteral("Hardcore"), true);
    // A combo box has no switch of its own for a single item, so the entry is disabled through its
    // model. The cast guards against a model of another type.
    if (auto* items = qobject_cast<QStandardItemModel*>(mode->model())) {
        items->item(1)->setEnabled(false);
        items->item(1)->setToolTip(translateText(QString::fromUtf8(kHardcoreNote)));
    }
    // Softcore is selected even if the settings hold Hardcore. In that case hardcoreApplied is
    // true and the mode reads false, so the next apply() sees a difference and stores Softcore.
    mode->setCurrentIndex(0);
    mode->setEnabled(enabled->isChecked());
    QObject::connect(enabled, &QCheckBox::toggled, mode, &QWidget::setEnabled);
    form->addRow(translateText(QStringLiteral("Режим:")), mode);

    notifications = checkBox("achievementNotifications", "Показывать уведомления о достижениях", notices.notifications);
    notifications->setToolTip(
        translateText(QStringLiteral("При выключенных уведомлениях достижения продолжают засчитываться.")));
    form->addRow(notifications);
    hideAvailability = checkBox("hideAchievementAvailability",
                                "Скрывать уведомления об отсутствии достижений или Hardcore", notices.hideAvailability);
    form->addRow(hideAvailability);
    sound = checkBox("achievementSound", "Звук открытия достижения", notices.sound);
    form->addRow(sound);
    // Both boxes mean something only while notifications are shown. Their first state is set by
    // hand, since toggled reports later changes only.
    for (QCheckBox* dependent : {hideAvailability, sound}) {
        dependent->setEnabled(notifications->isChecked());
        QObject::connect(notifications, &QCheckBox::toggled, dependent, &QWidget::setEnabled);
    }
    positionPicker = new AchievementPositionPicker(notices.corner, form->parentWidget());
    form->addRow(translateText(QStringLiteral("Положение уведомлений:")), positionPicker);

    // This creates the buttons and labels that the connections below use, so it has to come before
    // them.
    addAccountRows(form, dataDirectory);
    QObject::connect(enabled, &QCheckBox::toggled, enabled, [this] { updateAccountWidgets(); });
    // The lambda keeps references to the settings and the session, so both must live at least as
    // long as the button, as must this page object.
    QObject::connect(loginButton, &QPushButton::clicked, loginButton,
                     [this, &settings, &session] { logIn(settings, session); });
    // The text only announces the request; the next achievementsChanged signal replaces it with
    // the session's own message.
    QObject::connect(logoutButton, &QPushButton::clicked, logoutButton, [this, &session] {
        session.logoutAchievements();
        status->setText(translateText(QStringLiteral("Выход из RetroAchievements…")));
    });
    // Without an emulation session there is nothing to listen to, and the status keeps its last
    // text. The context widget ends the connection when it is destroyed, so a session that lives
    // longer stops calling into this page.
    if (EmulationSession* source = session.emulation()) {
        QObject::connect(source, &EmulationSession::achievementsChanged, context,
                         [this](const AchievementsState& state) {
                             status->setText(state.statusMessage);
                             // The logout button is refreshed from cachedState() and not from the
                             // state passed in, so the source behind it must already hold the new
                             // state when this signal arrives.
                             updateAccountWidgets();
                         });
    }
    QObject::connect(clearPictures, &QPushButton::clicked, clearPictures, [this, network] {
        clearPictures->setEnabled(false);
        clearNote->setText(translateText(QStringLiteral("Очистка картинок…")));
        if (network)
            network->clearBadgeCache();
    });
    // The button is enabled again on failure as well as on success, so the user can retry after
    // fixing access to the folder.
    if (network) {
        QObject::connect(network, &AchievementNetwork::badgeCacheCleared, context, [this](bool success) {
            clearPictures->setEnabled(true);
            clearNote->setText(success ? translateText(QStringLiteral("Кэш картинок очищен."))
                                       : translateText(QStringLiteral(
                                           "Не все картинки удалось удалить. Проверьте доступ к папке кэша.")));
        });
    }
    // The toggled signal does not fire for the initial check state, so the first refresh is made
    // by hand.
    updateAccountWidgets();
}

void AchievementsSettingsPage::addAccountRows(QFormLayout* form, const QString& dataDirectory)
{
    // One snapshot fills the status, the user name and the logout button, so the three agree with
    // each other.
    const AchievementsState state = cachedState();
    status = wrappedLabel(state.statusMessage.isEmpty() ? translateText(QStringLiteral("Войдите в RetroAchievements."))
                                                        : state.statusMessage);
    status->setObjectName(QStringLiteral("achievementAccountStatus"));
    // The message comes from outside this page; plain text keeps any markup-like characters in it
    // from being interpreted.
    status->setTextFormat(Qt::PlainText);
    form->addRow(status);
    userName = new QLineEdit(state.userName);
    userName->setObjectName(QStringLiteral("achievementUsername"));
    form->addRow(translateText(QStringLiteral("Имя пользователя:")), userName);
    password = new QLineEdit;
    password->setObjectName(QStringLiteral("achievementPassword"));
    password->setEchoMode(QLineEdit::Password);
    form->addRow(translateText(QStringLiteral("Пароль:")), password);

    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    loginButton = new QPushButton(translateText(QStringLiteral("Войти")));
    logoutButton = new QPushButton(translateText(QStringLiteral("Выйти")));
    logoutButton->setEnabled(state.loggedIn);
    row->addWidget(loginButton);
    row->addWidget(logoutButton);
    row->addStretch();
    form->addRow(buttons);
    feedback = wrappedLabel();
    form->addRow(feedback);
    form->addRow(wrappedLabel(
        translateText(QStringLiteral("Пароль не сохраняется; после входа хранится только токен. Вход и выход "
                                     "выполняются сразу; остальные изменения — после «ОК». "))
        + translateText(QString::fromUtf8(kHardcoreNote))));
    auto* file = wrappedLabel(translateText(QStringLiteral("Файл входа: %1"))
                                  .arg(QDir::toNativeSeparators(achievementsAccountFilePath(dataDirectory))));
    // A path may contain characters that look like markup, so it is shown literally, and it can be
    // selected for copying.
    file->setTextFormat(Qt::PlainText);
    file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(file);
    clearPictures = new QPushButton(translateText(QStringLiteral("Очистить кэш картинок")));
    clearPictures->setObjectName(QStringLiteral("clearAchievementPictures"));
    form->addRow(clearPictures);
    clearNote = wrappedLabel(
        translateText(QStringLiteral("Удаляются только скачанные картинки. Достижения, прогресс и вход сохраняются.")));
    form->addRow(clearNote);
}

// Follows the check box as it stands now, not the stored setting: unticking it blocks the login
// fields before the dialog is confirmed. Logging out also needs an account that is logged in.
void AchievementsSettingsPage::updateAccountWidgets()
{
    const bool on = enabled->isChecked();
    for (QWidget* widget : {static_cast<QWidget*>(userName), static_cast<QWidget*>(password),
                            static_cast<QWidget*>(loginButton)})
        widget->setEnabled(on);
    logoutButton->setEnabled(on && cachedState().loggedIn);
    feedback->setText(on ? translateText(QStringLiteral("Вход и выход применяются сразу."))
                         : translateText(QStringLiteral("Включите достижения для входа в аккаунт.")));
}

void AchievementsSettingsPage::logIn(QSettings& settings, SessionPort& session)
{
    if (!enabled->isChecked())
        return;
    // Spaces around the name are dropped, but the password is taken exactly as typed, since spaces
    // may belong to it.
    const QString name = userName->text().trimmed();
    const QString secret = password->text();
    if (name.isEmpty() || secret.isEmpty()) {
        status->setText(translateText(QStringLiteral("Введите имя пользователя и пароль.")));
        return;
    }
    // Login needs achievements on in Softcore. If they were stored as off and the user has just
    // ticked the box, the change is saved and sent here, before the login request, and cancelling
    // the dialog later does not undo it. Updating both fields keeps apply() from sending the same
    // state again.
    if (!enabledApplied || hardcoreApplied) {
        settings.setValue(QStringLiteral("achievements/enabled"), true);
        settings.setValue(QStringLiteral("achievements/hardcore"), false);
        session.setAchievementsEnabled(true, false);
        enabledApplied = true;
        hardcoreApplied = false;
    }
    session.loginAchievements(name, secret);
    // The field is emptied as soon as the request is handed over, so the password does not linger
    // in the dialog; a retry means typing it again.
    password->clear();
    status->setText(translateText(QStringLiteral("Вход в RetroAchievements…")));
}

// Handles only what differs from the known state, so confirming an untouched page normally writes
// nothing. The caller's notices are updated along with the settings, which keeps its copy in step.
// The view may be null, and then only the stored values change.
void AchievementsSettingsPage::apply(QSettings& settings, SessionPort& session, GameView* view,
                                     Notices& current) const
{
    const bool on = enabled->isChecked();
    const bool hardcore = mode->currentData().toBool();
    if (on != enabledApplied || hardcore != hardcoreApplied) {
        settings.setValue(QStringLiteral("achievements/enabled"), on);
        settings.setValue(QStringLiteral("achievements/hardcore"), hardcore);
        session.setAchievementsEnabled(on, hardcore);
    }
    if (notifications->isChecked() != current.notifications) {
        current.notifications = notifications->isChecked();
        settings.setValue(QStringLiteral("achievements/notifications"), current.notifications);
        // Popups already on screen are removed too, instead of staying until their time runs out.
        if (!current.notifications && view)
            view->clearAchievementPopups();
    }
    if (hideAvailability->isChecked() != current.hideAvailability) {
        current.hideAvailability = hideAvailability->isChecked();
        settings.setValue(QStringLiteral("achievements/hideAvailabilityNotices"), current.hideAvailability);
    }
    if (sound->isChecked() != current.sound) {
        current.sound = sound->isChecked();
        settings.setValue(QStringLiteral("achievements/sound"), current.sound);
    }
    // The new corner is stored and also passed to the view at once, so no restart is needed.
    const int corner = positionPicker->position();
    if (corner != current.corner) {
        current.corner = corner;
        settings.setValue(QStringLiteral("achievements/position"), corner);
        if (view)
            view->setAchievementPopupCorner(corner);
    }
}
