#pragma once

#include <QtGlobal>

#include <array>

class CoreHost;

// The state of a linked pair, "VCLINK01" (Mega Drive) or "VCGGLK01" (Game
// Gear): both consoles' core states, link audio and battery memories, the
// two link latches and, for a Game Gear pair, both Game Gear link states.
// Used by the state operations of the primary while its peer is linked.
class LinkPairState {
public:
    static constexpr qint64 kHeaderSize = 48;

    // The blob's size; 0 when no pair is linked or it would exceed 64 MiB.
    static qint64 size(CoreHost& primary);
    // Writes the blob of exactly size bytes into destination; false when a
    // console or the size refuses.
    static bool write(CoreHost& primary, char* destination, qint64 size);
    // Refuses a blob that does not fit the pair before changing anything;
    // with rollBack a restore that fails half-way goes back to the pair as
    // it was (or, when even that fails, unloads the game).
    static bool restore(CoreHost& primary, const char* data, qint64 size, bool rollBack);

private:
    struct Layout;
    static bool layoutOf(CoreHost& primary, Layout* layout);
    static bool fits(const Layout& layout, const char* data, qint64 size);
    static bool load(CoreHost& primary, const Layout& layout, const char* data);
};
