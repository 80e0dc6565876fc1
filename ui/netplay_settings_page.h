#pragma once

#include <QJsonArray>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QPushButton;

// Page 8 of the settings dialog: the netplay nickname and the permanent bans
// kept on this computer, with a button that asks to lift the selected ban.
// The page stores nothing: the dialog fills it and applies what it holds.
class NetplaySettingsPage : public QWidget {
    Q_OBJECT

public:
    explicit NetplaySettingsPage(QWidget* parent = nullptr);

    // Shown as given, with the field's signals blocked, only when it differs.
    void setNickname(const QString& nickname);
    // The field's text trimmed and cut to whole characters, as the
    // controller keeps a nickname.
    QString nickname() const;
    // Lists the persistent entries of the controller's ban list; the ban
    // that was current stays current.
    void setBans(const QJsonArray& bans);

signals:
    void nicknameChanged(const QString& nickname);
    void unbanRequested(const QString& fingerprint);

private:
    void finishNicknameEdit();
    void addBan(const QJsonObject& ban, const QString& current);
    void followCurrentBan();
    void requestUnban();

    QLineEdit* nicknameEdit = nullptr;
    QListWidget* banList = nullptr;
    QPushButton* unbanButton = nullptr;
};
