#pragma once

#include "core/controller_types.h"
#include "netplay/rollback/frame_input.h"

#include <QByteArray>
#include <QImage>

#include <array>

// One state the rollback library saved, with the rewind preview the host
// keeps beside it. The state's data pointer is the buffer the library holds
// and names the slot again when it loads or frees it.
struct StatePoolSlot {
    QByteArray state; // empty: the slot is free
    int frame = 0;
    QImage image;
    QImage linkImage;
    double aspect = 0;
    double linkAspect = 0;
    PortInputSnapshot ports {};
    FrameInput input;
    bool hasPreview = false;
    bool imagesInherited = false; // no images: the previous frame's preview stands
    bool tallVideo = false;
};

// The library's saved states in ten fixed slots, states and preview images
// sharing one 64 MiB budget. Failures throw std::runtime_error with the text
// the session keeps; a refused state or preview leaves the pool as it was.
class RollbackStatePool {
public:
    static constexpr int kSlotCount = 10;
    static constexpr qint64 kBudget = 67108864;

    // Takes the first free slot; "RBK rollback state exceeds memory budget"
    // for an empty state or one over the budget, "RBK state pool exhausted"
    // when all ten are held.
    // The slot owns its bytes alone, so that their address names it.
    StatePoolSlot& store(QByteArray state, int frame);
    // Keeps the images as the slot's preview; "RBK rewind preview exceeds
    // memory budget" when they do not fit.
    void keepImages(StatePoolSlot& slot, const QImage& image, const QImage& linkImage);
    // The slot whose state holds buffer: the first for a free, the last for a
    // load; null when none does.
    StatePoolSlot* firstHolding(const void* buffer);
    const StatePoolSlot* lastHolding(const void* buffer) const;
    const StatePoolSlot* withFrame(int frame) const;
    // Frees the slot holding buffer; nothing when none does.
    void release(const void* buffer);
    // Drops every preview; the states stay.
    void clearPreviews();
    // The held state with a preview and the smallest frame in (after, upTo];
    // null when there is none.
    const StatePoolSlot* earliestPreviewIn(int after, int upTo) const;

    qint64 bytes() const { return m_bytes; }
    const std::array<StatePoolSlot, kSlotCount>& entries() const { return m_slots; }

private:
    static qint64 imageBytes(const StatePoolSlot& slot);
    void dropPreview(StatePoolSlot& slot);

    std::array<StatePoolSlot, kSlotCount> m_slots;
    qint64 m_bytes = 0;
};
