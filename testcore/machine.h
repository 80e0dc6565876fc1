#pragma once

#include "testcore/cheats.h"
#include "testcore/family.h"
#include "testcore/input.h"
#include "testcore/programs.h"
#include "testcore/sound.h"
#include "testcore/toy_cpu.h"
#include "testcore/toy_header.h"
#include "testcore/vdp.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vcstandin {

// First 48 bytes of a serialized state.
struct StateHeader {
    char magic[8];
    uint32_t version;
    uint32_t family;
    uint64_t contentHash;
    uint32_t totalSize;
    uint32_t flags;
    uint32_t ym2612Engine;
    uint32_t reserved;
    uint64_t frameCount;
};
static_assert(sizeof(StateHeader) == 48, "StateHeader is 48 bytes");

// Input latches, mapper and the machine's own counters (64 bytes).
struct IoState {
    uint64_t random;       // xorshift64, advanced once per frame
    uint32_t inputHash;    // running FNV-1a-32 over every polled frame's input
    uint16_t pads[8];
    int16_t pointer[6];
    uint8_t offscreen;
    uint8_t trigger;
    uint8_t polled;
    uint8_t bank;
    uint8_t saveRamEnabled;
    uint8_t resetCause;
    uint8_t firecoreDmcPcm;
    uint8_t reserved0;
    uint16_t rtcFrames;
    uint16_t reserved1;
    uint32_t reserved2[3];
};
static_assert(sizeof(IoState) == 64, "IoState is 64 bytes");

// Pico pages and the last record (64 bytes).
struct PicoState {
    uint8_t page;
    uint8_t pageCount;
    uint8_t redButton;
    uint8_t reserved0;
    uint32_t profile;
    uint8_t record[32];
    uint32_t reserved[6];
};
static_assert(sizeof(PicoState) == 64, "PicoState is 64 bytes");

// The link port (64 bytes).
struct LinkState {
    uint32_t magic;
    uint32_t ownLatch;
    uint32_t line;
    uint32_t peerLatch;
    uint32_t edges;
    uint8_t mode;
    uint8_t previousZ;
    uint8_t reserved0[2];
    uint8_t ggSerial[16];
    uint32_t reserved[6];
};
static_assert(sizeof(LinkState) == 64, "LinkState is 64 bytes");

// Everything a load decides about the machine.
struct MachineSetup {
    Family family = Family::MegaDrive;
    int systemHw = 128;
    ToyHeader header;
    bool x32Active = false;
    bool internalProgram = true; // content without its own program
    bool pal = false;
    uint64_t fpsNumerator = 60;
    uint64_t fpsDenominator = 1;
    uint32_t saveRamSize = 0;
    uint32_t rtcSize = 0;
    bool spriteListCycle = false;
    bool firecore6bpp = false;
    uint8_t region = 0;       // options read at load
    uint8_t vdpMode = 0;
    uint8_t ym2612 = 0;
    bool ym2413 = true;
    uint8_t cd32xRamCart = 0;
    bool checksumOk = false;
};

// Options that act at once.
struct LiveOptions {
    bool noSpriteLimit = false;
    bool cdLatency = true;
    bool lowPass = false;
    uint8_t ntscMode = 0;
    bool lcdFilter = false;
    uint8_t overscan = 0;
};

// The link cable as the machine sees it: at the start of each scan line the
// machine hands over its latch; true with the partner's latch while a
// partner is connected.
class LinkWire {
public:
    virtual ~LinkWire() = default;
    virtual bool exchange(unsigned line, uint32_t ownLatch, uint32_t& peerLatch) = 0;
};

class Machine;

// The main CPU's address space: ROM (and the internal program), the bank
// window, save RAM, the Z80 RAM window, I/O, VDP ports and system RAM.
class MainBus final : public CpuBus {
public:
    explicit MainBus(Machine& machine)
        : m_machine(machine)
    {
    }
    uint8_t read8(uint32_t address) override;
    void write8(uint32_t address, uint8_t value) override;
    uint32_t in(uint16_t port) override;
    void out(uint16_t port, uint32_t value) override;

private:
    Machine& m_machine;
};

// The Mega Drive family's sound Z80: its 8 KiB of RAM and the I/O ports.
class SoundBus final : public CpuBus {
public:
    explicit SoundBus(Machine& machine)
        : m_machine(machine)
    {
    }
    uint8_t read8(uint32_t address) override;
    void write8(uint32_t address, uint8_t value) override;
    uint32_t in(uint16_t port) override;
    void out(uint16_t port, uint32_t value) override;

private:
    Machine& m_machine;
};

// The toy console: CPUs, memories, video chip, sound registers and I/O.
// Its state is a pure function of the content, the setup, the options and
// the input it was given.
class Machine {
public:
    Machine() = default;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    void powerOn(const MachineSetup& setup, std::vector<uint8_t> rom, uint64_t contentHash);
    void softReset();

    const MachineSetup& setup() const { return m_setup; }
    const FamilyTraits& traits() const { return *m_traits; }
    const std::vector<uint8_t>& rom() const { return m_rom; }
    const ProgramLabels& labels() const { return m_program.labels; }
    uint64_t frame() const { return header.frameCount; }

    // Frames without a poll: the header's pattern or the lag control.
    bool isLagFrame(unsigned lagEvery) const;
    // Latches a polled frame's input (and the Pico record, when given).
    void latchInput(const InputSnapshot& input, const uint8_t* picoRecord);
    void skipInput() { io.polled = 0; }
    void setPicoProfile(uint32_t profile);
    void setLiveOptions(const LiveOptions& options) { m_live = options; }
    const LiveOptions& liveOptions() const { return m_live; }
    void setFirecoreDmcPcm(bool on) { io.firecoreDmcPcm = on ? 1 : 0; }
    void setLinkWire(LinkWire* wire) { m_linkWire = wire; }
    // The latch the host restores: the mode follows its bits 8-10.
    void restoreLinkLatch(uint32_t latch);

    // One frame of scan lines, the cheats, then the end-of-frame counters.
    // With failAtLine set, the frame throws when it reaches that line.
    void runFrame(const std::vector<CheatList::Entry>& cheats, int failAtLine = -1);

    // The frame as the video chip displays it (before any filter).
    unsigned activeWidth() const;
    unsigned activeHeight() const;
    bool isTall() const { return m_setup.header.videoMode == ToyHeader::kVideoTall && isMegaDriveFamily(m_setup.family); }
    unsigned linesPerFrame() const { return m_setup.pal ? 313 : 262; }
    uint32_t layers() const;
    uint64_t channels() const;
    uint32_t cpus() const;

    uint8_t ramByte(uint32_t logicalOffset) const;
    uint16_t ramWord(uint32_t logicalOffset) const;
    void setRamByte(uint32_t logicalOffset, uint8_t value);
    void relocateSystemRam();

    // Serialized parts, in state order.
    StateHeader header {};
    CpuState cpu[kCpuSlots] {};
    std::vector<uint8_t> ram;
    std::vector<uint8_t> soundRam; // Mega Drive family Z80 RAM
    Vdp vdp;
    IoState io {};
    SoundState sound {};
    PicoState pico {};
    std::vector<uint8_t> sdram, frameBuffer0, frameBuffer1, palette32x; // 32X
    std::vector<uint8_t> svpDram;
    LinkState link {};

    // The host's access hook (kept out of the state).
    DebugPort debugPort;
    // The bus a CPU sees, for reads without side effects.
    CpuBus& busOf(uint32_t cpu) { return cpu == kCpuZ80 && m_traits->mainIs68000 ? static_cast<CpuBus&>(m_soundBus) : m_mainBus; }

    // Battery memories (kept out of the state).
    std::vector<uint8_t> saveRam;
    std::vector<uint8_t> rtc;

private:
    friend class MainBus;
    friend class SoundBus;

    uint8_t readRom(uint32_t address) const;
    uint8_t readBanked(uint32_t offset, uint32_t windowSize) const;
    uint32_t readPort(uint16_t port);
    void writePort(uint16_t port, uint32_t value);
    void traceVdpWrite(uint32_t cpu, uint16_t port, uint32_t value);
    uint16_t optionsWord(unsigned index) const;
    uint16_t nextRandomWord();
    void runLines(int failAtLine);
    void applyCheats(const std::vector<CheatList::Entry>& cheats);
    void endFrame();
    void tickRtc();
    void updateVideoMode();
    void powerOnCpus();

    MachineSetup m_setup;
    const FamilyTraits* m_traits = &traitsOf(Family::MegaDrive);
    LiveOptions m_live;
    std::vector<uint8_t> m_rom;
    ProgramImage m_program;
    MainBus m_mainBus {*this};
    SoundBus m_soundBus {*this};
    unsigned m_randomIndex = 0; // per frame
    LinkWire* m_linkWire = nullptr;
};

} // namespace vcstandin
