/*
 * Builds a table of packed, signed contributions for each RGB565 colour, then filters a row by
 * adding entries from neighbouring pixels and decoding each sum. buildNtscKernel derives the
 * filter taps, gamma curves and decoder matrix once, then runs fillGroup and correctGroup on every
 * colour, in that order, because the correction measures what the fill left. ntscFilterRow turns
 * pixels into groups with ntscColourGroup, slides a window of eight group pointers along the row
 * and passes each sum to ntscDecode. All sums are uint32_t and wrap modulo 2^32, so a borrow
 * between fields in one entry cancels in the total.
 */
#include "video/ntsc_kernel.h"

#include <array>
#include <cmath>

namespace {

// Adjustments around a neutral 0. A value of -1 takes saturation, artifacts or fringing down to
// exactly nothing, since decoderFor scales by saturation + 1 and adjusted() maps -1 to 0.
struct NtscSetup {
    double hue = 0, saturation = 0, contrast = 0, brightness = 0, sharpness = 0, gamma = 0, resolution = 0,
           artifacts = 0, fringing = 0, bleed = 0;
    // Null selects kDefaultDecoder and also leaves out the fixed hue offset that decoderFor adds
    // for a supplied matrix.
    const float* decoderMatrix = nullptr;
};

// The setup of presets 1..4 in either variant; fields not set are 0.
NtscSetup setupFor(int preset, bool megaDrive)
{
    NtscSetup s;
    switch (preset) {
    case 1:
        s.saturation = -1;
        s.sharpness = 0.2;
        s.resolution = megaDrive ? 0 : 0.2;
        s.artifacts = -0.2;
        s.fringing = -0.2;
        s.bleed = -1;
        break;
    case 2:
        s.resolution = megaDrive ? 0 : 0.25;
        break;
    case 3:
        s.resolution = megaDrive ? 0.2 : 0.25;
        s.artifacts = -1;
        s.fringing = -1;
        break;
    // Serves preset 4; buildNtscKernel turns away numbers outside 1..4 before calling.
    default:
        s.sharpness = 0.2;
        s.resolution = 0.7;
        s.artifacts = -1;
        s.fringing = -1;
        s.bleed = -1;
        break;
    }
    return s;
}

// entries must equal alignments * entriesPerAlignment (2 * 16 = 32, 3 * 14 = 42) and agree with
// NtscKernel::entrySize(), or groups would overlap. doublePrecision also selects the seven
// rescaled tap copies and the matching walk in fillGroup.
struct Variant {
    int entries;
    int alignments;
    int entriesPerAlignment;
    float lumaStepFactor;
    float artifactsMultiplier;
    float artifactsMid;
    float fringingMultiplier;
    float fringingMid;
    bool doublePrecision;
};

constexpr Variant kMegaDrive {32, 2, 16, 0.0193797015f, 0.6f, 0.4f, 0.3f, 0.3f, false};
constexpr Variant kMasterSystem {42, 3, 14, 0.0196349546f, 1.2f - 0.4f, 0.4f, 0.8f, 0.8f, true};

// One position of an input pixel in the repeating pattern: the index where fillGroup starts in the
// kernel floats, the sign of the luma/chroma crosstalk, and the weights of the four samples the
// pixel covers.
struct Alignment {
    int offset;
    float negate;
    float k[4];
};

constexpr Alignment kMegaDriveAlignments[2] = {{21, 1, {0.1f, 0.9f, 0.9f, 0.1f}}, {21, -1, {0.1f, 0.9f, 0.9f, 0.1f}}};
constexpr Alignment kMasterSystemAlignments[3]
    = {{353, 1, {1, 1, 0.6667f, 0}}, {22, -1, {0.3333f, 1, 1, 0.3333f}}, {154, 1, {0, 0.6667f, 1, 1}}};

constexpr float kDefaultDecoder[6] = {0.956f, 0.621f, -0.272f, -0.647f, -1.105f, 1.702f};

// Master System output phase x sums entries[x][i] of the input positions
// n - 5 + start[x] + i, for a chunk starting at input position n.
constexpr int kSmallPhaseStart[7] = {0, 0, 1, 1, 2, 2, 2};
// Each index 0..41 occurs exactly once, so the seven phases share no entry and correctGroup can
// fix one without disturbing another. Entries 0..13 belong to positions n and n - 3, 14..27 to n -
// 5, n - 2 and n + 1, and 28..41 to n - 4, n - 1 and n + 2.
constexpr int kSmallPhaseEntries[7][6] = {{26, 38, 7, 19, 31, 0},  {27, 39, 8, 20, 32, 1},  {40, 9, 21, 33, 2, 14},
                                          {41, 10, 22, 34, 3, 15}, {11, 23, 35, 4, 16, 28}, {12, 24, 36, 5, 17, 29},
                                          {13, 25, 37, 6, 18, 30}};

// The Mega Drive entry that output phase p of an input pixel at odd (or
// even) position m adds for tap k.
constexpr int megaDriveEntry(int k, int p, int m) { return ((2 * k + p) & 15) + 16 * ((k + m) & 1); }

// Trigonometry, pow and exp in single precision, or in double precision
// rounded to single.
struct Maths {
    bool doublePrecision;
    float cos(float a) const { return doublePrecision ? float(std::cos(double(a))) : std::cos(a); }
    float sin(float a) const { return doublePrecision ? float(std::sin(double(a))) : std::sin(a); }
    float pow(float a, float b) const
    {
        return doublePrecision ? float(std::pow(double(a), double(b))) : std::pow(a, b);
    }
    float exp(float a) const { return doublePrecision ? float(std::exp(double(a))) : std::exp(a); }
};

// Conversion truncates, so the half in the 512.5 bias is what makes it round: 700.7 + 0.5 gives
// 701. Each value must lie in 0..1023, because the fields are joined with OR and a larger or
// negative one would spill into its neighbours.
uint32_t pack(float r, float g, float b)
{
    return uint32_t(int32_t(r)) << 21 | uint32_t(int32_t(g)) << 11 | uint32_t(int32_t(b)) << 1;
}

// Maps -1 to 0, 0 to mid, and scales only positive values by multiplier. With mid 0.4, a setting
// of -0.2 gives 0.32.
float adjusted(float value, float multiplier, float mid)
{
    return (value > 0 ? value * multiplier : value) * mid + mid;
}

void lumaTaps(const NtscSetup& s, const Variant& v, const Maths& maths, float* taps)
{
    const float rolloff = 1 + float(s.sharpness) * 0.032f;
    const float powN = maths.pow(rolloff, 32.0f);
    const float resolution = float(s.resolution) + 1;
    const float step = (resolution * resolution + 1) * v.lumaStepFactor;
    taps[16] = 32;
    for (int x = -16; x <= 16; ++x) {
        // With rolloff 1 (sharpness 0) the quotient at x = 0 is 0 / 0, so the centre keeps the 32
        // stored above. Sharpness 0.2 gives powN of about 1.23, outside the range, and the centre
        // is computed like the other taps.
        if (x == 0 && powN <= 1.056f && powN >= 0.981f)
            continue;
        const float a = float(x) * step;
        const float numerator
            = 1 - rolloff * maths.cos(a) - powN * maths.cos(32 * a) + powN * rolloff * maths.cos(31 * a);
        const float denominator = 1 - 2 * rolloff * maths.cos(a) + rolloff * rolloff;
        taps[x + 16] = numerator / denominator - 0.5f;
    }
    float sum = 0;
    for (int i = 0; i <= 32; ++i) {
        // A Blackman window over the 33 taps (the step is pi / 16) fades the ends; the division
        // afterwards makes the taps sum to 1, so filtering keeps the brightness level.
        const float angle = float(i) * 0.196349546f;
        const float window
            = i == 0 ? -1.49011612e-08f : 0.42f - 0.5f * maths.cos(angle) + 0.08f * maths.cos(float(2 * i) * 0.196349546f);
        taps[i] *= window;
        sum += taps[i];
    }
    for (int i = 0; i <= 32; ++i)
        taps[i] /= sum;
}

void chromaTaps(const NtscSetup& s, const Maths& maths, float* taps)
{
    float cutoff = float(s.bleed);
    // The eighth power is even, so a negative bleed still yields a negative exponent factor and a
    // narrower bell. Bleed -1 ends at about -0.969, leaving the tap beside the centre at 0.38 of
    // it; bleed 0 ends at -0.03125, where that tap is 0.97.
    if (cutoff < 0)
        cutoff = maths.pow(cutoff, 8.0f) * -46.1538467f;
    cutoff = cutoff * 0.0203124993f - 0.03125f;
    for (int x = -16; x <= 16; ++x)
        taps[x + 16] = maths.exp(float(x * x) * cutoff);
    // Even and odd taps are normalised apart because fillGroup weights i with K[0] and K[2] but q
    // with K[1] and K[3], so each component draws on taps of a single parity per entry.
    for (int parity = 0; parity < 2; ++parity) {
        float sum = 0;
        for (int i = parity; i <= 32; i += 2)
            sum += taps[i];
        for (int i = parity; i <= 32; i += 2)
            taps[i] /= sum;
    }
}

// The 66 kernel floats (chroma then luma); the Master System variant holds
// seven rescaled copies of them.
std::vector<float> kernelFloats(const NtscSetup& s, const Variant& v, const Maths& maths)
{
    std::vector<float> taps(66);
    chromaTaps(s, maths, taps.data());
    lumaTaps(s, v, maths, taps.data() + 33);
    if (!v.doublePrecision)
        return taps;
    std::vector<float> copies(7 * 66);
    float weight = 1;
    // Each copy is the taps delayed by a further eighth: copy 0 holds 0.875 of a tap plus 0.125 of
    // the one before it, copy 6 holds 0.125 plus 0.875. The carry passes on the part withheld, so
    // the total weight is kept.
    for (int copy = 0; copy < 7; ++copy) {
        weight -= 0.125f;
        float carry = 0;
        for (int i = 0; i < 66; ++i) {
            const float m = taps[size_t(i)] * weight;
            copies[size_t(copy * 66 + i)] = m + carry;
            carry = taps[size_t(i)] - m;
        }
    }
    return copies;
}

struct Decoder {
    float d[6];
};

Decoder decoderFor(const NtscSetup& s, const Maths& maths)
{
    const float pi = 3.14159265358979f;
    const float hue = s.decoderMatrix ? float(s.hue) * pi + 0.261799395f : float(s.hue) * pi;
    const float* matrix = s.decoderMatrix ? s.decoderMatrix : kDefaultDecoder;
    const float saturation = float(s.saturation) + 1;
    // Hue rotates the i/q pair and saturation scales it. For preset 1 saturation + 1 is 0, so all
    // six coefficients vanish and red, green and blue all equal y.
    const float sine = maths.sin(hue) * saturation;
    const float cosine = maths.cos(hue) * saturation;
    Decoder result {};
    for (int pair = 0; pair < 3; ++pair) {
        const float i = matrix[pair * 2];
        const float q = matrix[pair * 2 + 1];
        result.d[pair * 2] = i * cosine - q * sine;
        result.d[pair * 2 + 1] = i * sine + q * cosine;
    }
    return result;
}

uint32_t decodedPack(const Decoder& dec, float y, float i, float q)
{
    const float* d = dec.d;
    return pack(y + d[0] * i + d[1] * q, y + d[2] * i + d[3] * q, y + d[4] * i + d[5] * q);
}

struct ColourTerms {
    float adjustedArtifacts;
    float adjustedFringing;
};

// Writes what one colour adds to each output pixel it reaches. Fringing leaks luma into i and q,
// artifacts leak i and q into luma; both are 0 for presets 3 and 4. The bias is taken off y first
// so that the taps weight only the signal, and goes back on before packing to keep the fields
// positive.
void fillGroup(uint32_t* group, float y, float i, float q, const std::vector<float>& floats, const Variant& v,
               const Alignment* alignments, const ColourTerms& terms, const Decoder& dec)
{
    const float yb = y - 512.5f;
    for (int a = 0; a < v.alignments; ++a) {
        const Alignment& al = alignments[a];
        const float yy = yb * terms.adjustedFringing * al.negate;
        const float f = terms.adjustedArtifacts * al.negate;
        const float ic0 = (i + yy) * al.k[0], qc1 = (q + yy) * al.k[1], ic2 = (i - yy) * al.k[2],
                    qc3 = (q - yy) * al.k[3];
        const float yc0 = (yb + i * f) * al.k[0], yc1 = (yb + q * f) * al.k[1], yc2 = (yb - i * f) * al.k[2],
                    yc3 = (yb - q * f) * al.k[3];
        int k = al.offset;
        uint32_t* out = group + a * v.entriesPerAlignment;
        for (int e = 0; e < v.entriesPerAlignment; ++e) {
            const float* K = floats.data() + k;
            const float ii = K[0] * ic0 + K[2] * ic2;
            const float qq = K[1] * qc1 + K[3] * qc3;
            const float yyy = K[33] * yc0 + K[34] * yc1 + K[35] * yc2 + K[36] * yc3 + 512.5f;
            // Removes 512 from each of the three fields, leaving a signed contribution. Were the
            // bias kept, a sum of six or eight entries would carry it that many times and overflow
            // the fields.
            out[e] = decodedPack(dec, yyy, ii, qq) - 0x40100400u;
            // Mega Drive entries step back one tap. Master System entries go to the next copy and
            // one tap back (353 to 418), and from the last copy to the first and two taps back
            // (418 to 20), so seven entries cover eight taps.
            if (!v.doublePrecision)
                k -= 1;
            else if (k < 6 * 66)
                k += 65;
            else
                k -= 398;
        }
    }
}

// Makes every output phase of a row of this single colour sum exactly to
// the colour's packed value.
void correctGroup(uint32_t* group, uint32_t packed, bool megaDrive)
{
    if (megaDrive) {
        for (int phase = 0; phase < 4; ++phase) {
            uint32_t sum = 0;
            for (int k = 0; k < 8; ++k)
                sum += group[megaDriveEntry(k, phase & 1, phase >> 1)];
            // The difference takes in rounding errors and the 512 bias that the entries lack. Each
            // output phase includes exactly one corrected entry, so the bias enters a sum once
            // even when the neighbouring colours differ. Phase 0 adds entries 0, 18, 4, 22, 8, 26,
            // 12 and 30, of which only 22 changes.
            group[22 + phase] += packed - sum;
        }
        return;
    }
    for (int phase = 0; phase < 7; ++phase) {
        uint32_t sum = 0;
        for (int entry : kSmallPhaseEntries[phase])
            sum += group[entry];
        group[31 + phase] += packed - sum;
    }
}

inline const uint32_t* groupAt(const NtscKernel& kernel, const uint32_t* input, int width, int position)
{
    // Positions beyond either end repeat the edge pixel; width must be at least 1.
    const int clamped = position < 0 ? 0 : (position >= width ? width - 1 : position);
    return kernel.group(ntscColourGroup(input[clamped]));
}

void filterMegaDrive(const NtscKernel& kernel, const uint32_t* input, int width, uint32_t* output)
{
    // window[k] is the group of input pixel m + 3 - k.
    std::array<const uint32_t*, 8> window;
    for (int k = 0; k < 8; ++k)
        window[size_t(k)] = groupAt(kernel, input, width, 3 - k);
    for (int m = 0; m < width; ++m) {
        for (int p = 0; p < 2; ++p) {
            uint32_t sum = 0;
            for (int k = 0; k < 8; ++k)
                sum += window[size_t(k)][megaDriveEntry(k, p, m)];
            output[2 * m + p] = ntscDecode(sum);
        }
        // Runs from the old end down, so that no pointer is overwritten before it is copied.
        for (int k = 7; k > 0; --k)
            window[size_t(k)] = window[size_t(k - 1)];
        window[0] = groupAt(kernel, input, width, m + 4);
    }
}

void filterMasterSystem(const NtscKernel& kernel, const uint32_t* input, int width, uint32_t* output)
{
    // window[j] is the group of input position n - 5 + j.
    const int first = width % 3;
    std::array<const uint32_t*, 8> window;
    for (int j = 0; j < 8; ++j)
        window[size_t(j)] = groupAt(kernel, input, width, first - 5 + j);
    // Chunks start at width % 3 and the last starts at n = width, so its window still takes in the
    // row's final pixels. Width 256 gives 86 chunks, with n running from 1 to 256.
    const int chunks = width / 3 + 1;
    for (int t = 0; t < chunks; ++t) {
        for (int x = 0; x < 7; ++x) {
            uint32_t sum = 0;
            for (int i = 0; i < 6; ++i)
                sum += window[size_t(kSmallPhaseStart[x] + i)][kSmallPhaseEntries[x][i]];
            output[t * 7 + x] = ntscDecode(sum);
        }
        const int n = first + 3 * t;
        for (int j = 0; j < 5; ++j)
            window[size_t(j)] = window[size_t(j + 3)];
        for (int j = 5; j < 8; ++j)
            window[size_t(j)] = groupAt(kernel, input, width, n + 3 - 5 + j);
    }
}

} // namespace

NtscKernel buildNtscKernel(int preset, bool megaDrive)
{
    NtscKernel kernel;
    kernel.megaDrive = megaDrive;
    if (preset < 1 || preset > 4)
        return kernel;
    const NtscSetup s = setupFor(preset, megaDrive);
    const Variant& v = megaDrive ? kMegaDrive : kMasterSystem;
    const Maths maths {v.doublePrecision};
    const float contrast = float(s.contrast) * 128 + 256;
    const float brightness = float(s.brightness) * 128 + 512.5f;
    const ColourTerms terms {adjusted(float(s.artifacts), v.artifactsMultiplier, v.artifactsMid),
                             adjusted(float(s.fringing), v.fringingMultiplier, v.fringingMid)};
    const std::vector<float> floats = kernelFloats(s, v, maths);
    const float gamma = 1.1333f - float(s.gamma) * 0.5f;
    float t64[64];
    float t32[32];
    for (int j = 0; j < 64; ++j)
        t64[j] = maths.pow(float(j) * 0.0158730168f, gamma) * contrast + brightness;
    for (int k = 0; k < 32; ++k)
        t32[k] = maths.pow(float(k) * 0.0322580636f, gamma) * contrast + brightness;
    const Decoder dec = decoderFor(s, maths);
    const Alignment* alignments = megaDrive ? kMegaDriveAlignments : kMasterSystemAlignments;

    kernel.entries.assign(size_t(kNtscGroups) * size_t(v.entries), 0);
    for (int g = 0; g < kNtscGroups; ++g) {
        const float r = t32[g >> 11];
        const float gr = t64[(g >> 5) & 63];
        const float b = t32[g & 31];
        // The luma weights add up to 1, so y keeps the 512.5 bias of the tables; the i and q
        // weights add up to 0, which cancels it.
        const float y = 0.299f * r + 0.587f * gr + 0.114f * b;
        const float i = 0.596f * r - 0.275f * gr - 0.321f * b;
        const float q = 0.212f * r - 0.523f * gr + 0.311f * b;
        uint32_t* group = kernel.entries.data() + size_t(g) * size_t(v.entries);
        fillGroup(group, y, i, q, floats, v, alignments, terms, dec);
        correctGroup(group, decodedPack(dec, y, i, q), megaDrive);
    }
    return kernel;
}

void ntscFilterRow(const NtscKernel& kernel, bool megaDrive, const uint32_t* input, int width, uint32_t* output)
{
    // The variant must match because group() strides by the kernel's own entry size: Master System
    // indices up to 41 would run past a 32-entry group. The output must not overlap the input,
    // since writing gets ahead of reading.
    if (!input || !output || width < 1 || kernel.isEmpty() || kernel.megaDrive != megaDrive)
        return;
    if (megaDrive)
        filterMegaDrive(kernel, input, width, output);
    else
        filterMasterSystem(kernel, input, width, output);
}

int ntscOutputWidth(int width, bool megaDrive)
{
    if (width < 1)
        return 0;
    // The extra chunk holds the tail of the last pixels: 256 pixels become 602, and 320 in the
    // Mega Drive variant become 640.
    return megaDrive ? width * 2 : (width / 3 + 1) * 7;
}

int ntscColourGroup(uint32_t pixel)
{
    const uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    // Adding 127 rounds to the nearest level instead of down: red 128 becomes 16. Alpha is
    // ignored.
    return int((r * 31 + 127) / 255 << 11 | (g * 63 + 127) / 255 << 5 | (b * 31 + 127) / 255);
}

uint32_t ntscDecode(uint32_t sum)
{
    // Clamps three fields at once by their top two bits. In 512..767 the mask keeps the low eight
    // bits; from 768 up the OR fills them, giving full intensity; below 512 the mask clears all
    // that the shifts later read. So 712 keeps 200, 780 saturates and 500 becomes 0.
    const uint32_t sub = (sum >> 9) & 0x300C03u;
    const uint32_t clamp = 0x20280A02u - sub;
    sum |= clamp;
    sum &= clamp - sub;
    const uint32_t r = (sum >> 24) & 31, g = (sum >> 13) & 63, b = (sum >> 4) & 31;
    // Repeats the high bits in the low ones so that 31 and 63 reach 255; a field value of 200
    // becomes 25, then 206.
    return 0xFF000000u | (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}
