/*
 * Works out, in floating point, what the kernel table should hold for a colour group. The
 * constructor turns a preset into filter taps, gamma levels and a decoder matrix; group() then
 * only reads these, so one object serves any number of colours. For each group it converts the
 * levels to brightness and two colour parts, packs the plain result, and runs the same colour
 * through the taps at each alignment to get the entries. The results are compared bit for bit, so
 * the order of the float operations and the precision of the maths functions are part of the
 * result.
 */
#include "tests/video/ntsc_reference.h"

#include <array>
#include <cmath>

namespace {

// Zero is the neutral value of each setting, so a preset names only what it changes.
struct Setup {
    float hue = 0, saturation = 0, contrast = 0, brightness = 0, sharpness = 0, gamma = 0, resolution = 0,
          artifacts = 0, fringing = 0, bleed = 0;
};

// One position of an input pixel within its group: where its walk through the taps starts, the
// sign of the brightness and colour crosstalk, and the pixel's weight in four successive samples.
// The weights add up to 2 for the Mega Drive and to about 2.6667 for the Master System.
struct Alignment {
    int offset;
    float negate;
    float k[4];
};

struct Variant {
    float lumaStepFactor;
    float artifactsMultiplier;
    float artifactsMid;
    float fringingMultiplier;
    float fringingMid;
    bool doubleMaths;
    int entriesPerAlignment;
    std::vector<Alignment> alignments;
};

const Variant& variantOf(bool megaDrive)
{
    static const Variant megaDriveVariant {0.0193797015f, 0.6f, 0.4f, 0.3f, 0.3f, false, 16,
                                           {{21, 1, {0.1f, 0.9f, 0.9f, 0.1f}}, {21, -1, {0.1f, 0.9f, 0.9f, 0.1f}}}};
    static const Variant masterSystemVariant {0.0196349546f, 0.800000072f, 0.4f, 0.8f, 0.8f, true, 14,
                                              {{353, 1, {1, 1, 0.6667f, 0}},
                                               {22, -1, {0.3333f, 1, 1, 0.3333f}},
                                               {154, 1, {0, 0.6667f, 1, 1}}}};
    return megaDrive ? megaDriveVariant : masterSystemVariant;
}

Setup setupOf(int preset, bool megaDrive)
{
    Setup s;
    switch (preset) {
    case 1:
        // Saturation -1 makes the decoder's factor 0, so all three channels equal the brightness
        // and the picture is grey.
        s.saturation = -1;
        s.sharpness = 0.2f;
        s.resolution = megaDrive ? 0 : 0.2f;
        s.artifacts = -0.2f;
        s.fringing = -0.2f;
        s.bleed = -1;
        break;
    case 2:
        s.resolution = megaDrive ? 0 : 0.25f;
        break;
    case 3:
        s.resolution = megaDrive ? 0.2f : 0.25f;
        s.artifacts = -1;
        s.fringing = -1;
        break;
    default:
        s.sharpness = 0.2f;
        s.resolution = 0.7f;
        s.artifacts = -1;
        s.fringing = -1;
        s.bleed = -1;
        break;
    }
    return s;
}

// Single precision, or double precision rounded to single.
struct Maths {
    // Arguments and results are single precision either way; the flag changes just the rounding
    // inside the function, which can move the last bit of a tap and with it an entry.
    bool wide;
    float cos(float x) const { return wide ? float(std::cos(double(x))) : std::cos(x); }
    float sin(float x) const { return wide ? float(std::sin(double(x))) : std::sin(x); }
    float pow(float x, float y) const { return wide ? float(std::pow(double(x), double(y))) : std::pow(x, y); }
    float exp(float x) const { return wide ? float(std::exp(double(x))) : std::exp(x); }
};

// Drops the fractions and places the channels at bits 21, 11 and 1. The step through int32_t is
// needed because converting a negative float straight to an unsigned type is undefined. 512 in all
// three gives 0x40100400.
uint32_t pack(float red, float green, float blue)
{
    return uint32_t(int32_t(red)) << 21 | uint32_t(int32_t(green)) << 11 | uint32_t(int32_t(blue)) << 1;
}

std::array<float, 33> lumaTaps(const Setup& s, const Variant& v, const Maths& m)
{
    std::array<float, 33> taps {};
    const float rolloff = 1 + s.sharpness * 0.032f;
    // With sharpness 0 this is 1; with 0.2 the rolloff is 1.0064 and its 32nd power about 1.23.
    const float powN = m.pow(rolloff, 32);
    const float widened = s.resolution + 1;
    const float step = (widened * widened + 1) * v.lumaStepFactor;
    // The middle tap's value when the loop skips it: with a rolloff of 1 the formula would be 0 /
    // 0 at x = 0. A power outside 0.981 to 1.056 keeps the denominator away from zero, and the
    // formula then overwrites this.
    taps[16] = 32;
    for (int x = -16; x <= 16; ++x) {
        if (x == 0 && !(powN > 1.056f || powN < 0.981f))
            continue;
        const float a = float(x) * step;
        const float numerator = 1 - rolloff * m.cos(a) - powN * m.cos(32 * a) + powN * rolloff * m.cos(31 * a);
        const float denominator = 1 - 2 * rolloff * m.cos(a) + rolloff * rolloff;
        taps[size_t(x + 16)] = numerator / denominator - 0.5f;
    }
    float sum = 0;
    for (int i = 0; i <= 32; ++i) {
        // A Blackman window over 33 taps (0.196349546 is 2 pi / 32): 1 in the middle, about 0 at
        // the ends. The first value is written out because 0.42 - 0.5 + 0.08 leaves a tiny float
        // remainder instead of 0.
        const float window = i == 0 ? -1.49011612e-08f
                                    : 0.42f - 0.5f * m.cos(float(i) * 0.196349546f)
                                        + 0.08f * m.cos(float(2 * i) * 0.196349546f);
        taps[size_t(i)] *= window;
        sum += taps[size_t(i)];
    }
    // Taps that add up to 1 leave the brightness of a flat area unchanged.
    for (float& tap : taps)
        tap /= sum;
    return taps;
}

std::array<float, 33> chromaTaps(const Setup& s, const Maths& m)
{
    std::array<float, 33> taps {};
    float cutoff = s.bleed;
    // The eighth power keeps small negative bleeds near neutral. Bleed -1 becomes -46.15, and the
    // exponent factor below about -0.97, a narrow curve; bleed 0 gives -0.03125, a wide one.
    if (cutoff < 0) {
        const float square = cutoff * cutoff;
        cutoff = square * square * square * square * -46.1538467f;
    }
    cutoff = cutoff * 0.0203124993f - 0.03125f;
    for (int x = -16; x <= 16; ++x)
        taps[size_t(x + 16)] = m.exp(float(x * x) * cutoff);
    // Even and odd taps are brought to a sum of 1 separately, because group() uses taps two apart
    // for one colour part and the ones between them for the other.
    for (int parity = 0; parity < 2; ++parity) {
        float sum = 0;
        for (size_t i = size_t(parity); i < taps.size(); i += 2)
            sum += taps[i];
        for (size_t i = size_t(parity); i < taps.size(); i += 2)
            taps[i] /= sum;
    }
    return taps;
}

// 33 chroma taps then 33 luma taps; for the Master System seven copies
// scaled down by an eighth each, the remainder carried along.
std::vector<float> kernelFloats(const Setup& s, const Variant& v, const Maths& m)
{
    const auto chroma = chromaTaps(s, m);
    const auto luma = lumaTaps(s, v, m);
    std::vector<float> taps(chroma.begin(), chroma.end());
    taps.insert(taps.end(), luma.begin(), luma.end());
    if (v.entriesPerAlignment == 16)
        return taps;
    std::vector<float> copies;
    float weight = 1;
    for (int copy = 0; copy < 7; ++copy) {
        // The weights run from 0.875 down to 0.125, and what a tap loses moves to the next
        // position, which shifts the curve by a fraction of a tap. At 0.875 a tap of 0.8 keeps 0.7
        // and hands on 0.1. The carry also passes from the last chroma tap into the first luma
        // tap.
        weight -= 0.125f;
        float carry = 0;
        for (float tap : taps) {
            const float scaled = tap * weight;
            copies.push_back(scaled + carry);
            carry = tap - scaled;
        }
    }
    return copies;
}

} // namespace

std::vector<std::vector<int>> ntscReferencePhaseSets(bool megaDrive)
{
    if (megaDrive) {
        std::vector<std::vector<int>> sets(4);
        for (int phase = 0; phase < 4; ++phase) {
            // The low bit of the phase picks even or odd entries and the high bit the alignment to
            // start with; the two alignments then alternate. Phase 3 gives 17, 3, 21, 7, 25, 11,
            // 29, 15.
            for (int k = 0; k < 8; ++k)
                sets[size_t(phase)].push_back(((2 * k + (phase & 1)) % 16) + 16 * ((k + (phase >> 1)) % 2));
        }
        return sets;
    }
    // Each set takes two entries from each alignment's 14, and each of the 42 entries occurs once.
    return {{26, 38, 7, 19, 31, 0},  {27, 39, 8, 20, 32, 1},  {40, 9, 21, 33, 2, 14}, {41, 10, 22, 34, 3, 15},
            {11, 23, 35, 4, 16, 28}, {12, 24, 36, 5, 17, 29}, {13, 25, 37, 6, 18, 30}};
}

std::vector<int> ntscReferenceCorrectedEntries(bool megaDrive)
{
    if (megaDrive)
        return {22, 23, 24, 25};
    return {31, 32, 33, 34, 35, 36, 37};
}

NtscReference::NtscReference(int preset, bool megaDrive) : m_megaDrive(megaDrive)
{
    const Setup s = setupOf(preset, megaDrive);
    const Variant& v = variantOf(megaDrive);
    const Maths m {v.doubleMaths};

    const float contrast = s.contrast * 128 + 256;
    // 512 is the offset that keeps channels positive in their fields; the extra 0.5 makes the
    // truncation in pack() round to nearest.
    const float brightness = s.brightness * 128 + 512.5f;
    const auto scaled = [](float value, float multiplier, float mid) {
        // -1 turns the effect off and 0 gives the middle value: -0.2 with a middle of 0.4 gives
        // 0.32. The multiplier acts on positive settings alone.
        return (value > 0 ? value * multiplier : value) * mid + mid;
    };
    m_artifacts = scaled(s.artifacts, v.artifactsMultiplier, v.artifactsMid);
    m_fringing = scaled(s.fringing, v.fringingMultiplier, v.fringingMid);
    m_kernel = kernelFloats(s, v, m);

    const float gamma = 1.1333f - s.gamma * 0.5f;
    // 64 levels for green and 32 for red and blue, with the 512.5 offset already in them.
    for (int j = 0; j < 64; ++j)
        m_levels64.push_back(m.pow(float(j) * 0.0158730168f, gamma) * contrast + brightness);
    for (int k = 0; k < 32; ++k)
        m_levels32.push_back(m.pow(float(k) * 0.0322580636f, gamma) * contrast + brightness);

    const float hue = s.hue * 3.14159265f;
    const float sine = m.sin(hue) * (s.saturation + 1);
    const float cosine = m.cos(hue) * (s.saturation + 1);
    const float pairs[3][2] = {{0.956f, 0.621f}, {-0.272f, -0.647f}, {-1.105f, 1.702f}};
    for (int channel = 0; channel < 3; ++channel) {
        const float i = pairs[channel][0];
        const float q = pairs[channel][1];
        // Rotates each channel's colour pair by the hue and scales it by the saturation. The
        // presets leave the hue at 0, so only the scale has an effect.
        m_decoder[2 * channel] = i * cosine - q * sine;
        m_decoder[2 * channel + 1] = i * sine + q * cosine;
    }
}

NtscReferenceGroup NtscReference::group(int colour) const
{
    const Variant& v = variantOf(m_megaDrive);
    const float* d = m_decoder;
    // Splits red5 * 2048 + green6 * 32 + blue5; a colour outside 0..65535 would index past the
    // tables.
    const float r = m_levels32[size_t(colour / 2048)];
    const float g = m_levels64[size_t((colour / 32) % 64)];
    const float b = m_levels32[size_t(colour % 32)];
    // The brightness weights add up to 1 and so keep the 512.5 offset, while the weights of i and
    // q add up to 0 and cancel it.
    const float y = 0.299f * r + 0.587f * g + 0.114f * b;
    const float i = 0.596f * r - 0.275f * g - 0.321f * b;
    const float q = 0.212f * r - 0.523f * g + 0.311f * b;
    NtscReferenceGroup result;
    result.packed = pack(y + d[0] * i + d[1] * q, y + d[2] * i + d[3] * q, y + d[4] * i + d[5] * q);

    const float yb = y - 512.5f;
    for (const Alignment& a : v.alignments) {
        // Brightness that leaks into the colour parts; the factor f below is for colour leaking
        // into brightness. Both change sign between the samples two apart.
        const float yy = yb * m_fringing * a.negate;
        const float f = m_artifacts * a.negate;
        const float ic0 = (i + yy) * a.k[0], qc1 = (q + yy) * a.k[1], ic2 = (i - yy) * a.k[2],
                    qc3 = (q - yy) * a.k[3];
        const float yc0 = (yb + i * f) * a.k[0], yc1 = (yb + q * f) * a.k[1], yc2 = (yb - i * f) * a.k[2],
                    yc3 = (yb - q * f) * a.k[3];
        int at = a.offset;
        for (int entry = 0; entry < v.entriesPerAlignment; ++entry) {
            const float* k = m_kernel.data() + at;
            const float iOut = k[0] * ic0 + k[2] * ic2;
            const float qOut = k[1] * qc1 + k[3] * qc3;
            const float yOut = k[33] * yc0 + k[34] * yc1 + k[35] * yc2 + k[36] * yc3 + 512.5f;
            // Subtracting the packed 512s leaves the entry as a deviation from the middle, so that
            // several can be added without piling up offsets.
            result.entries.push_back(pack(yOut + d[0] * iOut + d[1] * qOut, yOut + d[2] * iOut + d[3] * qOut,
                                          yOut + d[4] * iOut + d[5] * qOut)
                                     - 0x40100400u);
            // The Mega Drive walk goes back one tap an output, from 21 to 6. The other walk goes
            // to the next copy of 66 floats and one tap back (65), and from the last copy to the
            // first: from 22 it visits 87, 152, 217, 282, 347 and 412, then 14.
            if (m_megaDrive)
                at -= 1;
            else
                at += at < 6 * 66 ? 65 : -398;
        }
    }
    return result;
}

int ntscReferenceColourGroup(uint32_t pixel)
{
    // Adding 127 before the division rounds to nearest. 0xFF204080 gives 4, 16 and 16, hence group
    // 4 * 2048 + 16 * 32 + 16 = 8720; alpha is ignored.
    const auto channel = [&](int shift, int top) { return (int((pixel >> shift) & 0xFF) * top + 127) / 255; };
    return channel(16, 31) * 2048 + channel(8, 63) * 32 + channel(0, 31);
}
