/*
 * Fills, clears, compares and prints one frame's input record. Both init forms zero the whole
 * array before copying, so null data gives an all-zero input and no bytes survive from an earlier
 * use.
 */
#include "lib/rbk/game_input.h"

#include "lib/rbk/rbk_exception.h"

#include <cstdio>
#include <cstring>

namespace rbk {

void GameInput::init(int frameNumber, const void* data, int inputSize)
{
    RBK_ASSERT(inputSize);
    RBK_ASSERT(inputSize <= kMaxTotalBytes);
    RBK_ASSERT(inputSize > 0);
    frame = frameNumber;
    size = inputSize;
    std::memset(bits, 0, sizeof bits);
    if (data)
        std::memcpy(bits, data, size_t(inputSize));
}

void GameInput::init(int frameNumber, const void* data, int inputSize, int player)
{
    RBK_ASSERT(inputSize);
    RBK_ASSERT(inputSize <= kMaxPlayerBytes);
    RBK_ASSERT(inputSize > 0 && player >= 0 && (player + 1) * inputSize <= kMaxTotalBytes);
    frame = frameNumber;
    // This is one player's length, not the end of the bytes written: player 2 with 4 bytes fills
    // bytes 8 to 11 and size is 4.
    size = inputSize;
    std::memset(bits, 0, sizeof bits);
    if (data)
        std::memcpy(bits + player * inputSize, data, size_t(inputSize));
}

void GameInput::erase()
{
    // The frame and size stay, so InputQueue can erase its prediction and still hand out an input
    // of the right size.
    std::memset(bits, 0, sizeof bits);
}

bool GameInput::equal(const GameInput& other, bool bitsOnly) const
{
    RBK_ASSERT(size && other.size);
    // InputQueue compares with bitsOnly because an arriving input still has the frame number from
    // before the delay.
    return (bitsOnly || frame == other.frame) && size == other.size
        && std::memcmp(bits, other.bits, size_t(size)) == 0;
}

std::string GameInput::describe(bool showFrame) const
{
    char head[64];
    if (showFrame)
        std::snprintf(head, sizeof head, "(frame:%d size:%d ", frame, size);
    else
        std::snprintf(head, sizeof head, "(size:%d ", size);
    std::string text = head;
    for (int i = 0; i < size * 8; ++i) {
        if (value(i)) {
            char bit[16];
            std::snprintf(bit, sizeof bit, "%2d ", i);
            text += bit;
        }
    }
    return text + ")";
}

} // namespace rbk
