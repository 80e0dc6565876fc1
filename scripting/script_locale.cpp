/*
 * Swaps the calling thread onto a copied locale with two "C" categories, then restores the old one
 * before freeing the copy.
 */
#include "scripting/script_locale.h"

ScriptLocaleScope::ScriptLocaleScope()
{
    locale_t base = duplocale(LC_GLOBAL_LOCALE);
    if (!base)
        return;
    m_locale = newlocale(LC_NUMERIC_MASK | LC_COLLATE_MASK, "C", base);
    if (!m_locale) {
        freelocale(base);
        return;
    }
    m_previous = uselocale(m_locale);
}

ScriptLocaleScope::~ScriptLocaleScope()
{
    if (!m_locale)
        return;
    uselocale(m_previous);
    freelocale(m_locale);
}
