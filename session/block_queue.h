#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

// A double-ended queue kept in blocks of kBlock elements, as std::deque is,
// that keeps one emptied block for the next one it needs: a queue taking at
// one end what it lets go of at the other allocates nothing, and a growing
// one a block per kBlock elements. Elements let go of are reset to T {} at
// once, so that what they held is freed. clear() lets go of every block.
template <typename T, std::size_t kBlock = 64>
class BlockQueue {
public:
    bool empty() const { return m_size == 0; }
    std::size_t size() const { return m_size; }

    T& operator[](std::size_t index) { return slot(index); }
    const T& operator[](std::size_t index) const { return slot(index); }
    T& front() { return slot(0); }
    const T& front() const { return slot(0); }
    T& back() { return slot(m_size - 1); }
    const T& back() const { return slot(m_size - 1); }

    void push_back(T&& value)
    {
        if (m_head + m_size == m_blocks.size() * kBlock)
            m_blocks.push_back(m_spare ? std::move(m_spare) : std::make_unique<T[]>(kBlock));
        ++m_size;
        back() = std::move(value);
    }

    void pop_front()
    {
        front() = T {};
        --m_size;
        if (++m_head == kBlock || m_size == 0) {
            if (m_head == kBlock) {
                m_spare = std::move(m_blocks.front());
                m_blocks.erase(m_blocks.begin());
            }
            m_head = m_size == 0 ? 0 : m_head % kBlock;
        }
    }

    void pop_back()
    {
        back() = T {};
        --m_size;
        // A last block left empty becomes the spare.
        const std::size_t used = (m_head + m_size + kBlock - 1) / kBlock;
        if (m_blocks.size() > used && m_blocks.size() > 1) {
            m_spare = std::move(m_blocks.back());
            m_blocks.pop_back();
        }
        if (m_size == 0)
            m_head = 0;
    }

    void clear()
    {
        m_blocks.clear();
        m_spare.reset();
        m_head = 0;
        m_size = 0;
    }

private:
    T& slot(std::size_t index) const
    {
        const std::size_t at = m_head + index;
        return m_blocks[at / kBlock][at % kBlock];
    }

    // Few enough to shift on the rare erase at the front; the vector keeps
    // its capacity.
    std::vector<std::unique_ptr<T[]>> m_blocks;
    std::unique_ptr<T[]> m_spare;
    std::size_t m_head = 0;
    std::size_t m_size = 0;
};
