#pragma once

#include <QImage>
#include <QSize>

#include <array>

// The images the core's frames are drawn into, reused once nobody else
// holds them, so that a steady stream of frames allocates nothing. An image
// a reader still holds (the published frame, the one on screen) is never
// written: only one the pool alone holds is handed out again. Emulation
// thread only; readers on other threads only copy and drop their images.
class FrameImagePool {
public:
    static constexpr int kSlots = 4;

    // An image of the size and format that only the pool holds, ready for
    // its pixels to be written; copy it to hand it out. With a valid
    // nativeSize the native-size text keys carry it, otherwise the image has
    // no text. Null when the memory was not available.
    QImage* writable(QSize size, QImage::Format format, QSize nativeSize = QSize());

    // Lets go of every image (readers keep theirs).
    void clear();

private:
    struct Slot {
        QImage image;
        // The size under the text keys; invalid when the image has none.
        QSize nativeSize;
    };

    static bool reusable(const Slot& slot, QSize size, QImage::Format format, QSize nativeSize);
    Slot& freeOrOldestSlot();

    std::array<Slot, kSlots> m_slots;
    int m_next = 0;
};
