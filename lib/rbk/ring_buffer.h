#pragma once

#include "lib/rbk/rbk_exception.h"

#include <array>

namespace rbk {

// A fixed ring of N slots holding at most N - 1 elements, oldest at the front.
template <typename T, int N>
class RingBuffer {
public:
    static constexpr int kUsable = N - 1;

    int size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    bool full() const { return m_size == kUsable; }

    T& front()
    {
        RBK_ASSERT(m_size != N);
        return m_elements[m_tail];
    }
    // Element i counted from the oldest.
    T& item(int i)
    {
        RBK_ASSERT(i >= 0 && i < m_size);
        return m_elements[(m_tail + i) % N];
    }
    void pop()
    {
        RBK_ASSERT(m_size != N);
        m_tail = (m_tail + 1) % N;
        --m_size;
    }
    void push(const T& element)
    {
        RBK_ASSERT(m_size != (N - 1));
        m_elements[m_head] = element;
        m_head = (m_head + 1) % N;
        ++m_size;
    }
    // Makes room at the head and returns the slot, for elements too large to copy twice.
    T& pushSlot()
    {
        RBK_ASSERT(m_size != (N - 1));
        T& slot = m_elements[m_head];
        m_head = (m_head + 1) % N;
        ++m_size;
        return slot;
    }
    void clear()
    {
        m_head = m_tail = m_size = 0;
    }

private:
    std::array<T, N> m_elements {};
    int m_head = 0;
    int m_tail = 0;
    int m_size = 0;
};

// A fixed array of N slots holding at most N - 1 elements in order of adding.
template <typename T, int N>
class StaticBuffer {
public:
    int size() const { return m_size; }
    T& operator[](int i)
    {
        RBK_ASSERT(i >= 0 && i < m_size);
        return m_elements[i];
    }
    void pushBack(const T& element)
    {
        RBK_ASSERT(m_size != (N - 1));
        m_elements[m_size++] = element;
    }

private:
    std::array<T, N> m_elements {};
    int m_size = 0;
};

} // namespace rbk
