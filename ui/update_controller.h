#pragma once

#include "update/update_dialog.h"
#include "update/update_release_source.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QSettings;
class UpdateService;

// The main window's side of the self-update: when a release check runs,
// what the last check found, the state of a running installation, and the
// one non-modal update dialog that shows it. After the helper is ready it
// asks the window to close; a close that is refused or given up cancels the
// waiting helper and offers the installation again.
class UpdateController : public QObject {
    Q_OBJECT

public:
    // closeWindow asks the window to close; false when it refused at once
    // (a close that waits for a movie or a video returns true).
    UpdateController(QSettings& settings, QWidget* window, std::function<bool()> closeWindow);

    UpdateService* service() const { return m_service; }
    UpdateDialog* dialog() const { return m_dialog; }
    bool isRestarting() const { return m_restarting; }

    void checkForUpdates(bool interactive);
    void showUpdateDialog(bool activate);
    void refreshUpdateDialog();
    // The settings dialog changed the start-up check.
    void setCheckOnStartup(bool enabled);
    // The window did not close after the helper was ready.
    void closeRefused();

private:
    void handleChecked(const QString& version, const QString& notes);
    void handleFailed(const QString& message);
    void handleProgress(qint64 received, qint64 total);
    void handleRestarting();
    void handleInstallRequested();
    void storeCheckOnStartup(bool enabled);
    // The build's and the settings' source; ignored settings go to stderr
    // and are kept for the failure text.
    UpdateReleaseSource readReleaseSource();
    bool checkOnStartup() const;

    QSettings& m_settings;
    QWidget* const m_window;
    const std::function<bool()> m_closeWindow;
    UpdateService* const m_service;
    QPointer<UpdateDialog> m_dialog;
    QString m_version;
    QString m_notes;
    QString m_error;
    QStringList m_sourceWarnings;
    qint64 m_received = 0;
    qint64 m_total = 0;
    bool m_checking = false;
    bool m_interactive = false;
    bool m_installing = false;
    bool m_restarting = false;
};
