/*
 * Holds a copy of the transport hooks per thread, so an endpoint sees only those set on the thread
 * that creates it.
 */
#include "lib/rbk/network/transport_hook_slot.h"

#include "lib/rbk/rbk.h"

namespace rbk {

namespace {

thread_local std::optional<TransportHooks> t_transportHooks;

} // namespace

std::optional<TransportHooks> installedTransportHooks()
{
    return t_transportHooks;
}

void rbkSetTransportHooks(const TransportHooks* hooks)
{
    if (hooks)
        t_transportHooks = *hooks;
    else
        t_transportHooks.reset();
}

} // namespace rbk
