/*
 * Keeps saved states in a fixed array of slots and finds them again by the address of their bytes.
 * A slot is free exactly when its state is empty, so the lookups skip such slots before they
 * compare anything else. One counter, m_bytes, covers states and preview images: store and
 * keepImages raise it after their budget check, release and dropPreview lower it.
 */
#include "netplay/rollback/rollback_state_pool.h"

#include <stdexcept>

StatePoolSlot& RollbackStatePool::store(QByteArray state, int frame)
{
    if (state.isEmpty() || m_bytes + state.size() > kBudget)
        throw std::runtime_error("RBK rollback state exceeds memory budget");
    for (StatePoolSlot& slot : m_slots) {
        if (!slot.state.isEmpty())
            continue;
        slot.state = std::move(state);
        // A QByteArray can share its bytes with copies; detaching gives the slot a buffer of its
        // own, so its address can serve as the key.
        slot.state.detach();
        slot.frame = frame;
        m_bytes += slot.state.size();
        return slot;
    }
    throw std::runtime_error("RBK state pool exhausted");
}

void RollbackStatePool::keepImages(StatePoolSlot& slot, const QImage& image, const QImage& linkImage)
{
    // A null image counts zero bytes, so a preview without pictures costs nothing and still sets
    // hasPreview.
    const qint64 added = image.sizeInBytes() + linkImage.sizeInBytes();
    if (m_bytes + added > kBudget)
        throw std::runtime_error("RBK rewind preview exceeds memory budget");
    slot.image = image;
    slot.linkImage = linkImage;
    slot.hasPreview = true;
    m_bytes += added;
}

StatePoolSlot* RollbackStatePool::firstHolding(const void* buffer)
{
    for (StatePoolSlot& slot : m_slots) {
        if (!slot.state.isEmpty() && slot.state.constData() == buffer)
            return &slot;
    }
    return nullptr;
}

const StatePoolSlot* RollbackStatePool::lastHolding(const void* buffer) const
{
    const StatePoolSlot* found = nullptr;
    for (const StatePoolSlot& slot : m_slots) {
        if (!slot.state.isEmpty() && slot.state.constData() == buffer)
            found = &slot;
    }
    return found;
}

const StatePoolSlot* RollbackStatePool::withFrame(int frame) const
{
    for (const StatePoolSlot& slot : m_slots) {
        if (!slot.state.isEmpty() && slot.frame == frame)
            return &slot;
    }
    return nullptr;
}

void RollbackStatePool::release(const void* buffer)
{
    StatePoolSlot* slot = firstHolding(buffer);
    if (!slot)
        return;
    // The size is taken off while the state still holds its bytes; after the clearing it would
    // read 0.
    m_bytes -= slot->state.size();
    slot->state = QByteArray();
    dropPreview(*slot);
}

void RollbackStatePool::clearPreviews()
{
    for (StatePoolSlot& slot : m_slots)
        dropPreview(slot);
}

const StatePoolSlot* RollbackStatePool::earliestPreviewIn(int after, int upTo) const
{
    const StatePoolSlot* earliest = nullptr;
    for (const StatePoolSlot& slot : m_slots) {
        // With after 10 and upTo 14, previews at frames 10, 12 and 14 give 12: 10 is excluded and
        // 14 is later.
        if (slot.state.isEmpty() || !slot.hasPreview || slot.frame <= after || slot.frame > upTo)
            continue;
        if (!earliest || slot.frame < earliest->frame)
            earliest = &slot;
    }
    return earliest;
}

qint64 RollbackStatePool::imageBytes(const StatePoolSlot& slot)
{
    return slot.image.sizeInBytes() + slot.linkImage.sizeInBytes();
}

void RollbackStatePool::dropPreview(StatePoolSlot& slot)
{
    m_bytes -= imageBytes(slot);
    slot.image = QImage();
    slot.linkImage = QImage();
    slot.hasPreview = false;
    slot.imagesInherited = false;
    slot.tallVideo = false;
}
