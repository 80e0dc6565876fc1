#include "app/update_failure_report.h"

#include "app/text_lookup.h"
#include "update/update_failure.h"

#include <QMessageBox>

#include <cstdio>

namespace {
constexpr qsizetype kShownCharacters = 8192;
} // namespace

void showUpdateFailureDialog(QWidget* mainWindow)
{
    const QString failure = takeUpdateFailureText().trimmed();
    if (failure.isEmpty())
        return;
    const QString message = translateText(QStringLiteral("Предыдущее обновление завершилось с ошибкой."))
                            + QStringLiteral("\n\n") + failure.left(kShownCharacters);

    auto* box = new QMessageBox(QMessageBox::Warning, translateText(QStringLiteral("Обновление Vimo Corvisio")),
        message, QMessageBox::Ok, mainWindow);
    box->setObjectName(QStringLiteral("updateFailureDialog"));
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

void showUpdateRunningMessage()
{
    const QString message = translateText(
        QStringLiteral("Устанавливается обновление Vimo Corvisio. Запустите программу, когда установка закончится."));
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    QMessageBox box(QMessageBox::Warning, translateText(QStringLiteral("Обновление Vimo Corvisio")), message,
                    QMessageBox::Ok);
    box.exec();
}
