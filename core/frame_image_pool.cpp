#include "core/frame_image_pool.h"

#include "core/frame_image.h"

namespace {

// True when the pool's reference is the only one. Taking and dropping a
// reference is an ordered read-modify-write of the count that the last
// reader's release wrote, so that the reader's use of the pixels happens
// before this thread writes them (the check itself reads without order).
bool heldByPoolAlone(const QImage& image)
{
    if (!image.isDetached())
        return false;
    const QImage ordered = image;
    return true;
}

} // namespace

// Text keys cannot be taken off an image, so an image with keys serves only
// frames that have them.
bool FrameImagePool::reusable(const Slot& slot, QSize size, QImage::Format format, QSize nativeSize)
{
    return slot.image.size() == size && slot.image.format() == format
        && (nativeSize.isValid() || !slot.nativeSize.isValid()) && heldByPoolAlone(slot.image);
}

QImage* FrameImagePool::writable(QSize size, QImage::Format format, QSize nativeSize)
{
    Slot* found = nullptr;
    for (Slot& slot : m_slots) {
        if (reusable(slot, size, format, nativeSize)) {
            found = &slot;
            break;
        }
    }
    if (!found) {
        found = &freeOrOldestSlot();
        found->image = QImage(size, format);
        found->nativeSize = QSize();
        if (found->image.isNull())
            return nullptr;
    }
    if (nativeSize.isValid() && nativeSize != found->nativeSize) {
        setImageNativeSize(found->image, nativeSize);
        found->nativeSize = nativeSize;
    }
    return &found->image;
}

// A slot nobody else holds, else the one after the last replaced: its image
// stays with its readers.
FrameImagePool::Slot& FrameImagePool::freeOrOldestSlot()
{
    for (Slot& slot : m_slots) {
        if (slot.image.isNull() || heldByPoolAlone(slot.image))
            return slot;
    }
    Slot& oldest = m_slots[size_t(m_next)];
    m_next = (m_next + 1) % kSlots;
    return oldest;
}

void FrameImagePool::clear()
{
    for (Slot& slot : m_slots)
        slot = Slot {};
    m_next = 0;
}
