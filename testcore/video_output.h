#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vcstandin {

class Machine;

// Presentation settings of one frame: host calls, options and controls.
// None of them is emulation state.
struct VideoSettings {
    unsigned composeWidth = 320;  // the picture before filters
    unsigned composeHeight = 224;
    unsigned pixelFormat = 1;     // 0 0RGB1555, 1 XRGB8888, 2 RGB565
    uint32_t hiddenLayers = 0;
    uint32_t backdrop = 0xFF00FF;
    uint8_t ntscMode = 0;         // 0 off, 1 monochrome, 2-4 colour
    unsigned ntscDiff = 0;        // output narrower than the filter's width
    uint8_t overscan = 0;         // 0 none, 1 top/bottom, 2 left/right, 3 full
    bool lcdFilter = false;
    bool gunCursor = false;
    bool keepSpriteHint = false;
    bool keepCleanFrame = false;
    bool testPattern = false;     // the known picture of test_pattern.h
    bool weave = false;           // tall video: only this frame's field is new
    unsigned pitchPad = 0;
};

// A marker the sprite layer draws: gun positions and the Pico pen.
struct PointerMarker {
    int x;
    int y;
    uint32_t colour;
};

// Composes the toy picture from the machine's state and runs the filters.
// Rendering reads the machine and never changes it.
class VideoOutput {
public:
    // The size announced for a picture of this size through these filters;
    // with ntscDiff the frames are that much narrower than announced.
    static void outputSize(const VideoSettings& settings, unsigned& width, unsigned& height);
    static unsigned ntscWidth(unsigned width);

    void clear();
    void render(const Machine& machine, const VideoSettings& settings, const PointerMarker* markers,
                size_t markerCount);

    bool hasFrame() const { return m_hasFrame; }
    const uint8_t* data() const { return m_output.data(); }
    unsigned width() const { return m_width; }
    unsigned height() const { return m_height; }
    size_t pitch() const { return m_pitch; }
    unsigned bytesPerPixel() const { return m_bytesPerPixel; }

    // The unfiltered frame in the output format, when it was kept.
    bool cleanFrame(const void*& data, unsigned& width, unsigned& height, size_t& pitch) const;
    // 255 where the sprite layer drew, at the output size; null when not kept.
    const uint8_t* spriteHint(unsigned& width, unsigned& height, size_t& pitch) const;

private:
    void compose(const Machine& machine, const VideoSettings& settings, const PointerMarker* markers,
                 size_t markerCount);
    void composeRow(const Machine& machine, const VideoSettings& settings, unsigned y, uint32_t* row);
    void drawBox(int x, int y, int size, uint32_t fill, uint32_t border);
    void weaveFields(const Machine& machine);
    void applyFilters(const VideoSettings& settings, const PointerMarker* markers, size_t markerCount);
    void convert(const std::vector<uint32_t>& source, unsigned width, unsigned height, unsigned format,
                 size_t pitch, std::vector<uint8_t>& target) const;
    void buildSpriteHint(const VideoSettings& settings);

    unsigned m_composeWidth = 0;
    unsigned m_composeHeight = 0;
    std::vector<uint32_t> m_composed;
    std::vector<uint8_t> m_spriteMask;
    std::vector<uint32_t> m_display; // tall video: the field kept from the last frame
    std::vector<uint32_t> m_filtered;
    std::vector<uint32_t> m_scratch;
    std::vector<uint32_t> m_previous; // LCD ghosting
    std::vector<uint8_t> m_output;
    std::vector<uint8_t> m_clean;
    std::vector<uint8_t> m_hint;
    const std::vector<uint32_t>* m_final = nullptr;
    unsigned m_width = 0;
    unsigned m_height = 0;
    size_t m_pitch = 0;
    unsigned m_bytesPerPixel = 4;
    unsigned m_hintWidth = 0;
    unsigned m_hintHeight = 0;
    bool m_hasFrame = false;
    bool m_hasClean = false;
    bool m_hasHint = false;
    int m_borderX = 0;
    int m_borderY = 0;
};

} // namespace vcstandin
