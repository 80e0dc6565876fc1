/*
 * Offers a fixed list of options to the host and keeps the value in force for each. declare() must
 * run before readAll(): it decides which options exist and what their fallback is, and both stay
 * in arrays indexed by OptionKey. readAll() then replaces the values with the host's answers, and
 * choice(), live() and describe() turn the stored strings into numbers, flags and text.
 */
#include "testcore/options.h"

#include "testcore/controls.h"
#include "testcore/frontend.h"

#include <cstdio>
#include <cstring>

namespace vcstandin {

namespace {

struct OptionDeclaration {
    const char* key;
    const char* description;
    const char* values; // first = default
};

// The order must match OptionKey, whose values index this table; the assertion below checks only
// the number of entries.
const OptionDeclaration kOptions[] = {
    {"genesis_plus_gx_region_detect", "System region", "auto|ntsc-j|ntsc-u|pal"},
    {"genesis_plus_gx_vdp_mode", "Force VDP mode", "auto|60hz|50hz"},
    {"genesis_plus_gx_lcd_filter", "LCD ghosting filter", "disabled|enabled"},
    {"genesis_plus_gx_overscan", "Borders", "disabled|top/bottom|left/right|full"},
    {"genesis_plus_gx_add_on", "CD add-on (MD mode)", "auto|sega/mega cd|none"},
    {"genesis_plus_gx_32x_add_on", "32X add-on", "auto|connected|disconnected"},
    {"vimocorvisio_cd32x_ram_cart", "CD32X program RAM cartridge", "disabled|4|8|16"},
    {"genesis_plus_gx_ym2612", "Mega Drive FM sound", "mame (ym2612)|nuked (ym2612)|nuked (ym3438)"},
    {"genesis_plus_gx_ym2413", "Master System FM sound", "enabled|disabled"},
    {"genesis_plus_gx_no_sprite_limit", "Remove per-line sprite limit", "disabled|enabled"},
    {"genesis_plus_gx_cd_latency", "CD access time", "enabled|disabled"},
    {"genesis_plus_gx_audio_filter", "Audio filter", "disabled|low-pass"},
    {"genesis_plus_gx_blargg_ntsc_filter", "NTSC filter", "disabled|monochrome|composite|svideo|rgb"},
    {"genesis_plus_gx_gun_cursor", "Show light gun crosshair", "disabled|enabled"},
};
static_assert(sizeof(kOptions) / sizeof(kOptions[0]) == size_t(OptionKey::Count));

const char* const kUndeclaredProbe = "vcstandin_undeclared_probe";

std::string firstOf(const std::string& list)
{
    return list.substr(0, list.find('|'));
}

// Compares whole items, length first, so "low" does not match "low-pass". For "50hz" in
// "auto|60hz|50hz" the two bars raise index to 2 and the end of the string settles the last item.
// No match gives 0, the same as the first item.
unsigned indexIn(const char* list, const std::string& value)
{
    unsigned index = 0;
    const char* start = list;
    for (const char* p = list;; ++p) {
        if (*p == '|' || *p == '\0') {
            if (size_t(p - start) == value.size() && std::strncmp(start, value.c_str(), value.size()) == 0)
                return index;
            if (*p == '\0')
                return 0;
            ++index;
            start = p + 1;
        }
    }
}

} // namespace

const char* OptionStore::keyOf(OptionKey key)
{
    return kOptions[int(key)].key;
}

void OptionStore::declare(Frontend& frontend, const Controls& controls)
{
    const ControlValue& omitted = controls.value(ControlKey::OmitOption);
    const ControlValue& replaced = controls.value(ControlKey::OptionValues);
    m_declarations.clear();
    m_variables.clear();
    std::vector<int> declaredKeys;
    for (int i = 0; i < int(OptionKey::Count); ++i) {
        const std::string key = kOptions[i].key;
        m_declared[i] = true;
        if (controls.active(ControlKey::OmitOption)) {
            for (const std::string& item : omitted.items)
                m_declared[i] = m_declared[i] && item != key;
        }
        std::string values = kOptions[i].values;
        if (controls.active(ControlKey::OptionValues)) {
            for (const std::string& item : replaced.items) {
                // The colon is part of the comparison, so a key that merely begins another cannot
                // match. The last matching item wins.
                if (item.compare(0, key.size() + 1, key + ":") == 0)
                    values = item.substr(key.size() + 1);
            }
        }
        m_firstAllowed[i] = firstOf(values);
        // A declared option that already has a value keeps it when options are declared again; an
        // omitted one goes back to its default.
        if (m_values[i].empty() || !m_declared[i])
            m_values[i] = m_firstAllowed[i];
        if (!m_declared[i])
            continue;
        m_declarations.push_back(std::string(kOptions[i].description) + "; " + values);
        declaredKeys.push_back(i);
    }
    // A second loop, because these entries point into m_declarations: adding a string there could
    // move the texts and leave the pointers dangling.
    for (size_t n = 0; n < declaredKeys.size(); ++n)
        m_variables.push_back({kOptions[declaredKeys[n]].key, m_declarations[n].c_str()});
    // The null pair marks the end of the array for the host.
    m_variables.push_back({nullptr, nullptr});
    char detail[32];
    std::snprintf(detail, sizeof detail, "%zu keys", declaredKeys.size());
    frontend.environment(VCORE_ENV_SET_VARIABLES, m_variables.data(), detail);
}

void OptionStore::readAll(Frontend& frontend, bool probeUndeclared)
{
    for (int i = 0; i < int(OptionKey::Count); ++i) {
        if (!m_declared[i])
            continue;
        retro_variable variable {kOptions[i].key, nullptr};
        // The answer is copied into a string, so the host's pointer is not kept. A refusal or a
        // null value restores the default, not the earlier value.
        if (frontend.environment(VCORE_ENV_GET_VARIABLE, &variable, kOptions[i].key) && variable.value)
            m_values[i] = variable.value;
        else
            m_values[i] = m_firstAllowed[i];
    }
    if (probeUndeclared) {
        retro_variable probe {kUndeclaredProbe, nullptr};
        frontend.environment(VCORE_ENV_GET_VARIABLE, &probe, kUndeclaredProbe);
    }
}

unsigned OptionStore::choice(OptionKey key) const
{
    // Looks in the standard list even if a control replaced it, so a text keeps its number: "full"
    // for overscan is 3 in either case.
    return indexIn(kOptions[int(key)].values, m_values[int(key)]);
}

LiveOptions OptionStore::live(bool gameGear) const
{
    LiveOptions options;
    options.noSpriteLimit = is(OptionKey::NoSpriteLimit, "enabled");
    // Tested against "disabled", so an unfamiliar value leaves the latency on, while the other
    // flags need their exact text to turn on.
    options.cdLatency = !is(OptionKey::CdLatency, "disabled");
    options.lowPass = is(OptionKey::AudioFilter, "low-pass");
    options.ntscMode = uint8_t(choice(OptionKey::NtscFilter));
    options.lcdFilter = gameGear && is(OptionKey::LcdFilter, "enabled");
    options.overscan = uint8_t(choice(OptionKey::Overscan));
    return options;
}

std::string OptionStore::describe() const
{
    std::string text;
    for (int i = 0; i < int(OptionKey::Count); ++i) {
        if (m_declared[i])
            text += std::string(kOptions[i].key) + "=" + m_values[i] + "\n";
    }
    return text;
}

} // namespace vcstandin
