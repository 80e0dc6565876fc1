#pragma once

#include <QJsonArray>
#include <QWidget>

class QLineEdit;

// Page 8 of the settings dialog: the netplay nickname. The list of
// permanent bans comes with the netplay sessions.
class NetplaySettingsPage : public QWidget {
    Q_OBJECT

public:
    explicit NetplaySettingsPage(QWidget* parent = nullptr);

    // Shown with the field's signals blocked, only when it differs.
    void setNickname(const QString& nickname);
    // The trimmed text of the field.
    QString nickname() const;
    void setBans(const QJsonArray& bans);

signals:
    void nicknameChanged(const QString& nickname);
    void unbanRequested(const QString& fingerprint);

private:
    QLineEdit* field = nullptr;
};
