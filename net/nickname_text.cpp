/*
 * Makes peer text fit to show by dropping control and format characters, trimming and cutting,
 * with cleanNickname a plain forward to cleanPeerText.
 */
#include "net/nickname_text.h"

#include "app/text_cut.h"

#include <QList>

namespace vimo::net {

namespace {

QString withoutControlCharacters(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const char32_t codePoint : text.toUcs4()) {
        const QChar::Category category = QChar::category(codePoint);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            continue;
        // Lone surrogates from broken UTF-16 come back as U+FFFD.
        kept += QString::fromUcs4(&codePoint, 1);
    }
    return kept;
}

} // namespace

QString cleanNickname(const QString& text, qsizetype limit)
{
    return cleanPeerText(text, limit);
}

QString cleanPeerText(const QString& text, qsizetype limit)
{
    // Unwanted characters go first so that none can shield a blank from trimming. The second trim
    // drops a blank the cut exposes: "ab cd" at limit 3 becomes "ab " and then "ab".
    return cutAtCodePoint(withoutControlCharacters(text).trimmed(), limit).trimmed();
}

} // namespace vimo::net
