#include "app/startup_steps.h"

#include "app/program_version.h"
#include "app/text_lookup.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QSslSocket>

namespace {
const QString kApplicationName = QStringLiteral("Vimo Corvisio");
} // namespace

void selectTlsBackend()
{
    const QString openSsl = QStringLiteral("openssl");
    if (QSslSocket::availableBackends().contains(openSsl, Qt::CaseSensitive))
        QSslSocket::setActiveBackend(openSsl);
}

void setApplicationIdentity()
{
    QApplication::setApplicationName(kApplicationName);
    QApplication::setApplicationVersion(QString::fromLatin1(kProgramVersionText));
    QApplication::setOrganizationName(kApplicationName);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/app.png")));
}

bool createDataDirectory(const QString& dataDirectory)
{
    if (QDir().mkpath(dataDirectory))
        return true;
    QMessageBox::critical(nullptr, kApplicationName,
        translateText(QStringLiteral("Не удалось создать каталог данных: %1")).arg(dataDirectory), QMessageBox::Ok);
    return false;
}
