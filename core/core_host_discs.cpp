// Disc swaps, MegaLD sides and the Sega CD tray. Disc and MegaLD games do
// not open yet, so each call answers that the media cannot be changed and
// reports no change.
#include "core/core_host.h"

#include "app/text_lookup.h"

namespace {

bool refuse(QString* error, bool* changed, const QString& message)
{
    if (changed)
        *changed = false;
    if (error)
        *error = message;
    return false;
}

QString discsUnsupportedText()
{
    return translateText(QStringLiteral("Диски Sega CD и MegaLD пока не поддерживаются."));
}

} // namespace

bool CoreHost::swapDisc(const QString&, QString* error, bool* changed)
{
    return refuse(error, changed, discsUnsupportedText());
}

bool CoreHost::selectMegaLdSide(int, QString* error, bool* changed)
{
    return refuse(error, changed, discsUnsupportedText());
}

bool CoreHost::setCdTrayOpen(bool, QString* error, bool* changed)
{
    return refuse(error, changed, translateText(QStringLiteral("Не удалось изменить состояние привода Sega CD.")));
}
