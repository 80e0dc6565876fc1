#include "ui/settings_save_check.h"

#include "app/text_lookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

SettingsSaveCheck::SettingsSaveCheck(QSettings& settings)
    : m_settings(settings)
{
}

QString SettingsSaveCheck::checkAtStart()
{
    const QString cause = refusal();
    return cause.isEmpty() ? QString() : tellOnce(cause);
}

// The status stays at its first error: once a write failed, every later
// save of the run reads as failed, and tellOnce keeps it to one message.
QString SettingsSaveCheck::save()
{
    m_settings.sync();
    return m_settings.status() == QSettings::AccessError ? writeFailed() : QString();
}

QString SettingsSaveCheck::writeFailed()
{
    if (m_told)
        return QString();
    const QString cause = refusal();
    return tellOnce(cause.isEmpty() ? translateText(QStringLiteral("файл не записан")) : cause);
}

QString SettingsSaveCheck::tellOnce(const QString& cause)
{
    if (m_told)
        return QString();
    m_told = true;
    return translateText(QStringLiteral(
               "Не удалось сохранить настройки в %1: %2. Изменённые настройки действуют до выхода из программы."))
        .arg(QDir::toNativeSeparators(m_settings.fileName()), cause);
}

// Why the file cannot be replaced as a settings write replaces it: the file
// itself refuses writing, or its folder refuses the new file that takes its
// place. Empty when neither refuses.
QString SettingsSaveCheck::refusal() const
{
    const QString path = m_settings.fileName();
    if (QFileInfo::exists(path)) {
        QFile existing(path);
        if (!existing.open(QIODevice::ReadWrite))
            return existing.errorString();
    }
    QSaveFile replacement(path);
    if (!replacement.open(QIODevice::WriteOnly))
        return replacement.errorString();
    replacement.cancelWriting();
    return QString();
}
