/*
 * Collects the address ranges scripts watch in one flat table and answers whether an access
 * touches them. add() appends ranges and sets kind bits, finish() sorts and merges, and only then
 * can covers() bisect, since its search needs ordered, disjoint ranges.
 */
#include "core/cpu_access_hook_table.h"

#include <algorithm>

void sortAndMergeRanges(QList<CpuAccessHookTable::Range>& ranges)
{
    std::sort(ranges.begin(), ranges.end());
    QList<CpuAccessHookTable::Range> merged;
    for (const CpuAccessHookTable::Range& range : ranges) {
        // Widened to 64 bits so that a range ending at 0xFFFFFFFF does not wrap to 0; 0-3 and 4-7
        // become 0-7.
        if (!merged.isEmpty() && quint64(merged.last().second) + 1 >= range.first)
            merged.last().second = std::max(merged.last().second, range.second);
        else
            merged.append(range);
    }
    ranges.swap(merged);
}

void CpuAccessHookTable::add(const CpuAccessHookRequest& request, int cpuPosition, quint32 addressMask)
{
    Entry& entry = m_entries[request.console * 18 + cpuPosition * 3 + kindPosition(request.kind)];
    entry.addressMask = addressMask;
    entry.ranges.append({request.first, request.last});
    m_hookMask[request.console * 6 + cpuPosition] |= request.kind;
    m_requests.append(request);
}

void CpuAccessHookTable::finish()
{
    for (Entry& entry : m_entries)
        sortAndMergeRanges(entry.ranges);
}

bool CpuAccessHookTable::covers(quint32 console, int cpuPosition, quint32 kind, quint32 address, quint32 size) const
{
    const Entry& entry = m_entries[console * 18 + cpuPosition * 3 + kindPosition(kind)];
    if (entry.ranges.isEmpty())
        return false;
    address &= entry.addressMask;
    const quint64 end = quint64(address) + std::max<quint32>(size, 1) - 1;
    const auto found = std::lower_bound(entry.ranges.begin(), entry.ranges.end(), address,
                                        [](const Range& range, quint32 a) { return range.second < a; });
    if (found != entry.ranges.end() && quint64(found->first) <= end)
        return true;
    // An access past the top of the address space goes on at 0: with mask 0xFFFFFF, two bytes at
    // 0xFFFFFF end at 0x1000000, which masks to 0 and hits a first range starting there.
    return end > entry.addressMask && (end & entry.addressMask) >= entry.ranges.first().first;
}

quint32 CpuAccessHookTable::maskedAddress(quint32 console, int cpuPosition, quint32 kind, quint32 address) const
{
    return address & m_entries[console * 18 + cpuPosition * 3 + kindPosition(kind)].addressMask;
}
