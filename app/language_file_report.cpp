/*
 * Writes each problem to the console before it decides on a box, so that a run without a main
 * window still reports them.
 */
#include "app/language_file_report.h"

#include "app/console_report.h"
#include "app/text_lookup.h"

#include <QMessageBox>

void reportLanguageFileProblems(QWidget* mainWindow)
{
    const QStringList problems = languageFileProblems();
    if (problems.isEmpty())
        return;
    for (const QString& problem : problems)
        writeConsoleReport(problem);
    if (!mainWindow)
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Vimo Corvisio"),
        problems.join(QLatin1Char('\n')), QMessageBox::Ok, mainWindow);
    box->setObjectName(QStringLiteral("languageFileDialog"));
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // show() returns at once, so the start goes on; closing the box deletes it.
    box->show();
}
