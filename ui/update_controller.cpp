/*
 * Runs the self-update for the main window as a set of flags and texts that the service's signals
 * change and the dialog displays. A check leads to handleChecked or handleFailed, an install
 * request leads through progress to handleRestarting, and that asks the window to close. Each
 * handler first updates the shared state and then has the dialog redrawn from it, so a dialog
 * opened late shows the same as one that was open throughout. The checking, installing and
 * restarting flags also keep a second job from starting while one runs.
 */
#include "ui/update_controller.h"

#include "app/text_lookup.h"
#include "update/update_dialog.h"
#include "update/update_hand_off.h"
#include "update/update_release_source.h"
#include "update/update_service.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QWidget>

#include <cstdio>

namespace {

const QString kCheckOnStartupKey = QStringLiteral("updates/checkOnStartup");

// The helper waits for the program to exit and gives up on this file.
void cancelWaitingHelper(const QString& workDirectory)
{
    // An empty directory would put the cancel file into the current directory.
    if (workDirectory.isEmpty())
        return;
    QFile cancel(QDir(workDirectory).filePath(QStringLiteral("cancel")));
    if (cancel.open(QIODevice::WriteOnly | QIODevice::Truncate))
        cancel.write("cancel\n");
}

} // namespace

// The window is the QObject parent and the service is a child of this object, so Qt deletes both
// along with the window.
UpdateController::UpdateController(QSettings& settings, QWidget* window, std::function<bool()> closeWindow)
    : QObject(window)
    , m_settings(settings)
    , m_window(window)
    , m_closeWindow(std::move(closeWindow))
    , m_service(new UpdateService(this))
{
    setObjectName(QStringLiteral("updateController"));
    m_service->setHandOff([](const QString& archive, QString& detail, QString& workDirectory) {
        return handOffUpdate(archive, detail, workDirectory);
    });
    connect(m_service, &UpdateService::checked, this, &UpdateController::handleChecked);
    connect(m_service, &UpdateService::failed, this, &UpdateController::handleFailed);
    connect(m_service, &UpdateService::progress, this, &UpdateController::handleProgress);
    connect(m_service, &UpdateService::restarting, this, &UpdateController::handleRestarting);
}

bool UpdateController::checkOnStartup() const
{
    return m_settings.value(kCheckOnStartupKey, true).toBool();
}

void UpdateController::checkForUpdates(bool interactive)
{
    // A user's request during a running job only brings up the dialog. If a silent check is
    // running, it is turned into an interactive one, so that its result or failure is shown when
    // it arrives.
    if (interactive) {
        if (m_installing || m_restarting) {
            showUpdateDialog(true);
            return;
        }
        if (m_checking) {
            m_interactive = true;
            showUpdateDialog(true);
            return;
        }
    } else if (!checkOnStartup() || m_checking || m_installing || m_restarting) {
        return;
    }
    const UpdateReleaseSource source = readReleaseSource();
    // Without a release site or key nothing can be checked: the start-up
    // check stays silent and the menu's check says so.
    if (!source.isConfigured() && !interactive)
        return;
    // Old results go only once a new check is certain to be reported; the early returns above
    // leave them in place for the dialog.
    m_interactive = interactive;
    m_version.clear();
    m_notes.clear();
    m_error.clear();
    if (!source.isConfigured()) {
        handleFailed(translateText(QString::fromUtf8(kNoUpdateSourceText)));
        return;
    }
    // Set before the dialog is refreshed, which tests this flag first, and before check(), so that
    // a handler's reset is not overwritten.
    m_checking = true;
    if (interactive)
        showUpdateDialog(true);
    else
        refreshUpdateDialog();
    m_service->setReleaseSource(source);
    m_service->check();
}

UpdateReleaseSource UpdateController::readReleaseSource()
{
    m_sourceWarnings.clear();
    UpdateReleaseSource source = readUpdateReleaseSource(m_settings, &m_sourceWarnings);
    for (const QString& warning : std::as_const(m_sourceWarnings))
        std::fprintf(stderr, "%s\n", warning.toUtf8().constData());
    return source;
}

void UpdateController::showUpdateDialog(bool activate)
{
    // The QPointer turns null when the dialog is destroyed, and the next call then builds a new
    // one. The check box gets its value before the signal is connected, so filling it in does not
    // call storeCheckOnStartup.
    if (!m_dialog) {
        m_dialog = new UpdateDialog(m_window);
        m_dialog->setCheckOnStartup(checkOnStartup());
        connect(m_dialog, &UpdateDialog::checkOnStartupChanged, this, &UpdateController::storeCheckOnStartup);
        connect(m_dialog, &UpdateDialog::checkRequested, this, [this] { checkForUpdates(true); });
        connect(m_dialog, &UpdateDialog::installRequested, this, &UpdateController::handleInstallRequested);
    }
    refreshUpdateDialog();
    // Qt reads this attribute while showing the window, so it must be set before show().
    m_dialog->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    m_dialog->show();
    if (activate) {
        m_dialog->raise();
        m_dialog->activateWindow();
    }
}

void UpdateController::refreshUpdateDialog()
{
    if (!m_dialog)
        return;
    if (m_checking) {
        m_dialog->showChecking();
        return;
    }
    // The base page comes first and a running or failed state is laid over it. After a failed
    // install of version 2.0 the calls are showRelease and then showFailure with true; after a
    // failed check the version is empty and the flag is false.
    if (!m_version.isEmpty())
        m_dialog->showRelease(m_version, m_notes);
    else
        m_dialog->showUpToDate();
    if (m_restarting)
        m_dialog->showRestarting();
    else if (m_installing)
        m_dialog->showProgress(m_received, m_total);
    else if (!m_error.isEmpty())
        m_dialog->showFailure(m_error, !m_version.isEmpty());
}

void UpdateController::setCheckOnStartup(bool enabled)
{
    // Writes no setting here; a dialog built later reads the stored value itself.
    if (m_dialog)
        m_dialog->setCheckOnStartup(enabled);
}

void UpdateController::storeCheckOnStartup(bool enabled)
{
    if (checkOnStartup() != enabled)
        m_settings.setValue(kCheckOnStartupKey, enabled);
}

void UpdateController::handleChecked(const QString& version, const QString& notes)
{
    m_checking = false;
    m_version = version;
    m_notes = notes;
    m_error.clear();
    // A silent check opens the dialog only when it found a version, and then without activating
    // it, since m_interactive is false.
    if (!version.isEmpty() || m_interactive)
        showUpdateDialog(m_interactive);
    else
        refreshUpdateDialog();
}

void UpdateController::handleFailed(const QString& message)
{
    m_checking = false;
    m_installing = false;
    // An ignored server or key setting may be why: it is named under the failure.
    m_error = message;
    // The warnings join only the dialog's text; readReleaseSource has already printed them to
    // stderr.
    if (!m_sourceWarnings.isEmpty())
        m_error += QLatin1Char('\n') + m_sourceWarnings.join(QLatin1Char('\n'));
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    if (m_interactive)
        showUpdateDialog(true);
    else
        refreshUpdateDialog();
}

void UpdateController::handleProgress(qint64 received, qint64 total)
{
    // Stored even when no dialog is open, so refreshUpdateDialog can show the latest counts later.
    m_received = received;
    m_total = total;
    if (m_dialog && m_installing && !m_restarting)
        m_dialog->showProgress(received, total);
}

void UpdateController::handleRestarting()
{
    // Must be set before the window is asked to close, because closeRefused does nothing without
    // it.
    m_restarting = true;
    refreshUpdateDialog();
    if (!m_closeWindow())
        closeRefused();
}

void UpdateController::closeRefused()
{
    // Makes the call harmless when no restart is pending, or when the same refusal is reported
    // twice.
    if (!m_restarting)
        return;
    cancelWaitingHelper(m_service->handedOffWorkDirectory());
    // The flags are cleared before handleFailed, because the refresh prefers the restarting page
    // to the failure. m_version is kept, which lets handleInstallRequested accept another try.
    m_restarting = false;
    m_installing = false;
    m_interactive = true;
    handleFailed(translateText(QStringLiteral("Не удалось установить обновление.")) + QLatin1Char('\n')
                 + QStringLiteral("The application was not closed; the update was cancelled."));
}

void UpdateController::handleInstallRequested()
{
    if (m_checking || m_installing || m_restarting || m_version.isEmpty())
        return;
    m_interactive = true;
    m_installing = true;
    m_error.clear();
    // Zeroed before the refresh, so the counts of an earlier attempt do not appear.
    m_received = 0;
    m_total = 0;
    refreshUpdateDialog();
    m_service->install();
}
