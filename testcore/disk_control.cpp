/*
 * Keeps the disc list, current index and tray that the host drives through libretro's disk control
 * table. The table holds plain functions without a context argument, so each one finds the object
 * through standInCore. Calls that change something first ask whether a test control refuses them,
 * then change the state, then log the result, and the tray handlers run last.
 */
#include "testcore/disk_control.h"

#include "testcore/standin_core.h"

namespace vcstandin {

namespace {

DiskControl& disks()
{
    return standInCore().diskControl();
}

bool diskSetEjectState(bool ejected)
{
    return disks().setEjectState(ejected);
}

bool diskGetEjectState()
{
    return disks().getEjectState();
}

unsigned diskGetImageIndex()
{
    return disks().getImageIndex();
}

bool diskSetImageIndex(unsigned index)
{
    return disks().setImageIndex(index);
}

unsigned diskGetNumImages()
{
    return disks().getNumImages();
}

bool diskReplaceImageIndex(unsigned index, const retro_game_info* info)
{
    return disks().replaceImageIndex(index, info);
}

bool diskAddImageIndex()
{
    return disks().addImageIndex();
}

} // namespace

const retro_disk_control_callback& DiskControl::callbacks()
{
    // Filled by position, so the order must follow the fields of retro_disk_control_callback.
    static const retro_disk_control_callback kCallbacks {
        diskSetEjectState,   diskGetEjectState,        diskGetImageIndex, diskSetImageIndex,
        diskGetNumImages,    diskReplaceImageIndex,    diskAddImageIndex,
    };
    return kCallbacks;
}

void DiskControl::startDisc(const std::string& path)
{
    m_images = {path};
    m_index = 0;
    m_ejected = false;
}

void DiskControl::clear()
{
    m_images.clear();
    m_index = 0;
    m_ejected = false;
}

bool DiskControl::setEjectState(bool ejected)
{
    // Asked once per call, because a matching refusal consumes the control.
    const bool done = !refused(ejected ? "open" : "close");
    if (done)
        m_ejected = ejected;
    m_log.write("disk_set_eject_state %d -> %d", ejected ? 1 : 0, done ? 1 : 0);
    // Runs after the state and the log line, so a handler that asks sees the tray already open.
    if (done && ejected && onTrayOpened)
        onTrayOpened();
    if (done && !ejected && onTrayClosed)
        onTrayClosed();
    return done;
}

bool DiskControl::getEjectState()
{
    m_log.write("disk_get_eject_state -> %d", m_ejected ? 1 : 0);
    return m_ejected;
}

unsigned DiskControl::getImageIndex()
{
    m_log.write("disk_get_image_index -> %u", m_index);
    return m_index;
}

bool DiskControl::setImageIndex(unsigned index)
{
    // The range is tested first, so an index past the end fails without consuming a refusal.
    const bool done = index < m_images.size() && !refused("set_index");
    if (done)
        m_index = index;
    m_log.write("disk_set_image_index %u -> %d", index, done ? 1 : 0);
    return done;
}

unsigned DiskControl::getNumImages()
{
    // Only the reported count drops to 0; the list stays, and setImageIndex still accepts its
    // indices.
    const unsigned count = m_controls.active(ControlKey::DiskImagesZero) ? 0u : unsigned(m_images.size());
    m_log.write("disk_get_num_images -> %u", count);
    return count;
}

bool DiskControl::replaceImageIndex(unsigned index, const retro_game_info* info)
{
    // Null info or a null path empties the slot but keeps it, so later indices do not shift.
    const std::string path = info && info->path ? info->path : "";
    const bool done = index < m_images.size() && !refused("replace");
    if (done)
        m_images[index] = path;
    m_log.write("disk_replace_image_index %u %s -> %d", index, path.c_str(), done ? 1 : 0);
    return done;
}

bool DiskControl::addImageIndex()
{
    const bool done = !refused("add");
    // Appends an empty slot; replaceImageIndex gives it a path afterwards.
    if (done)
        m_images.emplace_back();
    m_log.write("disk_add_image_index -> %d", done ? 1 : 0);
    return done;
}

} // namespace vcstandin
