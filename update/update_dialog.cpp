/*
 * Builds the update dialog once and then switches it between states through the show methods. Each
 * of them sets the status line, progress bar and primary button for its state and ends in
 * fitHeight, which measures the texts and so has to come after they change. The dialog starts no
 * work itself: button and check box only emit signals, and the owner answers by calling the next
 * show method. offersInstall remembers which of the two requests the primary button stands for.
 */
#include "update/update_dialog.h"

#include "app/text_lookup.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Counted in UTF-16 units, not bytes; longer notes are cut.
constexpr qsizetype kNotesLimit = 32768;
constexpr double kMebibyte = 1048576.0;
constexpr int kReleaseHeight = 340;

QLabel* selectableLabel(const QString& name)
{
    auto* label = new QLabel;
    label->setObjectName(name);
    // Plain text keeps markup in a value from being interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// The widgets are created without a parent and get one from the layout. The constructor ends in
// the checking state, so the dialog is consistent before its owner calls anything.
UpdateDialog::UpdateDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("updateDialog"));
    setWindowTitle(translateText(QStringLiteral("Обновление Vimo Corvisio")));
    // Closing destroys the dialog, so an owner must not keep using a plain pointer to it
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setMinimumWidth(420);
    resize(520, kReleaseHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(12);

    QLabel* current = selectableLabel(QStringLiteral("updateCurrentVersion"));
    current->setText(translateText(QStringLiteral("Текущая версия: %1")).arg(QCoreApplication::applicationVersion()));
    layout->addWidget(current);
    newVersion = selectableLabel(QStringLiteral("updateNewVersion"));
    layout->addWidget(newVersion);
    status = new QLabel;
    status->setObjectName(QStringLiteral("updateStatus"));
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    layout->addWidget(status);
    notesLabel = new QLabel(translateText(QStringLiteral("Изменения в выпуске:")));
    layout->addWidget(notesLabel);
    notes = new QPlainTextEdit;
    notes->setObjectName(QStringLiteral("updateReleaseNotes"));
    notes->setReadOnly(true);
    notes->setMaximumBlockCount(500);
    notes->setMinimumHeight(100);
    layout->addWidget(notes, 1);
    progressBar = new QProgressBar;
    progressBar->setObjectName(QStringLiteral("updateProgress"));
    layout->addWidget(progressBar);
    checkOnStartup = new QCheckBox(translateText(QStringLiteral("Проверять обновления при запуске")));
    checkOnStartup->setObjectName(QStringLiteral("updateCheckOnStartup"));
    // Set before the connection below, so the initial value is not announced as a choice of the
    // user.
    checkOnStartup->setChecked(true);
    connect(checkOnStartup, &QCheckBox::toggled, this, &UpdateDialog::checkOnStartupChanged);
    layout->addWidget(checkOnStartup);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    close->setText(translateText(QStringLiteral("Закрыть")));
    // Return stays with the primary button even while Close has the focus
    // (it has it whenever the primary button was disabled).
    close->setAutoDefault(false);
    primary = buttons->addButton(QString(), QDialogButtonBox::ActionRole);
    primary->setObjectName(QStringLiteral("updatePrimaryButton"));
    primary->setDefault(true);
    // offersInstall is read at the moment of the click, so one connection serves both meanings of
    // the button.
    connect(primary, &QPushButton::clicked, this, [this] {
        if (offersInstall)
            emit installRequested();
        else
            emit checkRequested();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);

    showChecking();
}

void UpdateDialog::setCheckOnStartup(bool enabled)
{
    // Without the blocker, loading the stored choice would emit checkOnStartupChanged as if the
    // user had clicked.
    const QSignalBlocker blocker(checkOnStartup);
    checkOnStartup->setChecked(enabled);
}

void UpdateDialog::showChecking()
{
    status->setText(translateText(QStringLiteral("Проверка обновлений…")));
    setReleaseShown(false);
    setBusy();
    setPrimary(QStringLiteral("Проверить снова"), false);
    offersInstall = false;
    fitHeight();
}

void UpdateDialog::showUpToDate()
{
    setReleaseShown(false);
    progressBar->hide();
    status->setText(translateText(QStringLiteral("Установлена последняя версия.")));
    setPrimary(QStringLiteral("Проверить снова"), true);
    offersInstall = false;
    fitHeight();
}

void UpdateDialog::showRelease(const QString& version, const QString& releaseNotes)
{
    newVersion->setText(translateText(QStringLiteral("Новая версия: %1")).arg(version));
    status->setText(translateText(QStringLiteral("Доступно обновление. После установки приложение перезапустится.")));
    setReleaseShown(true);
    progressBar->hide();
    setPrimary(QStringLiteral("Скачать и установить"), true);
    offersInstall = true;

    QString text = releaseNotes.trimmed().left(kNotesLimit);
    if (text.isEmpty())
        text = translateText(QStringLiteral("Описание выпуска отсутствует."));
    // Setting the same text again would reset the scroll position and selection. The comparison
    // uses the stored string because the editor may hold less than it was given, given its block
    // limit.
    if (text != shownNotes) {
        shownNotes = text;
        notes->setPlainText(text);
    }
    fitHeight();
}

// With canInstall the release shown before stays visible and the button offers the download again;
// otherwise the release is hidden and the button goes back to checking. The message is shown as it
// comes, without translation here.
void UpdateDialog::showFailure(const QString& message, bool canInstall)
{
    progressBar->hide();
    status->setText(message);
    if (!canInstall)
        setReleaseShown(false);
    setPrimary(canInstall ? QStringLiteral("Скачать и установить") : QStringLiteral("Проверить снова"), true);
    offersInstall = canInstall;
    fitHeight();
}

// The primary button is disabled here so that a second click cannot ask for the same download
// again. It comes back with a later state, such as showFailure or showUpToDate.
void UpdateDialog::showProgress(qint64 received, qint64 total)
{
    progressBar->show();
    primary->setEnabled(false);
    // An unknown total cannot give a percentage, and returning here also avoids dividing by zero.
    if (total <= 0) {
        setBusy();
        status->setText(translateText(QStringLiteral("Загрузка обновления…")));
        fitHeight();
        return;
    }
    // For 52428800 of 209715200 bytes the bar stands at 25 and the status reads 50.0 / 200.0. The
    // bar value is clamped to 0 to 100, the numbers in the text are not.
    const double ratio = double(received) * 100.0 / double(total);
    progressBar->setRange(0, 100);
    progressBar->setValue(int(qBound(0.0, ratio, 100.0)));
    status->setText(translateText(QStringLiteral("Загрузка: %1 / %2 МиБ"))
                        .arg(double(received) / kMebibyte, 0, 'f', 1)
                        .arg(double(total) / kMebibyte, 0, 'f', 1));
    fitHeight();
}

void UpdateDialog::showRestarting()
{
    status->setText(translateText(QStringLiteral("Обновление подготовлено. Перезапуск…")));
    primary->setEnabled(false);
    setBusy();
    fitHeight();
}

void UpdateDialog::setReleaseShown(bool shown)
{
    newVersion->setVisible(shown);
    notesLabel->setVisible(shown);
    notes->setVisible(shown);
}

// Visibility is asked through isHidden because isVisible is false for every child until the dialog
// itself is on screen, and this already runs in the constructor.
void UpdateDialog::fitHeight()
{
    // Only the notes take spare height: without them the dialog keeps the
    // height its texts need, so that no empty bands open between them. With
    // them it opens at its release height and then keeps the user's size.
    const bool releaseShown = !notes->isHidden();
    // Applies pending text and visibility changes first; otherwise the sizes below could describe
    // the previous state.
    layout()->activate();
    // The wrapped status line makes the needed height depend on the width. A layout without such a
    // dependency returns -1, and the size hint is used instead.
    const int forWidth = heightForWidth(width());
    const int needed = forWidth > 0 ? forWidth : sizeHint().height();
    if (!releaseShown)
        resize(width(), needed);
    else if (!fittedForRelease)
        resize(width(), std::max(needed, kReleaseHeight));
    // Remembered so that only the change from no release to a release sets the height; later calls
    // in that state, such as progress updates, leave the user's size alone.
    fittedForRelease = releaseShown;
}

// source is the untranslated text, which is looked up here; callers must not translate it first.
void UpdateDialog::setPrimary(const QString& source, bool enabled)
{
    primary->setText(translateText(source));
    primary->setEnabled(enabled);
}

void UpdateDialog::setBusy()
{
    // A range of 0 to 0 turns the bar into a busy indicator; showProgress restores 0 to 100 once a
    // total is known.
    progressBar->setRange(0, 0);
    progressBar->show();
}
