#pragma once

#include "core/abi/vcore_abi.h"
#include "testcore/machine.h"

#include <string>
#include <vector>

namespace vcstandin {

class Controls;
class Frontend;

// The core options the module declares (command 16) under the real core's
// keys, and the values in force as read through command 15.
enum class OptionKey {
    Region,
    VdpMode,
    LcdFilter,
    Overscan,
    AddOn,
    X32AddOn,
    Cd32xRamCart,
    Ym2612,
    Ym2413,
    NoSpriteLimit,
    CdLatency,
    AudioFilter,
    NtscFilter,
    GunCursor,
    Count
};

class OptionStore {
public:
    static const char* keyOf(OptionKey key);

    // Declares every option not omitted by control, with the value lists
    // the controls may replace. Values in force start at their defaults.
    void declare(Frontend& frontend, const Controls& controls);
    // Reads every declared option, then asks once for a key never declared.
    void readAll(Frontend& frontend, bool probeUndeclared);

    const std::string& value(OptionKey key) const { return m_values[int(key)]; }
    bool is(OptionKey key, const char* text) const { return m_values[int(key)] == text; }
    // Position of the value in force in the standard list (0 when foreign).
    unsigned choice(OptionKey key) const;
    LiveOptions live(bool gameGear) const;
    std::string describe() const;

private:
    std::vector<std::string> m_declarations; // "Description; a|b" texts
    std::vector<retro_variable> m_variables;
    std::string m_values[int(OptionKey::Count)];
    std::string m_firstAllowed[int(OptionKey::Count)];
    bool m_declared[int(OptionKey::Count)] = {};
};

} // namespace vcstandin
