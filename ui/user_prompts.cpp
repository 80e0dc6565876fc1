/*
 * Puts questions to the user through Qt's dialogs and hands back plain results. Message boxes are
 * built in messageBox, which fixes the text format, and the callers add default buttons and run
 * them. saveFileNameWithSuffix is the one prompt made of others: it loops over newFileName,
 * withSuffix and question until a name is settled or the user cancels. Since it calls them as
 * virtual methods, apart from the static withSuffix, an override of the file dialog or the
 * question takes effect there too.
 */
#include "ui/user_prompts.h"

#include "app/text_lookup.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>

UserPrompts::~UserPrompts() = default;

QString UserPrompts::openFileName(QWidget* parent, const QString& title, const QString& directory,
                                  const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, title, directory, filter);
}

QString UserPrompts::saveFileName(QWidget* parent, const QString& title, const QString& proposedPath,
                                  const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, title, proposedPath, filter);
}

// The dialog's own replace question would name the file as typed, so the
// dialog asks nothing and the question comes once the suffix is added.
QString UserPrompts::saveFileNameWithSuffix(QWidget* parent, const QString& title, const QString& proposedPath,
                                           const QString& filter, const QString& defaultSuffix)
{
    QString proposed = proposedPath;
    for (;;) {
        const QString typed = newFileName(parent, title, proposed, filter);
        if (typed.isEmpty())
            return {};
        // The suffix is added before the existence test, so the test sees the name that is
        // returned. With suffix "log", typing "run" checks "run.log"; after a No the dialog
        // proposes "run.log", which withSuffix then leaves alone.
        const QString path = withSuffix(typed, defaultSuffix);
        if (!QFileInfo::exists(path)
            || question(parent, title,
                        translateText(QStringLiteral("Файл %1 уже существует. Заменить его?"))
                            .arg(QDir::toNativeSeparators(path))))
            return path;
        proposed = path;
    }
}

QString UserPrompts::withSuffix(const QString& path, const QString& suffix)
{
    if (suffix.isEmpty() || path.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive))
        return path;
    // With suffix "log", "run." becomes "run.log" without a second dot, "run.old" becomes
    // "run.old.log", and "run.LOG" was already returned unchanged above.
    return path.endsWith(QLatin1Char('.')) ? path + suffix : path + QLatin1Char('.') + suffix;
}

QString UserPrompts::newFileName(QWidget* parent, const QString& title, const QString& proposedPath,
                                 const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, title, proposedPath, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString UserPrompts::existingDirectory(QWidget* parent, const QString& title, const QString& directory)
{
    return QFileDialog::getExistingDirectory(parent, title, directory, QFileDialog::ShowDirsOnly);
}

void UserPrompts::information(QWidget* parent, const QString& title, const QString& text)
{
    messageBox(QMessageBox::Information, parent, title, text, QMessageBox::Ok)->exec();
}

void UserPrompts::warning(QWidget* parent, const QString& title, const QString& text)
{
    messageBox(QMessageBox::Warning, parent, title, text, QMessageBox::Ok)->exec();
}

void UserPrompts::openWarning(QWidget* parent, const QString& title, const QString& text)
{
    // open() returns at once, so a unique_ptr would destroy the box at the end of this method.
    // Ownership is released and the box deletes itself on closing, or goes with its parent if that
    // is destroyed first.
    QMessageBox* box = messageBox(QMessageBox::Warning, parent, title, text, QMessageBox::Ok).release();
    // setWindowFlags replaces all flags and hides a visible widget, so it comes before open().
    box->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

bool UserPrompts::question(QWidget* parent, const QString& title, const QString& text)
{
    const auto box = messageBox(QMessageBox::Question, parent, title, text, QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::No);
    // Escape counts as No here, so only a deliberate Yes gives true.
    return box->exec() == QMessageBox::Yes;
}

bool UserPrompts::confirm(QWidget* parent, const QString& title, const QString& text, const QString& details,
                          QMessageBox::StandardButton accept)
{
    const auto box = messageBox(QMessageBox::Question, parent, title, text, accept | QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Cancel);
    // Qt creates the informative label in this call, so the lookup by its internal object name
    // must follow it. If no label has that name, the null test skips the format and the question
    // is still asked.
    box->setInformativeText(details);
    // The informative label guesses its format; names from outside stay text.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    return box->exec() == accept;
}

bool UserPrompts::textInput(QWidget* parent, const QString& title, const QString& label, QString& text)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setInputMode(QInputDialog::TextInput);
    // The label has to be set before the search below, since findChildren finds only labels that
    // already exist.
    dialog.setLabelText(label);
    dialog.setTextValue(text);
    // The label may carry names from outside: never read as rich text.
    for (QLabel* shown : dialog.findChildren<QLabel*>())
        shown->setTextFormat(Qt::PlainText);
    // On cancel the caller's text keeps its old value.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    text = dialog.textValue();
    return true;
}

int UserPrompts::exec(QDialog& dialog)
{
    return dialog.exec();
}

std::unique_ptr<QMessageBox> UserPrompts::messageBox(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                                     const QString& text, QMessageBox::StandardButtons buttons)
{
    // The box has both a parent and a unique_ptr. Destroying it through the pointer takes it out
    // of the parent's children, so it is not deleted twice.
    auto box = std::make_unique<QMessageBox>(icon, title, text, buttons, parent);
    // Markup such as "<b>" appears as typed; Qt's default would guess the format from the text.
    box->setTextFormat(Qt::PlainText);
    return box;
}
