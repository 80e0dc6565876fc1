#pragma once

#include <atomic>

// The session counts the rollback datagrams it has handed over and not yet
// seen taken; the relay gives one back per datagram taken. The count never
// goes below zero, whatever order the two threads run in.
namespace DatagramCredit {

// Decrements credit when it is above zero; whether it did.
inline bool giveBack(std::atomic<int>& credit)
{
    int current = credit.load(std::memory_order_relaxed);
    while (current > 0) {
        if (credit.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            return true;
    }
    return false;
}

} // namespace DatagramCredit
