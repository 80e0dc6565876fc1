#pragma once

// The NTSC kernel's packed colour values and entries worked out again from
// their formulas, one colour group at a time, for checking the built table
// against values it did not compute itself.
#include <cstdint>
#include <vector>

struct NtscReferenceGroup {
    uint32_t packed = 0;            // what every output phase of a uniform row sums to
    std::vector<uint32_t> entries;  // before the error correction
};

// The entries a uniform row's output phases add: four sets of 8 (Mega
// Drive) or seven sets of 6 (Master System).
std::vector<std::vector<int>> ntscReferencePhaseSets(bool megaDrive);

// The indexes the error correction replaces, one per phase set.
std::vector<int> ntscReferenceCorrectedEntries(bool megaDrive);

// One preset (1..4) of one variant: its taps, tables and decoder worked out
// once, then any colour group from them.
class NtscReference {
public:
    NtscReference(int preset, bool megaDrive);

    NtscReferenceGroup group(int colour) const;

private:
    bool m_megaDrive;
    std::vector<float> m_kernel;
    std::vector<float> m_levels64;
    std::vector<float> m_levels32;
    float m_decoder[6] = {};
    float m_artifacts = 0;
    float m_fringing = 0;
};

// red5 * 2048 + green6 * 32 + blue5 of a 0xAARRGGBB pixel, rounded.
int ntscReferenceColourGroup(uint32_t pixel);
