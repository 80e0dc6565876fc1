#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vcstandin {

// The test controls: process-local switches that make the module misbehave
// on demand. A control never enters the serialized state, the picture or an
// answer unless its key says so.
enum class ControlKey {
    // binding and identity
    ApiVersion,
    StateAbi,
    RecordingAbi,
    NetworkStateAbi,
    FeaturesClear,
    OmitOption,
    OptionValues,
    // loading, AV info, environment
    RefuseLoad,
    AvInvalid,
    AvAspect,
    PeerFpsDelta,
    PeerSystemHw,
    SetGeometryAt,
    SetAvAt,
    MessageAt,
    MessageOnLoad,
    VfsVersion,
    VanishFile,
    PixelFormat,
    MemoryMaps,
    GameInfoExt,
    ContentDigest,
    // video
    DupeEvery,
    HwFrameEvery,
    SkipVideo,
    BadWidth,
    BadHeight,
    ShortPitch,
    PitchPad,
    NativeSize,
    NtscDiff,
    SpriteHint,
    Tall,
    RecordingVideoRefuse,
    RecordingFrame,
    VideoKind,
    Firecore6bpp,
    SpriteListCycle,
    TestPattern,
    // audio
    AudioSingle,
    AudioOversize,
    AudioOverflow,
    AudioSilent,
    // input
    ControllersRefuse,
    MultitapRefuse,
    InputMap,
    LagEvery,
    PicoPageForce,
    // states and memories
    SerializeRefuse,
    SerializeLeavesTail,
    UnserializeRefuse,
    StatePadding,
    StateSizeToggleEvery,
    MoveMemory,
    MemoryNull,
    SramSize,
    RtcSize,
    Irata,
    BramPath,
    BramRaw,
    PapriumCd,
    // link cable
    LinkLatchValue,
    LinkAudioSize,
    LinkAudioFail,
    GgLinkFail,
    GgLinkStateSize,
    LinkLog,
    // discs
    DiskRefuse,
    DiskImagesZero,
    NoDiskControl,
    // MegaLD
    MegaLdSides,
    MegaLdSideWrong,
    MegaLdSelectFail,
    // failures and header
    ThrowInRun,
    ChecksumAnswer,
    DebugCaps,
    // debugger
    DebugConnectRefuse,
    TargetsEmpty,
    DebugStateOdd,
    // inspection
    InspectDomains,
    InspectWriteRefuse,
    InspectReadOver,
    InspectWriteShort,
    InspectVersion,
    InspectFields,
    InspectReadShort,
    InspectWritable,
    InspectDigits,
    // trace
    RecentBad,
    TraceCaps,
    TraceBindRefuse,
    // coverage
    CoverageBindRefuse,
    CoverageSources,
    CoverageBadSource,
    CoverageHuge,
    CoverageResizeAfterLoad,
    // whole-program runs
    FrameDigest,
    Count
};

// One control as set: its text, the numbers parsed from it, and how long it
// stays in force.
struct ControlValue {
    bool set = false;
    std::string text;
    std::vector<std::string> items; // repeatable keys
    int64_t number[4] = {};
    double real[2] = {};
    int64_t remaining = -1; // "@N": uses left; -1 = until reset
    uint64_t armFrame = 0;  // "@frame=F"
};

class Controls {
public:
    // Applies "key=value[;key=value…]" or "reset". Every part is checked
    // before any is applied. Returns the number applied, or -1.
    int apply(const char* settings);
    void reset();

    // The emulated frame, for controls armed at a frame.
    void setFrame(uint64_t frame) { m_frame = frame; }

    bool active(ControlKey key) const;
    // Active and its value is not "0"; uses up one call of an "@N" control.
    bool take(ControlKey key);
    // Uses up one call of an active control.
    void consume(ControlKey key);
    // Drops a control that has done its one-time work.
    void clear(ControlKey key) { m_values[static_cast<int>(key)] = ControlValue {}; }
    const ControlValue& value(ControlKey key) const { return m_values[static_cast<int>(key)]; }
    int64_t number(ControlKey key, int64_t fallback = 0) const;
    bool textIs(ControlKey key, const char* text) const;

    static const char* keyName(ControlKey key);

private:
    ControlValue m_values[static_cast<int>(ControlKey::Count)];
    uint64_t m_frame = 0;
};

} // namespace vcstandin
