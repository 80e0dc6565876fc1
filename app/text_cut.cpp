#include "app/text_cut.h"

QString cutAtCodePoint(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype length = qMax<qsizetype>(limit, 0);
    if (length > 0 && text.at(length - 1).isHighSurrogate() && text.at(length).isLowSurrogate())
        --length;
    return text.left(length);
}
