/*
 * Brings a core host to the fixed starting state of a rollback session, stopping at the first load
 * step that fails.
 */
#include "bench/support/rollback_console.h"

#include "core/core_host.h"

bool prepareRollbackConsole(CoreHost& host, const std::vector<uint8_t>& rom, QString& error)
{
    const retro_game_info game {"toy.md", rom.data(), rom.size(), nullptr};
    if (!host.load(&error) || !host.loadCoreGame(game)) {
        // A refused game may leave no message, so callers still get a reason to show.
        if (error.isEmpty())
            error = QStringLiteral("the toy game did not load");
        return false;
    }
    host.coreFileDigest = QByteArray(32, '\1');
    host.contentDigest = QByteArray(32, '\2');
    host.recordingContractDigest = QByteArray(32, '\3');
    host.setPortConnected(1, true);
    host.setPortSixButton(0, true);
    host.setPortSixButton(1, true);
    host.runFrame(true, false);
    return true;
}
