#include "app/text_lookup.h"

QString translateText(const QString& source)
{
    return source;
}
