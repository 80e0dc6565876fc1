// The game's cheats in the core: the code family, whether the core takes
// cheats, sending the active list, the cheat file at load and the lists
// stored by the user or handed over for the session.
#include "core/core_host.h"

#include "app/text_lookup.h"
#include "cheats/cheat_codes.h"
#include "core/cheat_code_parts.h"
#include "core/game_file_names.h"

#include <QDir>

#include <algorithm>

namespace {

const QString kCheatsFolder = QStringLiteral("cheats");
const QString kCheatFileSuffix = QStringLiteral(".json");

bool isEightBitSuffix(const QString& suffix)
{
    return suffix == QLatin1String("sms") || suffix == QLatin1String("gg") || suffix == QLatin1String("sg");
}

bool hasEnabledEntry(const CheatList& cheats)
{
    return std::any_of(cheats.cbegin(), cheats.cend(), [](const CheatEntry& entry) { return entry.enabled; });
}

void setChanged(bool* changed, bool value)
{
    // Callers that do not need the flag may pass null.
    if (changed)
        *changed = value;
}

} // namespace

// The core answers for the 32X hardware of the running game; the call needs
// this console as the callbacks' current one.
bool CoreHost::x32HardwareActive() const
{
    if (!gameLoaded || !coreApi.coreFeatures)
        return false;
    // The scope takes a mutable host, hence the cast in this const method.
    CurrentCoreHostScope scope(const_cast<CoreHost*>(this));
    return (coreApi.coreFeatures() & VCORE_FEATURE_32X_ACTIVE) != 0;
}

// The suffix of the game file as it was opened (the entry's name inside an
// archive), in lower case.
QString CoreHost::gameFileSuffix() const
{
    return gameFileSuffixView().toString().toLower();
}

// Chooses the code family in a fixed order: 32X hardware first, then discs, then the file suffix.
// A disc game with active 32X hardware gives kCheatSystemSegaCd32x, while the same game without it
// gives kCheatSystemSegaCd. Without a game the answer is the Mega Drive family.
unsigned CoreHost::cheatSystem() const
{
    if (!gameLoaded)
        return kCheatSystemMegaDrive;
    const bool disc = !discs.isEmpty();
    if (x32HardwareActive())
        return disc ? kCheatSystemSegaCd32x : kCheatSystem32x;
    if (disc)
        return kCheatSystemSegaCd;
    return isEightBitSuffix(gameFileSuffix()) ? kCheatSystem8Bit : kCheatSystemMegaDrive;
}

bool CoreHost::supportsCheats() const
{
    if (!gameLoaded || !coreApi.cheatReset || !coreApi.cheatSet)
        return false;
    // Without invalidateCode, cheats are refused as long as the 32X hardware is active.
    return coreApi.invalidateCode || !x32HardwareActive();
}

// The result is text in both the good and the bad case, so callers decide by supportsCheats(), not
// by whether a text came back.
QString CoreHost::checkCheatsAvailable() const
{
    if (!gameLoaded)
        return translateText(QStringLiteral("Сначала откройте игру."));
    if (supportsCheats())
        return cheatSyntaxHelp(int(cheatSystem()));
    return translateText(QStringLiteral("Для читов требуется обновлённое ядро эмуляции."));
}

const CheatList& CoreHost::activeCheats() const
{
    // The flag decides, not the size of the list: an empty session list still hides the stored
    // one. The two lists are not merged.
    return overrideCheatsActive ? overrideCheats : cheatStore.cheats();
}

void CoreHost::applyCheats()
{
    if (!supportsCheats())
        return;
    // Compares the code parts with those last sent, so an edit that yields the same parts causes
    // no reset of the core.
    const QList<QByteArray> codes = cheatCodeParts(activeCheats());
    if (codes == m_appliedCheatCodes)
        return;

    {
        CurrentCoreHostScope scope(this);
        // Indices are assigned anew from 0, so the old codes must go first; otherwise a shorter
        // list would leave the tail of the longer one in force.
        coreApi.cheatReset();
        m_appliedCheatCodes.clear();
        for (qsizetype index = 0; index < codes.size(); ++index)
            coreApi.cheatSet(unsigned(index), true, codes.at(index).constData());
        if (coreApi.invalidateCode)
            coreApi.invalidateCode();
        m_appliedCheatCodes = codes;
    }

    // The peer takes the list as its override, so its own cheatStore is not consulted, and it
    // compares against its own record of sent codes.
    if (peer) {
        CurrentCoreHostScope scope(peer.get());
        peer->overrideCheats = activeCheats();
        peer->overrideCheatsActive = true;
        peer->applyCheats();
    }
}

void CoreHost::resetCoreCheats()
{
    if (coreLoaded && coreApi.cheatReset) {
        CurrentCoreHostScope scope(this);
        coreApi.cheatReset();
    }
    // Cleared even if the core could not be called. From here an empty list counts as already
    // applied, and a non-empty one is sent.
    m_appliedCheatCodes.clear();
}

void CoreHost::loadGameCheats()
{
    // Must come before applyCheats(): with the old record kept, a new game with the same codes
    // would look already served.
    resetCoreCheats();
    const QString name = gameName.isEmpty() ? sanitizedGameFileName(displayFileName) : gameName;
    const QString path = QDir(folderPath(kCheatsFolder)).filePath(name + kCheatFileSuffix);
    QString error;
    if (!cheatStore.load(path, int(cheatSystem()), error) && notificationHandler)
        notificationHandler(error);

    // An unsupported core is reported just when the list has an enabled entry that would have had
    // an effect.
    if (supportsCheats())
        applyCheats();
    else if (notificationHandler && hasEnabledEntry(cheatStore.cheats()))
        notificationHandler(checkCheatsAvailable());
}

bool CoreHost::setCheats(const CheatList& cheats, QString& error, bool* changed)
{
    error.clear();
    setChanged(changed, false);
    if (!supportsCheats()) {
        error = checkCheatsAvailable();
        return false;
    }
    // Saving comes first, so a failed save leaves the session list and the core's codes as they
    // were.
    if (!cheatStore.save(cheats, error))
        return false;

    const QList<QByteArray> before = m_appliedCheatCodes;
    overrideCheats.clear();
    overrideCheatsActive = false;
    applyCheats();
    setChanged(changed, m_appliedCheatCodes != before);
    return true;
}

bool CoreHost::setSessionCheats(const CheatList& cheats, QString& error, bool* changed)
{
    error.clear();
    setChanged(changed, false);
    if (!supportsCheats()) {
        error = checkCheatsAvailable();
        return false;
    }
    // The normalized copy goes into overrideCheats; this path does not save to cheatStore.
    CheatList normalized;
    if (!validateCheatList(cheats, int(cheatSystem()), normalized, error))
        return false;

    const QList<QByteArray> before = m_appliedCheatCodes;
    overrideCheats = normalized;
    overrideCheatsActive = true;
    applyCheats();
    setChanged(changed, m_appliedCheatCodes != before);
    return true;
}

void CoreHost::clearSessionCheats()
{
    overrideCheats.clear();
    overrideCheatsActive = false;
    applyCheats();
}
