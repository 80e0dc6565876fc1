#include "core/frame_image_pool.h"

#include "core/frame_image.h"

#include <atomic>

namespace {

// True when the pool's reference is the only one. The acquire fence orders
// this thread's writes after a reader's last use of the pixels, which ended
// with the release of its reference.
bool heldByPoolAlone(const QImage& image)
{
    if (!image.isDetached())
        return false;
    std::atomic_thread_fence(std::memory_order_acquire);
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
