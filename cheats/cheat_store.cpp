#include "cheats/cheat_store.h"

#include "app/text_lookup.h"
#include "cheats/cheat_codes.h"
#include "cheats/cheat_file.h"

#include <QFileInfo>

void CheatStore::clear()
{
    m_path.clear();
    m_statusText.clear();
    m_cheats.clear();
    m_keepFileOnOverwrite = false;
}

bool CheatStore::load(const QString& path, int system, QString& error)
{
    clear();
    m_path = path;
    m_system = system;
    error.clear();
    CheatList entries;
    if (!readCheatFile(path, entries, error) || !validateCheatList(entries, system, m_cheats, error)) {
        m_keepFileOnOverwrite = true;
        return false;
    }
    return true;
}

bool CheatStore::save(const CheatList& cheats, QString& error)
{
    error.clear();
    CheatList normalized;
    if (!validateCheatList(cheats, m_system, normalized, error))
        return false;
    if (normalized == m_cheats) {
        m_statusText.clear();
        return true;
    }
    if (m_path.isEmpty()) {
        error = translateText(QStringLiteral("Не выбрана игра для читов."));
        return false;
    }
    if (!writeFile(normalized, error))
        return false;
    m_cheats = normalized;
    return true;
}

bool CheatStore::writeFile(const CheatList& cheats, QString& error)
{
    const QByteArray bytes = cheatFileBytes(cheats);
    if (bytes.size() > kCheatFileMaxBytes) {
        error = translateText(QStringLiteral("Файл читов превышает 2 МиБ."));
        return false;
    }
    const bool keepPrevious = m_keepFileOnOverwrite && QFileInfo::exists(m_path);
    if (keepPrevious && !backUpCheatFile(m_path, error))
        return false;
    if (!writeCheatFile(m_path, bytes, error))
        return false;
    m_statusText.clear();
    if (keepPrevious) {
        m_statusText = translateText(QStringLiteral("Файл читов не удалось прочитать при загрузке игры; "
                                                    "его прежнее содержимое сохранено в %1."))
                           .arg(cheatBackupPath(m_path));
    }
    m_keepFileOnOverwrite = false;
    return true;
}
