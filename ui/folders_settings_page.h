#pragma once

#include <QMap>
#include <QString>

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QWidget;
class UserPrompts;

// Page 9 of the settings dialog: one row per data folder with its path,
// a browse and a default button and an error line. save() stores a
// changed layout and reports a refused one under its row.
class FoldersSettingsPage {
public:
    FoldersSettingsPage(QStackedWidget* stack, QWidget* dialog, const QString& dataDirectory, UserPrompts& prompts);

    enum class SaveResult { Unchanged, Saved, Refused };
    // Clears the error lines, then stores the folders whose text changed.
    // A refusal shows its message under the failing row (or the page-wide
    // line), focuses the row and scrolls it into view.
    SaveResult save(QStringList* changedNames);
    // After a refusal, once the page is shown: focuses the failing row.
    void focusFailedRow();

private:
    struct Row {
        QLineEdit* path = nullptr;
        QLabel* error = nullptr;
        QString opening;
        QString title;
        QString defaultPath;
    };

    void addRow(class QFormLayout* form, const QString& name);
    void browse(const Row& row);
    void showError(QLabel* label, const QString& text);
    QString errorStyle() const;

    const QString dataDirectory;
    UserPrompts& prompts;
    QWidget* const dialog;
    QScrollArea* viewport = nullptr;
    QLabel* saveError = nullptr;
    QMap<QString, Row> rows;
    QLineEdit* failedRow = nullptr;
};
