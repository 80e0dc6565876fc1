#include "cheats/cheat_store.h"

void CheatStore::clear()
{
    m_statusText.clear();
    m_cheats.clear();
}
