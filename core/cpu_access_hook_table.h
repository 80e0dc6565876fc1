#pragma once

#include "core/debug_records.h"

#include <QList>

#include <array>
#include <utility>

// The ranges scripts watch, per console, processor and access kind, with the
// kinds to ask the core for. Built once per installation; looked up inside
// the core's frame call without allocating.
class CpuAccessHookTable {
public:
    using HookMask = std::array<quint32, 12>;
    using Range = std::pair<quint32, quint32>; // first, last

    CpuAccessHookTable(CpuAccessCallback callback, void* owner)
        : m_callback(callback)
        , m_owner(owner)
    {
    }

    // Adds one checked range; the address mask is that of its processor and kind.
    void add(const CpuAccessHookRequest& request, int cpuPosition, quint32 addressMask);
    // Sorts and merges every range list; call after the last add.
    void finish();

    const HookMask& hookMask() const { return m_hookMask; }
    const QList<CpuAccessHookRequest>& requests() const { return m_requests; }
    CpuAccessCallback callback() const { return m_callback; }
    void* owner() const { return m_owner; }
    // Whether an access of size bytes at address, taken within the
    // processor's address width, falls into a range.
    bool covers(quint32 console, int cpuPosition, quint32 kind, quint32 address, quint32 size) const;
    quint32 maskedAddress(quint32 console, int cpuPosition, quint32 kind, quint32 address) const;

private:
    struct Entry {
        QList<Range> ranges;
        quint32 addressMask = 0;
    };
    static int kindPosition(quint32 kind) { return kind == 1 ? 0 : kind == 2 ? 1 : 2; }

    HookMask m_hookMask {};
    std::array<Entry, 36> m_entries;
    QList<CpuAccessHookRequest> m_requests;
    CpuAccessCallback m_callback = nullptr;
    void* m_owner = nullptr;
};

// Sorts by first address and merges overlapping and adjacent ranges.
void sortAndMergeRanges(QList<CpuAccessHookTable::Range>& ranges);
