/*
 * Holds one game's validated cheats and hands accepted changes to the saver. load waits for
 * earlier writes before it reads, so that it sees their result and startOver meets an idle saver.
 * save compares normalised lists, so a change in spelling alone causes no write.
 */
#include "cheats/cheat_store.h"

#include "app/text_lookup.h"
#include "cheats/cheat_codes.h"
#include "cheats/cheat_file.h"

void CheatStore::clear()
{
    m_path.clear();
    m_cheats.clear();
}

bool CheatStore::load(const QString& path, int system, QString& error)
{
    clear();
    // A write in flight may be one of this very file.
    m_saver.finish();
    m_path = path;
    m_system = system;
    error.clear();
    CheatList entries;
    const bool loaded = readCheatFile(path, entries, error) && validateCheatList(entries, system, m_cheats, error);
    m_saver.startOver(!loaded);
    return loaded;
}

bool CheatStore::save(const CheatList& cheats, QString& error)
{
    error.clear();
    CheatList normalized;
    if (!validateCheatList(cheats, m_system, normalized, error))
        return false;
    // After a failed write the file lags behind m_cheats, so an equal list is posted again as a
    // retry.
    if (normalized == m_cheats && !m_saver.lastWriteFailed())
        return true;
    if (m_path.isEmpty()) {
        error = translateText(QStringLiteral("Не выбрана игра для читов."));
        return false;
    }
    m_cheats = normalized;
    m_saver.post(m_path, m_cheats);
    return true;
}
