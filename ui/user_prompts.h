#pragma once

#include <QMessageBox>
#include <QString>

#include <memory>

class QDialog;
class QWidget;

// Every question the windows put to the user: file dialogs, message boxes
// and their own modal dialogs go through here, so that a test answers them
// instead of a person. The default implementation shows the real dialogs.
class UserPrompts {
public:
    UserPrompts() = default;
    virtual ~UserPrompts();

    UserPrompts(const UserPrompts&) = delete;
    UserPrompts& operator=(const UserPrompts&) = delete;

    // The chosen file, empty when cancelled.
    virtual QString openFileName(QWidget* parent, const QString& title, const QString& directory,
                                 const QString& filter);
    // The chosen file name; the dialog asks itself before an existing file
    // is replaced. Empty when cancelled.
    virtual QString saveFileName(QWidget* parent, const QString& title, const QString& proposedPath,
                                 const QString& filter);
    // As saveFileName; a name that does not end in defaultSuffix gets it
    // ("run.old" becomes "run.old.<suffix>") before the question about
    // replacing an existing file, which names that final file; No shows the
    // dialog again.
    virtual QString saveFileNameWithSuffix(QWidget* parent, const QString& title, const QString& proposedPath,
                                           const QString& filter, const QString& defaultSuffix);
    // As saveFileName, but the dialog never asks about an existing file: the
    // caller refuses one itself.
    virtual QString newFileName(QWidget* parent, const QString& title, const QString& proposedPath,
                                const QString& filter);
    // An existing directory, empty when cancelled.
    virtual QString existingDirectory(QWidget* parent, const QString& title, const QString& directory);
    // A modal information box with one OK button, the text as plain text.
    virtual void information(QWidget* parent, const QString& title, const QString& text);
    // A modal warning with one OK button; the text is shown as plain text.
    virtual void warning(QWidget* parent, const QString& title, const QString& text);
    // A warning that does not block: the box is opened and deletes itself
    // when closed.
    virtual void openWarning(QWidget* parent, const QString& title, const QString& text);
    // A modal Yes/No question, No by default; true for Yes.
    virtual bool question(QWidget* parent, const QString& title, const QString& text);
    // A modal question with the accept button and Cancel, Cancel by default;
    // text and details (the informative text) are plain text. True only for
    // the accept button.
    virtual bool confirm(QWidget* parent, const QString& title, const QString& text, const QString& details,
                         QMessageBox::StandardButton accept);
    // A modal one-line text input with the text given as its initial value;
    // true for OK, with text set to what was entered.
    virtual bool textInput(QWidget* parent, const QString& title, const QString& label, QString& text);
    // Runs a modal dialog of a window; returns its result code.
    virtual int exec(QDialog& dialog);

    // path, ending in "." + suffix (in any letter case) as it is or with it
    // added.
    static QString withSuffix(const QString& path, const QString& suffix);

    // The message box the prompts show: the text never read as rich text,
    // so names and messages from outside cannot format it.
    static std::unique_ptr<QMessageBox> messageBox(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                                   const QString& text, QMessageBox::StandardButtons buttons);
};
