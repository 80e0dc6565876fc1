#pragma once

#include "ui/user_prompts.h"

#include <QDialog>
#include <QStringList>

#include <deque>
#include <functional>

// Prompts for tests: file dialogs take their answers from a queue (empty
// means cancelled), message boxes are recorded, and modal dialogs are
// handed to a function that inspects them and returns their result.
class ScriptedPrompts : public UserPrompts {
public:
    struct FileRequest {
        QString title;
        QString directory;
        QString filter;
    };

    std::deque<QString> fileAnswers;
    // The default suffixes save dialogs were given.
    QStringList suffixes;
    QList<FileRequest> fileRequests;
    QStringList warnings;
    QStringList warningTitles;
    QStringList informations;
    QStringList informationTitles;
    std::deque<bool> questionAnswers;
    QStringList questions;
    QStringList confirmDetails;
    std::function<int(QDialog&)> dialogHandler;
    // Text inputs: the asked titles and labels; each answer is the entered
    // text, none left means cancelled.
    QStringList textTitles;
    QStringList textLabels;
    QStringList textInitials;
    std::deque<QString> textAnswers;
    // Runs while a text input is open, before it is answered.
    std::function<void()> duringTextInput;
    int dialogs = 0;
    int openedWarnings = 0;

    QString openFileName(QWidget*, const QString& title, const QString& directory, const QString& filter) override
    {
        return answerFile(title, directory, filter);
    }

    QString saveFileName(QWidget*, const QString& title, const QString& proposedPath, const QString& filter) override
    {
        return answerFile(title, proposedPath, filter);
    }

    QString saveFileNameWithSuffix(QWidget*, const QString& title, const QString& proposedPath, const QString& filter,
                                   const QString& defaultSuffix) override
    {
        suffixes.append(defaultSuffix);
        return answerFile(title, proposedPath, filter);
    }

    QString newFileName(QWidget*, const QString& title, const QString& proposedPath, const QString& filter) override
    {
        return answerFile(title, proposedPath, filter);
    }

    QString existingDirectory(QWidget*, const QString& title, const QString& directory) override
    {
        return answerFile(title, directory, QString());
    }

    void information(QWidget*, const QString& title, const QString& text) override
    {
        informationTitles.append(title);
        informations.append(text);
    }

    void warning(QWidget*, const QString& title, const QString& text) override
    {
        warningTitles.append(title);
        warnings.append(text);
    }

    // Recorded with the modal warnings, and counted apart.
    void openWarning(QWidget* parent, const QString& title, const QString& text) override
    {
        ++openedWarnings;
        warning(parent, title, text);
    }

    bool question(QWidget*, const QString&, const QString& text) override
    {
        questions.append(text);
        if (questionAnswers.empty())
            return false;
        const bool answer = questionAnswers.front();
        questionAnswers.pop_front();
        return answer;
    }

    // Recorded with the questions; details apart.
    bool confirm(QWidget*, const QString&, const QString& text, const QString& details,
                 QMessageBox::StandardButton) override
    {
        confirmDetails.append(details);
        return question(nullptr, QString(), text);
    }

    bool textInput(QWidget*, const QString& title, const QString& label, QString& text) override
    {
        textTitles.append(title);
        textLabels.append(label);
        textInitials.append(text);
        if (duringTextInput)
            duringTextInput();
        if (textAnswers.empty())
            return false;
        text = textAnswers.front();
        textAnswers.pop_front();
        return true;
    }

    int exec(QDialog& dialog) override
    {
        ++dialogs;
        return dialogHandler ? dialogHandler(dialog) : int(QDialog::Rejected);
    }

private:
    QString answerFile(const QString& title, const QString& directory, const QString& filter)
    {
        fileRequests.append({title, directory, filter});
        if (fileAnswers.empty())
            return {};
        const QString answer = fileAnswers.front();
        fileAnswers.pop_front();
        return answer;
    }
};
