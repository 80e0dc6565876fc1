/*
 * Measures, writes and restores one blob that holds both consoles of a linked pair. Each public
 * operation first derives a layout from the live pair, and that layout, not the blob, then
 * supplies the lengths and offsets used. The blob is a 48-byte header, eight sections and, where
 * the Game Gear size is not zero, two Game Gear link states. A restore checks the blob against the
 * layout, backs the pair up through write if asked, and only then lets load change the consoles.
 * Per-console core calls run while that console is the current host.
 */
#include "core/link_pair_state.h"

#include "core/core_host.h"
#include "core/link_cable.h"
#include "core/state_blob_format.h"

#include <cstring>

namespace {

const char kMegaDriveMagic[] = "VCLINK01";
const char kGameGearMagic[] = "VCGGLK01";
// The sizes fill header bytes 8 to 39 (8 + 4 * 8 = 40), so the latches sit at 40 and 44 and the
// data starts at 48. Another count would shift all of these.
constexpr int kSectionCount = 8;
constexpr quint32 kLatchBits = 0x0703;
constexpr quint32 kLatchModeShift = 8;

// A latch may set bits 0, 1 and 8-10, the last three holding mode 0, 4 or 6.
bool validLatch(quint32 latch)
{
    // For example 0x0402 passes with mode 4, 0x0100 passes the mask but fails as mode 1, and
    // 0x0004 fails here because bit 2 is not allowed.
    if (latch & ~kLatchBits)
        return false;
    const quint32 mode = (latch >> kLatchModeShift) & 7;
    return mode == 0 || mode == 4 || mode == 6;
}

} // namespace

// The pair as it stands: its consoles, the eight section sizes in blob
// order and the Game Gear link-state size.
struct LinkPairState::Layout {
    // Index 0 is the primary and index 1 the peer; the section numbers and the header latches rely
    // on this order.
    std::array<CoreHost*, 2> consoles {};
    std::array<quint64, kSectionCount> sections {};
    quint64 gameGearSize = 0;
    qint64 total = 0;
};

// Asks the cores anew on each call, so the sizes describe the pair as it is now. The layout may be
// half filled when this returns false.
bool LinkPairState::layoutOf(CoreHost& primary, Layout* layout)
{
    if (!primary.gameLoaded || !primary.peer || !primary.linkContext)
        return false;
    CoreHost& peer = *primary.peer;
    layout->consoles = {&primary, &peer};
    layout->gameGearSize = primary.linkContext->gameGearStateSize();
    for (int index = 0; index < 2; ++index) {
        CoreHost& console = *layout->consoles[size_t(index)];
        CurrentCoreHostScope scope(&console);
        // For the peer (index 1) these four lines fill sections 1, 3, 6 and 7; for the primary 0,
        // 2, 4 and 5.
        layout->sections[size_t(index)] = console.coreApi.serializeSize();
        layout->sections[size_t(2 + index)] = console.coreApi.linkAudioSize();
        layout->sections[size_t(4 + 2 * index)] = console.saveRamSize;
        layout->sections[size_t(5 + 2 * index)] = console.rtcSize;
    }
    quint64 total = quint64(kHeaderSize) + 2 * layout->gameGearSize;
    for (quint64 section : layout->sections) {
        // Bounding a section before adding it keeps a huge size reported by a core from wrapping
        // the sum past the check of the total.
        if (section > quint64(kCoreStateLimit))
            return false;
        total += section;
    }
    if (total > quint64(kCoreStateLimit))
        return false;
    layout->total = qint64(total);
    return true;
}

qint64 LinkPairState::size(CoreHost& primary)
{
    Layout layout;
    return layoutOf(primary, &layout) ? layout.total : 0;
}

// A false after the size check can leave the destination partly filled, so its content is usable
// only on true.
bool LinkPairState::write(CoreHost& primary, char* destination, qint64 size)
{
    Layout layout;
    if (!layoutOf(primary, &layout) || layout.total != size)
        return false;
    // Bytes that a core leaves untouched in its section become zero instead of leftovers; the
    // backup buffer in restore arrives uninitialised.
    std::memset(destination, 0, size_t(size));
    std::memcpy(destination, layout.gameGearSize ? kGameGearMagic : kMegaDriveMagic, size_t(kBlobMagicSize));
    for (int section = 0; section < kSectionCount; ++section)
        putBigEndian32(destination + 8 + 4 * section, quint32(layout.sections[size_t(section)]));

    char* at = destination + kHeaderSize;
    for (int index = 0; index < 2; ++index) {
        CoreHost& console = *layout.consoles[size_t(index)];
        CurrentCoreHostScope scope(&console);
        putBigEndian32(destination + 40 + 4 * index, console.coreApi.linkLatch());
    }
    // Sections 0-1 core states, 2-3 link audio, 4-7 battery memories.
    for (int section = 0; section < kSectionCount; ++section) {
        const quint64 length = layout.sections[size_t(section)];
        // Section 3 maps to 3 % 2 = 1, the peer. Section 6 maps to (6 - 4) / 2 = 1, again the
        // peer, and its memory id is 6 % 2 = 0, the save RAM.
        CoreHost& console = *layout.consoles[size_t(section < 4 ? section % 2 : (section - 4) / 2)];
        CurrentCoreHostScope scope(&console);
        bool ok = true;
        if (section < 2) {
            ok = console.coreApi.serialize(at, size_t(length));
        } else if (section < 4) {
            ok = console.coreApi.linkAudioSave(at, size_t(length));
        } else if (length) {
            // An absent memory has length 0 and was skipped, so a null pointer fails the write
            // only where the console claims a size.
            const void* memory = console.coreApi.getMemoryData(unsigned(section % 2));
            ok = memory != nullptr;
            if (ok)
                std::memcpy(at, memory, size_t(length));
        }
        if (!ok)
            return false;
        at += length;
    }
    for (CoreHost* console : layout.consoles) {
        if (!layout.gameGearSize)
            break;
        CurrentCoreHostScope scope(console);
        if (!console->coreApi.ggLinkStateSave(at, size_t(layout.gameGearSize)))
            return false;
        at += layout.gameGearSize;
    }
    return true;
}

// Needs a non-null blob. The size test comes first because the reads below need the whole header.
bool LinkPairState::fits(const Layout& layout, const char* data, qint64 size)
{
    if (size != layout.total || size < kHeaderSize)
        return false;
    // The pair's own kind picks the expected magic, so a Mega Drive blob is refused by a Game Gear
    // pair even if the sizes agree.
    if (!hasMagic(data, layout.gameGearSize ? kGameGearMagic : kMegaDriveMagic))
        return false;
    quint64 running = quint64(kHeaderSize);
    for (int section = 0; section < kSectionCount; ++section) {
        const quint64 length = bigEndian32(data + 8 + 4 * section);
        if (length != layout.sections[size_t(section)])
            return false;
        running += length;
        if (running > quint64(size))
            return false;
    }
    if (running + 2 * layout.gameGearSize != quint64(size))
        return false;
    return validLatch(bigEndian32(data + 40)) && validLatch(bigEndian32(data + 44));
}

bool LinkPairState::restore(CoreHost& primary, const char* data, qint64 size, bool rollBack)
{
    // Advances before the checks, hence also for a refused blob.
    ++primary.machineEpoch;
    Layout layout;
    if (!data || !layoutOf(primary, &layout) || !fits(layout, data, size))
        return false;
    QByteArray backup;
    if (rollBack) {
        backup = QByteArray(qsizetype(size), Qt::Uninitialized);
        // The blob's size equals the layout's total by now, so it is also the backup's size. If
        // the backup fails, the restore ends before load has touched a console.
        if (!write(primary, backup.data(), size))
            return false;
    }
    if (load(primary, layout, data))
        return true;
    // Without rollBack a failed load leaves the pair as far as it got; the caller has to deal with
    // that.
    if (rollBack && load(primary, layout, backup.constData()))
        return false;
    if (rollBack)
        primary.unloadGame();
    return false;
}

// The restore proper, for a blob that fits; false at the first refusal.
bool LinkPairState::load(CoreHost& primary, const Layout& layout, const char* data)
{
    // No bounds checks here: fits has already matched the blob's lengths to this layout.
    const char* sections[kSectionCount];
    const char* at = data + kHeaderSize;
    for (int section = 0; section < kSectionCount; ++section) {
        sections[section] = at;
        at += layout.sections[size_t(section)];
    }
    const char* gameGearStates = at;

    for (int index = 0; index < 2; ++index) {
        CoreHost& console = *layout.consoles[size_t(index)];
        CurrentCoreHostScope scope(&console);
        console.spriteHintFrame = QImage();
        if (!console.coreApi.unserialize(sections[index], size_t(layout.sections[size_t(index)])))
            return false;
        if (!console.coreApi.linkAudioLoad(sections[2 + index], size_t(layout.sections[size_t(2 + index)])))
            return false;
        for (unsigned id = 0; id < 2; ++id) {
            const quint64 length = layout.sections[size_t(4 + 2 * index + int(id))];
            if (!length)
                continue;
            // Copied after unserialize, so the blob's battery bytes win over whatever the core
            // state put there.
            void* memory = console.coreApi.getMemoryData(id);
            if (!memory)
                return false;
            std::memcpy(memory, sections[4 + 2 * index + int(id)], size_t(length));
        }
        console.applyControllers(false);
        console.audioBuffer.resize(0);
    }
    // Both consoles hold their restored state before the ports are joined, and the link state
    // follows. False leaves out the lone Game Gear frame, which would move the primary past the
    // restored moment.
    primary.linkContext->connectPorts(false);
    for (int index = 0; index < 2; ++index) {
        CoreHost& console = *layout.consoles[size_t(index)];
        CurrentCoreHostScope scope(&console);
        if (layout.gameGearSize) {
            if (!console.coreApi.ggLinkStateLoad(gameGearStates + qint64(index) * qint64(layout.gameGearSize),
                                                 size_t(layout.gameGearSize)))
                return false;
        } else {
            // Applied to a Mega Drive pair only; a Game Gear pair carries latches in its header
            // too, but restores its link from the states above.
            console.coreApi.linkRestoreLatch(bigEndian32(data + 40 + 4 * index));
        }
    }
    return true;
}
