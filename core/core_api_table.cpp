/*
 * Expands the entry list into a constant array of symbols and flags and into a count of bound
 * pointers, and checks the written totals while compiling.
 */
#include "core/core_api_table.h"

namespace {

#define VC_CORE_API_COUNT(field, symbol, type, required) +1
// Each row adds +1, so three rows would give 0 +1 +1 +1 = 3.
constexpr size_t kListedEntries = 0 VC_CORE_API_ENTRIES(VC_CORE_API_COUNT);
#undef VC_CORE_API_COUNT
#define VC_CORE_API_COUNT_REQUIRED(field, symbol, type, required) +((required) ? 1 : 0)
constexpr size_t kListedRequired = 0 VC_CORE_API_ENTRIES(VC_CORE_API_COUNT_REQUIRED);
#undef VC_CORE_API_COUNT_REQUIRED

static_assert(kListedEntries == kCoreApiEntryCount);
static_assert(kListedRequired == kCoreApiRequiredCount);
// Equal sizes mean the struct holds one function pointer per row, with no padding or extra fields.
static_assert(sizeof(CoreApiTable) == kCoreApiEntryCount * sizeof(void (*)()));

constexpr CoreApiEntry kEntries[] = {
#define VC_CORE_API_ENTRY(field, symbol, type, required) {symbol, required},
    VC_CORE_API_ENTRIES(VC_CORE_API_ENTRY)
#undef VC_CORE_API_ENTRY
};

} // namespace

const CoreApiEntry* coreApiEntries()
{
    return kEntries;
}

size_t boundEntryCount(const CoreApiTable& table)
{
    size_t count = 0;
#define VC_CORE_API_BOUND(field, symbol, type, required) count += table.field ? 1 : 0;
    VC_CORE_API_ENTRIES(VC_CORE_API_BOUND)
#undef VC_CORE_API_BOUND
    return count;
}
