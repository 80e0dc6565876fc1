#include "cheats/cheat_search.h"

#include "app/text_lookup.h"

bool CheatSearch::search(const QByteArray&, quint32, bool, int, int, quint32, bool, QString* error)
{
    if (error)
        *error = translateText(QStringLiteral("Поиск по памяти пока недоступен."));
    return false;
}

QList<CheatSearchRow> CheatSearch::results(int) const
{
    return {};
}
