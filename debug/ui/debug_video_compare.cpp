// Whether a new snapshot would draw exactly what the video page shows, so
// that only the heading needs to change.
#include "debug/ui/debug_video_view.h"

#include "debug/ui/vdp_name_table.h"
#include "debug/ui/vdp_raster.h"
#include "debug/ui/vdp_view.h"

#include <QComboBox>

#include <cstring>

namespace {

bool sameEntry(const DebugInspectionSnapshot& older, const DebugInspectionSnapshot& newer, const char* group,
               const char* parameter)
{
    return entryValue(older, group, parameter, 0) == entryValue(newer, group, parameter, 0);
}

bool sameRegisters(const VdpView& older, const VdpView& newer, std::initializer_list<int> registers)
{
    for (int r : registers) {
        if (older.registers[r] != newer.registers[r])
            return false;
    }
    return true;
}

bool sameSpan(const RasterSpan& older, const RasterSpan& newer)
{
    // Empty spans are equal by size alone; memcmp must not receive a null pointer, even for zero
    // bytes.
    return older.size == newer.size && (older.size == 0 || std::memcmp(older.data, newer.data, older.size) == 0);
}

} // namespace

// A false result is the cautious answer and means a redraw. The general conditions come first,
// then the view in use decides which memory and registers matter, so a change that affects another
// view does not force a redraw here.
bool DebugVideoInspector::drawsSame(const DebugInspectionSnapshot& older, const DebugInspectionSnapshot& newer) const
{
    // Both data checks must precede the comparisons, which read through the info pointers.
    if (!hasInspectionData(older) || !hasInspectionData(newer) || older.generation != newer.generation
        || older.consoleIndex != newer.consoleIndex
        || older.info->hardwareFlags() != newer.info->hardwareFlags()
        || older.info->videoKind() != newer.info->videoKind())
        return false;
    const VdpView before = VdpView::fromSnapshot(older);
    const VdpView after = VdpView::fromSnapshot(newer);
    if (before.firecore6bpp() != after.firecore6bpp())
        return false;
    // The video kinds were found equal above, so testing the older one is enough to choose the
    // mode comparison.
    if (before.videoKind == VdpKind::Mode5 && before.interlace2() != after.interlace2())
        return false;
    if (before.videoKind == VdpKind::Tms && before.tmsMode() != after.tmsMode())
        return false;
    switch (view) {
    case Framebuffer:
        return sameFramebuffer(before, after);
    case Palette:
        return samePalette(before, after);
    case Tiles:
    case Map:
        return samePatterns(before, after);
    case Sprites:
        // sameSprites does not look at VRAM or CRAM itself and relies on samePatterns for them.
        return samePatterns(before, after) && sameSprites(before, after);
    }
    // A view value without a case above counts as changed.
    return false;
}

bool DebugVideoInspector::sameFramebuffer(const VdpView& before, const VdpView& after) const
{
    const DebugInspectionSnapshot& older = *before.snapshot;
    const DebugInspectionSnapshot& newer = *after.snapshot;
    // With this hardware flag the picture depends on the active size and the raster bytes, and the
    // 32X entries below are not consulted.
    if (before.hardwareFlags & VdpHardware::HasFirecore)
        return older.info->activeWidth() == newer.info->activeWidth()
            && older.info->activeHeight() == newer.info->activeHeight()
            && sameSpan(firecoreRaster(before), firecoreRaster(after));
    for (const char* parameter : {"Mode", "Height", "Displayed framebuffer", "Pixel shift"}) {
        if (!sameEntry(older, newer, "32X VDP", parameter))
            return false;
    }
    // Index 0 and the empty combo's -1 both select the first buffer; framebufferDetails chooses in
    // the same way.
    const quint32 buffer = sourceCombo->currentIndex() > 0 ? VdpDomain::Frame32x1 : VdpDomain::Frame32x0;
    if (!domainUnchanged(older, newer, buffer))
        return false;
    const qint32 mode = entryValue(newer, "32X VDP", "Mode", 0);
    // The palette counts in modes 1 and 3 only: in mode 2 an unchanged buffer is enough. Reading
    // the mode from the newer snapshot suffices because the loop above found it equal in both.
    return (mode != 1 && mode != 3) || domainUnchanged(older, newer, VdpDomain::Palette32x);
}

bool DebugVideoInspector::samePalette(const VdpView& before, const VdpView& after) const
{
    if (sourceCombo->currentIndex() == 1)
        return domainUnchanged(*before.snapshot, *after.snapshot, VdpDomain::Palette32x);
    // The TMS kind is drawn without CRAM, so a difference there is ignored.
    return before.videoKind == VdpKind::Tms || before.cram == after.cram;
}

bool DebugVideoInspector::samePatterns(const VdpView& before, const VdpView& after) const
{
    // Compares the whole of VRAM, so a changed byte outside the visible tiles also causes a
    // redraw. That costs time but cannot leave an old picture standing.
    if (before.vram != after.vram || (before.videoKind != VdpKind::Tms && before.cram != after.cram))
        return false;
    // For TMS, registers 3, 4 and 7 also affect the tile and map pictures; the sprite view has its
    // own register list in sameSprites.
    if (before.videoKind == VdpKind::Tms && view != Sprites && !sameRegisters(before, after, {3, 4, 7}))
        return false;
    // The map also depends on where the chosen plane lies and how it is laid out, which can change
    // while VRAM stays the same.
    if (view == Map && !(planeGeometry(before, sourceIndex()) == planeGeometry(after, sourceIndex())))
        return false;
    return true;
}

bool DebugVideoInspector::sameSprites(const VdpView& before, const VdpView& after) const
{
    const DebugInspectionSnapshot& older = *before.snapshot;
    const DebugInspectionSnapshot& newer = *after.snapshot;
    if (before.videoKind == VdpKind::Mode5) {
        // Only the bits that matter are compared: register 12 going from 0x81 to 0x89 keeps bit 0
        // and counts as equal. Register 24 is looked at only in the 6bpp case, and there only bit
        // 3.
        return sameRegisters(before, after, {5}) && (before.registers[12] & 1) == (after.registers[12] & 1)
            && (!before.firecore6bpp() || (before.registers[24] & 8) == (after.registers[24] & 8))
            && vdpEntryValue(older, "Sprite table", 0) == vdpEntryValue(newer, "Sprite table", 0);
    }
    // The other video kinds compare these four registers whole, plus the line count and the sprite
    // table mask.
    return sameRegisters(before, after, {0, 1, 5, 6})
        && before.activeLines() == after.activeLines()
        && vdpEntryValue(older, "Sprite table mask", 0) == vdpEntryValue(newer, "Sprite table mask", 0);
}
