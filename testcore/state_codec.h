#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vcstandin {

class Machine;

// The serialized state: the machine's blocks in a fixed order, little-endian,
// every byte defined, then zero padding. Reading validates the whole buffer
// before anything changes; neither direction allocates.
class StateCodec {
public:
    static constexpr uint32_t kVersion = 1;

    // Collects the machine's blocks; again after a block moved.
    void attach(Machine& machine);
    void detach();
    bool attached() const { return m_machine != nullptr; }

    // Bytes of the blocks, without padding.
    size_t blockSize() const { return m_blockSize; }

    bool write(uint8_t* out, size_t size) const;
    // Size, magic, version, family and content hash must all match.
    bool validate(const uint8_t* in, size_t size) const;
    void read(const uint8_t* in);

private:
    struct Block {
        uint8_t* data;
        size_t size;
    };

    Machine* m_machine = nullptr;
    std::vector<Block> m_blocks;
    size_t m_blockSize = 0;
};

} // namespace vcstandin
