/*
 * Draws one frame as 32-bit 0xRRGGBB words and turns it into bytes in the requested pixel format.
 * render drives the steps in a fixed order: compose the rows and boxes, weave fields, store the
 * unfiltered copy, filter, convert, then build the sprite mask at output size. m_composed holds
 * the picture before filters and stays untouched by them; m_final points at whichever buffer holds
 * the latest result. Sizes and borders set while filtering are read by the later steps, so the
 * order matters. Buffers live on between frames, and two of them, m_display and m_previous, feed
 * the last frame's pixels into the next.
 */
#include "testcore/video_output.h"

#include "testcore/family.h"
#include "testcore/machine.h"
#include "testcore/ram_map.h"
#include "testcore/test_pattern.h"

#include <algorithm>
#include <cstring>

namespace vcstandin {

namespace {

constexpr unsigned kStatusRows = 24;   // rows 0-23: frame counter, pads, uniform bands
constexpr unsigned kWindowTop = 24;    // rows 24-31: the window layer
constexpr unsigned kPlayTop = 32;
constexpr unsigned kBottomRows = 8;    // the last rows: link, disc, Pico
constexpr int kSpriteSize = 16;
constexpr int kMarkerSize = 8;
constexpr int kBorder = 8;

constexpr uint32_t rgb(unsigned r, unsigned g, unsigned b)
{
    return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// Halves each channel before adding, so the sum can't carry into the next channel. The mask drops
// the bit that the shift moves in from the channel above. The low bits are lost: 0xFF blended with
// 0xFF gives 0xFE.
uint32_t blend(uint32_t a, uint32_t b)
{
    return ((a >> 1) & 0x7F7F7F) + ((b >> 1) & 0x7F7F7F);
}

// Needs weightB <= total and a nonzero total, since the arithmetic is unsigned. For example, 24
// and 110 with weight 61 of 122 give 67.
uint32_t mix(uint32_t a, uint32_t b, unsigned weightB, unsigned total)
{
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const unsigned ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= uint32_t((ca * (total - weightB) + cb * weightB) / total) << shift;
    }
    return out;
}

// The weights add up to 256, so the shift by 8 maps white back to exactly 255.
uint32_t grey(uint32_t c)
{
    const unsigned luma = (((c >> 16) & 0xFF) * 77 + ((c >> 8) & 0xFF) * 150 + (c & 0xFF) * 29) >> 8;
    return rgb(luma, luma, luma);
}

// Cells of a bit field spread over the width, most significant bit first.
void drawBits(uint32_t* row, unsigned width, uint64_t bits, unsigned count, uint32_t on, uint32_t off)
{
    // With 32 bits over 320 pixels each cell is 10 pixels wide: x = 0-9 shows bit 31 and x =
    // 310-319 shows bit 0. The product is taken in 64 bits so it can't overflow.
    for (unsigned x = 0; x < width; ++x) {
        const unsigned cell = unsigned(uint64_t(x) * count / width);
        row[x] = (bits >> (count - 1 - cell)) & 1 ? on : off;
    }
}

} // namespace

// The listed widths must match exactly; a 320 picture with side borders arrives as 336 and takes
// the default, giving 672.
unsigned VideoOutput::ntscWidth(unsigned width)
{
    switch (width) {
    case 320:
        return 640;
    case 256:
        return 602;
    case 160:
        return 378;
    default:
        return std::min(width * 2, 4096u);
    }
}

// Borders are added before widening, the same order as in applyFilters. Keep the two in step, or
// the announced size no longer fits the frames.
void VideoOutput::outputSize(const VideoSettings& settings, unsigned& width, unsigned& height)
{
    width = settings.composeWidth;
    height = settings.composeHeight;
    if (settings.overscan == 2 || settings.overscan == 3)
        width += 2 * kBorder;
    if (settings.overscan == 1 || settings.overscan == 3)
        height += 2 * kBorder;
    if (settings.ntscMode)
        width = ntscWidth(width);
}

void VideoOutput::clear()
{
    *this = VideoOutput {};
}

void VideoOutput::render(const Machine& machine, const VideoSettings& settings, const PointerMarker* markers,
                         size_t markerCount)
{
    compose(machine, settings, markers, markerCount);
    if (settings.weave)
        weaveFields(machine);
    // This has to run after weaving, which rewrites m_composed, and before the filters change
    // m_width and m_height. The flag follows the setting on each frame, so old bytes in m_clean
    // are not handed out once the copy is switched off.
    m_hasClean = settings.keepCleanFrame;
    if (m_hasClean) {
        const unsigned bpp = settings.pixelFormat == 1 ? 4 : 2;
        convert(m_composed, m_composeWidth, m_composeHeight, settings.pixelFormat, size_t(m_composeWidth) * bpp,
                m_clean);
    }
    applyFilters(settings, markers, markerCount);
    m_bytesPerPixel = settings.pixelFormat == 1 ? 4 : 2;
    m_pitch = size_t(m_width) * m_bytesPerPixel + settings.pitchPad;
    convert(*m_final, m_width, m_height, settings.pixelFormat, m_pitch, m_output);
    // Must follow applyFilters, because the hint is built from the borders and the output size set
    // there.
    m_hasHint = settings.keepSpriteHint;
    if (m_hasHint)
        buildSpriteHint(settings);
    m_hasFrame = true;
}

void VideoOutput::compose(const Machine& machine, const VideoSettings& settings, const PointerMarker* markers,
                          size_t markerCount)
{
    // At least one pixel each way keeps the buffers non-empty and the divisions by width valid.
    m_composeWidth = std::max(settings.composeWidth, 1u);
    m_composeHeight = std::max(settings.composeHeight, 1u);
    const size_t pixels = size_t(m_composeWidth) * m_composeHeight;
    // A new pixel count also drops m_display, so weaveFields starts again from a whole picture.
    if (m_composed.size() != pixels) {
        m_composed.assign(pixels, 0);
        m_spriteMask.assign(pixels, 0);
        m_display.clear();
    }
    // Cleared before the early returns below, so the test pattern and a hidden sprite layer both
    // yield an all-zero mask.
    std::fill(m_spriteMask.begin(), m_spriteMask.end(), uint8_t(0));
    if (settings.testPattern) {
        for (unsigned y = 0; y < m_composeHeight; ++y) {
            for (unsigned x = 0; x < m_composeWidth; ++x)
                m_composed[size_t(y) * m_composeWidth + x] = testPatternPixel(x, y);
        }
        return;
    }
    for (unsigned y = 0; y < m_composeHeight; ++y)
        composeRow(machine, settings, y, &m_composed[size_t(y) * m_composeWidth]);

    // Hiding the sprite layer drops the markers too, not just the box read from RAM.
    if (settings.hiddenLayers & kLayerSprites)
        return;
    const int x = machine.ramWord(ram::kX);
    const int y = machine.ramWord(ram::kY);
    // The RAM position is the box's top left corner, while markers are centred on theirs: x = 100
    // covers 96-103. Markers come later and so cover the box.
    drawBox(x, y, kSpriteSize, rgb(250, 196, 40), rgb(150, 84, 16));
    for (size_t i = 0; i < markerCount; ++i)
        drawBox(markers[i].x - kMarkerSize / 2, markers[i].y - kMarkerSize / 2, kMarkerSize, markers[i].colour,
                rgb(20, 20, 20));
    // The fixed rows stay on top of the sprites.
    for (unsigned row = 0; row < m_composeHeight; ++row) {
        // Only rows 0-23 and the last 8 are composed a second time, with their mask cleared to
        // match. Window rows 24-31 are skipped, so sprites stay visible over the window.
        if (row >= kStatusRows && row + kBottomRows < m_composeHeight)
            continue;
        uint32_t* pixels = &m_composed[size_t(row) * m_composeWidth];
        uint8_t* mask = &m_spriteMask[size_t(row) * m_composeWidth];
        std::memset(mask, 0, m_composeWidth);
        composeRow(machine, settings, row, pixels);
    }
}

void VideoOutput::composeRow(const Machine& machine, const VideoSettings& settings, unsigned y, uint32_t* row)
{
    const unsigned width = m_composeWidth;
    const unsigned height = m_composeHeight;
    if (y < 8) {
        drawBits(row, width, uint32_t(machine.frame()), 32, rgb(235, 235, 235), rgb(36, 36, 44));
        return;
    }
    if (y < 16) {
        for (unsigned x = 0; x < width; ++x) {
            // Eight pads of 16 bits side by side, highest bit first: cell 17 is bit 14 of pads[1].
            const unsigned cell = unsigned(uint64_t(x) * 128 / width);
            const bool on = (machine.io.pads[cell / 16] >> (15 - cell % 16)) & 1;
            row[x] = on ? rgb(90, 220, 130) : rgb(28, 44, 34);
        }
        return;
    }
    if (y < kStatusRows) {
        // Each colour fills two rows, from y = 16 to y = 23.
        static const uint32_t bands[4] = {rgb(220, 220, 220), rgb(200, 50, 50), rgb(50, 200, 50), rgb(50, 50, 200)};
        std::fill(row, row + width, bands[(y - 16) / 2]);
        return;
    }
    // Tested after the status rows, so those win in a very short picture. Any row that gets past
    // this has y + 8 < height, which keeps the subtraction for playBottom from wrapping.
    if (y + kBottomRows >= height) {
        // The latch takes the top 16 cells, the page starts at bit 24 and the profile fills the
        // low 24 bits.
        const uint64_t bits = uint64_t(machine.link.peerLatch & 0xFFFF) << 48 | uint64_t(machine.pico.page) << 24
            | (machine.pico.profile & 0xFFFFFF);
        drawBits(row, width, bits, 64, rgb(80, 140, 230), rgb(24, 30, 48));
        return;
    }

    // Layers are painted from back to front, each overwriting the row. Plane B fills the full
    // width, so in the play area the background shows only when that plane is hidden.
    const uint32_t hidden = settings.hiddenLayers;
    const uint32_t background = hidden & kLayerBackground ? settings.backdrop : machine.vdp.colour(0);
    std::fill(row, row + width, background);
    if (y < kPlayTop) {
        if (!(hidden & kLayerWindow)) {
            std::fill(row, row + width, rgb(52, 56, 72));
            // Columns 4-19 show CRAM entry 1; both limits are clamped so that narrow rows are not
            // overrun.
            const unsigned swatchEnd = std::min(width, 20u);
            for (unsigned x = std::min(width, 4u); x < swatchEnd; ++x)
                row[x] = machine.vdp.colour(1);
        }
        return;
    }

    const unsigned playBottom = height - kBottomRows;
    // The ground begins two thirds down the play area: at height 224, playBottom is 216 and
    // groundTop is 32 + 122 = 154.
    const unsigned groundTop = kPlayTop + (playBottom - kPlayTop) * 2 / 3;
    if (!(hidden & kLayerPlaneB)) {
        // At height 41 groundTop equals kPlayTop; the minimum of 1 then prevents a division by
        // zero in mix. Capping t holds the gradient at its end colour below groundTop.
        const unsigned span = std::max(groundTop - kPlayTop, 1u);
        const unsigned t = std::min(y - kPlayTop, span);
        std::fill(row, row + width, mix(rgb(24, 40, 96), rgb(110, 160, 225), t, span));
    }
    if (!(hidden & kLayerPlaneA) && y >= groundTop) {
        // The checks repeat every 16 pixels, so wrapping the scroll at 16 causes no jump.
        const unsigned scroll = unsigned(machine.frame() % 16);
        for (unsigned x = 0; x < width; ++x) {
            const bool dark = (((x + scroll) / 8) + (y - groundTop) / 8) & 1;
            row[x] = dark ? rgb(44, 118, 56) : rgb(70, 160, 78);
        }
    }
    // The layer must be present in the machine and not hidden by the settings. It tints diagonal
    // stripes, 4 pixels in every 32, at half strength: for y = 40 and phase 0, x = 24-27 is
    // tinted.
    if ((machine.layers() & kLayer32x) && !(hidden & kLayer32x)) {
        const unsigned phase = unsigned(machine.frame());
        for (unsigned x = 0; x < width; ++x) {
            if (((x + y + phase) / 4) % 8 == 0)
                row[x] = blend(row[x], rgb(210, 70, 210));
        }
    }
}

// Clips pixel by pixel, so a box partly outside the picture keeps its visible part. Border pixels
// count as sprite in the mask too.
void VideoOutput::drawBox(int x, int y, int size, uint32_t fill, uint32_t border)
{
    const int width = int(m_composeWidth), height = int(m_composeHeight);
    for (int dy = 0; dy < size; ++dy) {
        const int py = y + dy;
        if (py < 0 || py >= height)
            continue;
        for (int dx = 0; dx < size; ++dx) {
            const int px = x + dx;
            if (px < 0 || px >= width)
                continue;
            const bool edge = dx == 0 || dy == 0 || dx == size - 1 || dy == size - 1;
            const size_t at = size_t(py) * m_composeWidth + size_t(px);
            m_composed[at] = edge ? border : fill;
            m_spriteMask[at] = 255;
        }
    }
}

// Tall video renders one field per frame; the other field is whatever the
// display showed, which a state load does not restore.
void VideoOutput::weaveFields(const Machine& machine)
{
    const size_t pixels = m_composed.size();
    // With no matching earlier picture the whole frame is kept as it is, and weaving starts with
    // the next one.
    if (m_display.size() != pixels) {
        m_display = m_composed;
        return;
    }
    const unsigned parity = unsigned(machine.frame() & 1);
    for (unsigned y = 0; y < m_composeHeight; ++y) {
        uint32_t* current = &m_composed[size_t(y) * m_composeWidth];
        uint32_t* shown = &m_display[size_t(y) * m_composeWidth];
        // Rows of the frame's parity are new and go into m_display; the others are taken back from
        // it. Frame 5 renews the odd rows. Afterwards both buffers hold the same picture.
        if ((y & 1) == parity)
            std::memcpy(shown, current, m_composeWidth * sizeof(uint32_t));
        else
            std::memcpy(current, shown, m_composeWidth * sizeof(uint32_t));
    }
}

void VideoOutput::applyFilters(const VideoSettings& settings, const PointerMarker* markers, size_t markerCount)
{
    m_final = &m_composed;
    m_width = m_composeWidth;
    m_height = m_composeHeight;
    m_borderX = m_borderY = 0;

    if (settings.overscan) {
        m_borderX = settings.overscan == 2 || settings.overscan == 3 ? kBorder : 0;
        m_borderY = settings.overscan == 1 || settings.overscan == 3 ? kBorder : 0;
        const unsigned width = m_width + 2 * unsigned(m_borderX), height = m_height + 2 * unsigned(m_borderY);
        // The zero fill is what makes the border black.
        m_filtered.assign(size_t(width) * height, 0);
        for (unsigned y = 0; y < m_height; ++y)
            std::memcpy(&m_filtered[size_t(y + unsigned(m_borderY)) * width + unsigned(m_borderX)],
                        &m_composed[size_t(y) * m_width], m_width * sizeof(uint32_t));
        m_width = width;
        m_height = height;
        m_final = &m_filtered;
    }
    if (settings.ntscMode) {
        const unsigned source = m_width;
        const unsigned widened = ntscWidth(source);
        // ntscDiff cuts columns off the right side and does not squeeze the picture, because
        // sampling below still divides by widened. With 320 widened to 640 and a difference of 8,
        // the last column, 631, reads source pixel 315.
        const unsigned width = widened > settings.ntscDiff ? widened - settings.ntscDiff : 1;
        // The input may already be m_filtered, so the result goes to m_scratch and is swapped in
        // afterwards.
        m_scratch.resize(size_t(width) * m_height);
        for (unsigned y = 0; y < m_height; ++y) {
            const uint32_t* in = &(*m_final)[size_t(y) * source];
            uint32_t* out = &m_scratch[size_t(y) * width];
            for (unsigned x = 0; x < width; ++x) {
                const unsigned s = unsigned(uint64_t(x) * source / widened);
                const uint32_t c = blend(in[s], in[std::min(s + 1, source - 1)]);
                out[x] = settings.ntscMode == 1 ? grey(c) : c;
            }
        }
        m_filtered.swap(m_scratch);
        m_width = width;
        m_final = &m_filtered;
    }
    if (settings.lcdFilter) {
        // If no earlier filter ran, m_final is still m_composed; copy it first so that the
        // unfiltered picture survives.
        if (m_final != &m_filtered) {
            m_filtered = *m_final;
            m_final = &m_filtered;
        }
        if (m_previous.size() == m_filtered.size()) {
            for (size_t i = 0; i < m_filtered.size(); ++i)
                m_filtered[i] = blend(m_filtered[i], m_previous[i]);
        }
        // The blended result is stored, not the raw frame, so a bright pixel fades by about half
        // per frame instead of vanishing after one. The cursor is drawn later and leaves no trail.
        m_previous = m_filtered;
    } else {
        // Forgetting the history means that switching the filter on again starts without a stale
        // ghost.
        m_previous.clear();
    }
    if (settings.gunCursor && markerCount) {
        if (m_final != &m_filtered) {
            m_filtered = *m_final;
            m_final = &m_filtered;
        }
        // The cursor is a cross with arms of 6 pixels, drawn at output scale after widening, so
        // its lines stay one pixel thick. Each point is clipped separately.
        for (size_t i = 0; i < markerCount; ++i) {
            const int cx = int(int64_t(markers[i].x + m_borderX) * m_width / (m_composeWidth + 2 * m_borderX));
            const int cy = markers[i].y + m_borderY;
            for (int d = -6; d <= 6; ++d) {
                if (cx + d >= 0 && cx + d < int(m_width) && cy >= 0 && cy < int(m_height))
                    m_filtered[size_t(cy) * m_width + size_t(cx + d)] = rgb(255, 255, 255);
                if (cy + d >= 0 && cy + d < int(m_height) && cx >= 0 && cx < int(m_width))
                    m_filtered[size_t(cy + d) * m_width + size_t(cx)] = rgb(255, 255, 255);
            }
        }
    }
}

void VideoOutput::convert(const std::vector<uint32_t>& source, unsigned width, unsigned height, unsigned format,
                          size_t pitch, std::vector<uint8_t>& target) const
{
    // Fresh storage is zeroed; after that only the pixel bytes of each row are written, not the
    // padding up to pitch.
    if (target.size() != pitch * height)
        target.assign(pitch * height, 0);
    for (unsigned y = 0; y < height; ++y) {
        const uint32_t* in = &source[size_t(y) * width];
        uint8_t* out = &target[size_t(y) * pitch];
        if (format == 1) {
            std::memcpy(out, in, size_t(width) * 4);
            continue;
        }
        uint16_t* out16 = reinterpret_cast<uint16_t*>(out);
        for (unsigned x = 0; x < width; ++x) {
            const uint32_t c = in[x];
            const unsigned r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            uint16_t value;
            // Format 2 packs 5-6-5 bits, any other value reaching here 5-5-5. The colour 250, 196,
            // 40 becomes 0xFE25 or 0x7F05.
            if (format == 2)
                value = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
            else
                value = uint16_t((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
            std::memcpy(out16 + x, &value, sizeof value);
        }
    }
}

void VideoOutput::buildSpriteHint(const VideoSettings& settings)
{
    m_hintWidth = m_width;
    m_hintHeight = m_height;
    if (m_hint.size() != size_t(m_width) * m_height)
        m_hint.assign(size_t(m_width) * m_height, 0);
    const unsigned framedWidth = m_composeWidth + 2 * unsigned(m_borderX);
    const unsigned widened = settings.ntscMode ? ntscWidth(framedWidth) : framedWidth;
    for (unsigned y = 0; y < m_height; ++y) {
        const int sy = int(y) - m_borderY;
        uint8_t* out = &m_hint[size_t(y) * m_width];
        for (unsigned x = 0; x < m_width; ++x) {
            // Maps an output column back to the composed picture, using the same ratio as the
            // widening filter and then removing the border. With full overscan on a 320 picture,
            // 336 widens to 672, so x = 100 gives 50 - 8 = 42. Border pixels fall outside and get
            // 0.
            const int sx = int(uint64_t(x) * framedWidth / widened) - m_borderX;
            const bool inside = sx >= 0 && sy >= 0 && sx < int(m_composeWidth) && sy < int(m_composeHeight);
            out[x] = inside ? m_spriteMask[size_t(sy) * m_composeWidth + size_t(sx)] : 0;
        }
    }
}

bool VideoOutput::cleanFrame(const void*& data, unsigned& width, unsigned& height, size_t& pitch) const
{
    // On failure the output arguments are left unchanged. On success data points into m_clean,
    // which a later render may overwrite or reallocate.
    if (!m_hasFrame || !m_hasClean)
        return false;
    data = m_clean.data();
    width = m_composeWidth;
    height = m_composeHeight;
    // Rows are tightly packed here; pitchPad applies only to the filtered output.
    pitch = size_t(m_composeWidth) * m_bytesPerPixel;
    return true;
}

const uint8_t* VideoOutput::spriteHint(unsigned& width, unsigned& height, size_t& pitch) const
{
    if (!m_hasFrame || !m_hasHint)
        return nullptr;
    width = m_hintWidth;
    height = m_hintHeight;
    // One byte per pixel, so the pitch equals the width.
    pitch = m_hintWidth;
    return m_hint.data();
}

} // namespace vcstandin
