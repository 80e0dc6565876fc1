#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The non-modal dialog that shows the self-update's state as its owner
// tells it: versions, a status line, the release notes, the download's
// progress, the start-up check choice and one primary button (check again,
// or download and install). It deletes itself when closed.
class UpdateDialog : public QDialog {
    Q_OBJECT

public:
    explicit UpdateDialog(QWidget* parent = nullptr);

    void setCheckOnStartup(bool enabled);
    void showChecking();
    void showUpToDate();
    void showRelease(const QString& version, const QString& notes);
    void showFailure(const QString& message, bool canInstall);
    void showProgress(qint64 received, qint64 total);
    void showRestarting();

signals:
    void installRequested();
    void checkRequested();
    void checkOnStartupChanged(bool enabled);

private:
    void setReleaseShown(bool shown);
    void fitHeight();
    void setPrimary(const QString& source, bool enabled);
    void setBusy();

    QLabel* newVersion = nullptr;
    QLabel* status = nullptr;
    QLabel* notesLabel = nullptr;
    QPlainTextEdit* notes = nullptr;
    QProgressBar* progressBar = nullptr;
    QCheckBox* checkOnStartup = nullptr;
    QPushButton* primary = nullptr;
    bool offersInstall = false;
    bool fittedForRelease = false;
    QString shownNotes;
};
