#pragma once

#include "core/abi/vcore_abi.h"

#include <cstdint>
#include <vector>

// The stand-in module opened directly with dlopen, its callbacks doing
// nothing, and a Mega Drive toy game with save RAM loaded: what the core
// costs without the host. Only one may be open at a time, and never while
// a session has the same module loaded (both would share its state).
class BareStandIn {
public:
    BareStandIn();
    ~BareStandIn();

    BareStandIn(const BareStandIn&) = delete;
    BareStandIn& operator=(const BareStandIn&) = delete;

    bool ready() const { return m_handle && m_loaded; }

    // What the core's audio/video query answers (VCORE_AV_ENABLE_* bits)
    // and the pad word the input callback reports for port 0.
    static void setAvEnable(int bits);
    static void setPad(uint16_t pad);

    template <typename F>
    F symbol(const char* name) const
    {
        return reinterpret_cast<F>(symbolAddress(name));
    }

    retro_run_fn run = nullptr;
    retro_serialize_size_fn serializeSize = nullptr;
    retro_serialize_fn serialize = nullptr;
    retro_unserialize_fn unserialize = nullptr;

private:
    void* symbolAddress(const char* name) const;

    void* m_handle = nullptr;
    bool m_loaded = false;
    std::vector<uint8_t> m_rom;
};
