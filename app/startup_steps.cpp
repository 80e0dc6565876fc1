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
    QCoreApplication::setApplicationName(kApplicationName);
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kProgramVersionText));
    QCoreApplication::setOrganizationName(kApplicationName);
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/app.png")));
}

bool createDataDirectory(const QString& dataDirectory)
{
    if (QDir().mkpath(dataDirectory))
        return true;
    QMessageBox::critical(nullptr, kApplicationName,
        translateText(QStringLiteral("Не удалось создать каталог данных: %1")).arg(dataDirectory), QMessageBox::Ok);
    return false;
}
