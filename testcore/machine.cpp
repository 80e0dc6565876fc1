/*
 * Runs a toy console whose programs reach memory through two buses and devices through numbered
 * ports. powerOn builds everything from a setup and must come before frames are run. For each
 * frame the input is latched or skipped first, then runFrame steps the CPUs line by line, applies
 * the cheats and advances the counters. The CPU objects are short-lived wrappers around the public
 * cpu array, so what persists between frames lies in the machine's members. Values that programs
 * can read come from that state, the setup and the link partner, which keeps runs repeatable.
 */
#include "testcore/machine.h"

#include "testcore/frame_buffer_32x.h"
#include "testcore/ram_map.h"
#include "testcore/rom_image.h"
#include "testcore/vt_isa.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vcstandin {

namespace {

constexpr char kStateMagic[8] = {'V', 'C', 'S', 'T', 'O', 'Y', '0', '1'};
constexpr uint32_t kLinkMagic = 0x4B4E4C56; // "VLNK"
constexpr uint32_t kMainSaveWindow68000 = 0x200000;
constexpr uint32_t kBankWindow68000 = 0x300000;
constexpr uint32_t kBankWindowSize68000 = 0x80000;
constexpr uint32_t kBankWindowZ80 = 0x8000;
constexpr uint32_t kBankWindowSizeZ80 = 0x4000;
// Header mode kVideoSwitching changes width after this many frames, giving a full cycle of 600
// frames.
constexpr unsigned kFramesPerVideoSwitch = 300;
constexpr int kMainSlot68000 = 0;
constexpr int kZ80Slot = 1;

// Zero maps to zero here, so the state must start nonzero; powerOn sees to that.
uint64_t xorshift64(uint64_t x)
{
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
}

// Holds for 0 to 99: 59 becomes 0x59.
uint8_t toBcd(unsigned value)
{
    return uint8_t((value / 10) << 4 | value % 10);
}

// Digits above 9 are clamped, so an invalid clock byte such as 0xFA reads as 99 and the result
// stays within 0 to 99.
unsigned fromBcd(uint8_t value)
{
    const unsigned high = std::min<unsigned>(value >> 4, 9);
    const unsigned low = std::min<unsigned>(value & 15, 9);
    return high * 10 + low;
}

} // namespace

// ---- buses ---------------------------------------------------------------

uint8_t MainBus::read8(uint32_t address)
{
    Machine& m = m_machine;
    if (!m.m_traits->mainIs68000) {
        // The Z80 has a 16-bit address space, so higher bits are dropped before the ranges are
        // compared.
        address &= 0xFFFF;
        if (address < kBankWindowZ80)
            return m.readRom(address);
        if (address < 0xC000) {
            // Enabled save RAM covers only as much of the window as its size. With 8 KiB, offsets
            // from 0x2000 on still show the ROM bank.
            const uint32_t offset = address - kBankWindowZ80;
            if (m.io.saveRamEnabled && offset < m.saveRam.size())
                return m.saveRam[offset];
            return m.readBanked(offset, kBankWindowSizeZ80);
        }
        // The 8 KiB of RAM appears twice between 0xC000 and 0xFFFF, so 0xC000 and 0xE000 are the
        // same byte.
        return m.ram[address & 0x1FFF];
    }
    address &= 0xFFFFFF;
    if (address < kBankWindow68000) {
        // For addresses below the window this subtraction wraps round, which is why the condition
        // below tests the address before it uses the offset.
        const uint32_t offset = address - kMainSaveWindow68000;
        if (address >= kMainSaveWindow68000 && m.io.saveRamEnabled && offset < m.saveRam.size())
            return m.saveRam[offset];
        return m.readRom(address);
    }
    if (address < kBankWindow68000 + kBankWindowSize68000)
        return m.readBanked(address - kBankWindow68000, kBankWindowSize68000);
    if (address < 0x400000)
        return m.readRom(address);
    if (address >= 0xA00000 && address < 0xA10000)
        return m.soundRam.empty() ? 0xFF : m.soundRam[address & 0x1FFF];
    // RAM is stored with the two bytes of each 16-bit word swapped: address 0xFF0000 is index 1
    // and 0xFF0001 is index 0. Each logical access to 68000 RAM has to apply the same
    // exclusive-or.
    if (address >= 0xE00000)
        return m.ram[(address & 0xFFFF) ^ 1];
    return 0x00; // I/O and VDP ports read as zero
}

void MainBus::write8(uint32_t address, uint8_t value)
{
    Machine& m = m_machine;
    if (!m.m_traits->mainIs68000) {
        address &= 0xFFFF;
        // Save RAM is the only writable memory in this window. Writes to the ROM behind it are
        // dropped, and the bank is changed through port::kBank instead.
        if (address >= kBankWindowZ80 && address < 0xC000) {
            const uint32_t offset = address - kBankWindowZ80;
            if (m.io.saveRamEnabled && offset < m.saveRam.size())
                m.saveRam[offset] = value;
        } else if (address >= 0xC000) {
            m.ram[address & 0x1FFF] = value;
        }
        return;
    }
    // The 68000 address is cut to 24 bits. Writes outside save RAM, sound RAM and system RAM fall
    // through all branches and have no effect.
    address &= 0xFFFFFF;
    if (address >= kMainSaveWindow68000 && address < kBankWindow68000) {
        const uint32_t offset = address - kMainSaveWindow68000;
        if (m.io.saveRamEnabled && offset < m.saveRam.size())
            m.saveRam[offset] = value;
    } else if (address >= 0xA00000 && address < 0xA10000) {
        if (!m.soundRam.empty())
            m.soundRam[address & 0x1FFF] = value;
    } else if (address >= 0xE00000) {
        m.ram[(address & 0xFFFF) ^ 1] = value;
    }
}

uint32_t MainBus::in(uint16_t port)
{
    return m_machine.readPort(port);
}

void MainBus::out(uint16_t port, uint32_t value)
{
    // The event is reported before the write takes effect, so a trace callback still finds the
    // video chip in its earlier state.
    m_machine.traceVdpWrite(kCpuMain68000, port, value);
    m_machine.writePort(port, value);
}

uint8_t SoundBus::read8(uint32_t address)
{
    // The 8 KiB of sound RAM is mirrored once, up to 0x3FFF. Addresses above that read 0xFF and
    // ignore writes; the sound CPU reaches other devices through ports.
    return (address & 0xFFFF) < 0x4000 ? m_machine.soundRam[address & 0x1FFF] : 0xFF;
}

void SoundBus::write8(uint32_t address, uint8_t value)
{
    if ((address & 0xFFFF) < 0x4000)
        m_machine.soundRam[address & 0x1FFF] = value;
}

uint32_t SoundBus::in(uint16_t port)
{
    return m_machine.readPort(port);
}

void SoundBus::out(uint16_t port, uint32_t value)
{
    m_machine.traceVdpWrite(kCpuZ80, port, value);
    m_machine.writePort(port, value);
}

// ---- power ---------------------------------------------------------------

void Machine::powerOn(const MachineSetup& setup, std::vector<uint8_t> rom, uint64_t contentHash)
{
    // The setup is kept because later calls depend on it: soft resets, port reads, geometry and
    // capabilities all consult it.
    m_setup = setup;
    m_traits = &traitsOf(setup.family);
    m_rom = std::move(rom);
    m_program = buildMainProgram(setup.family);
    // Live options fall back to their defaults here, so the caller has to set them again after
    // each power on. The link wire and the debug port are left as they were.
    m_live = LiveOptions {};

    header = StateHeader {};
    std::memcpy(header.magic, kStateMagic, sizeof kStateMagic);
    header.version = 1;
    header.family = uint32_t(setup.family);
    header.contentHash = contentHash;
    header.flags = setup.header.flags;
    header.ym2612Engine = setup.ym2612;

    ram.assign(m_traits->ramSize, 0);
    soundRam.clear();
    if (m_traits->hasSoundZ80) {
        soundRam.assign(8192, 0);
        const ProgramImage sound = buildSoundZ80Program();
        // The copy is limited to the shorter of program and RAM, so a larger program image cannot
        // run past the 8 KiB.
        std::memcpy(soundRam.data(), sound.code.data(), std::min(sound.code.size(), soundRam.size()));
    }

    Vdp::Setup video;
    video.kind = m_traits->videoKind;
    video.vramSize = m_traits->vramSize;
    video.cramSize = m_traits->cramSize;
    video.h32 = setup.header.videoMode == ToyHeader::kVideoH32;
    video.spriteListCycle = setup.spriteListCycle;
    video.sixBitTiles = setup.firecore6bpp;
    vdp.powerOn(video);

    io = IoState {};
    // A content hash of zero would leave xorshift64 stuck at zero, so a fixed nonzero seed
    // replaces it.
    io.random = contentHash ? contentHash : 0x9E3779B97F4A7C15ull;
    io.inputHash = 0x811C9DC5u; // FNV-1a offset basis
    sound = SoundState {};
    pico = PicoState {};
    if (setup.family == Family::Pico)
        pico.pageCount = uint8_t(setup.header.resolvedPicoPages());
    link = LinkState {};
    link.magic = kLinkMagic;

    // Memories of absent hardware get size zero, which also drops the contents left by an earlier
    // power on.
    const bool x32 = setup.x32Active;
    sdram.assign(x32 ? 0x10000 : 0, 0);
    frameBuffer0.assign(x32 ? 0x20000 : 0, 0);
    frameBuffer1.assign(x32 ? 0x20000 : 0, 0);
    palette32x.assign(x32 ? 512 : 0, 0);
    FrameBuffer32x::powerOn(frameBuffer0, frameBuffer1, palette32x);
    const bool svp = setup.header.has(ToyHeader::kSvp) && isMegaDriveFamily(setup.family);
    // An empty svpDram doubles as the sign that there is no SVP: cpus() tests it instead of
    // looking at the header again.
    svpDram.assign(svp ? 0x10000 : 0, 0);

    // Save RAM starts at 0xFF and the clock at zero. Battery data to be kept must therefore be
    // copied in after this call.
    saveRam.assign(setup.saveRamSize, 0xFF);
    rtc.assign(setup.rtcSize, 0);
    m_randomIndex = 0;
    powerOnCpus();
}

void Machine::powerOnCpus()
{
    // All slots are cleared first, so a slot that the family does not use holds zeros.
    for (CpuState& state : cpu)
        state = CpuState {};
    const uint32_t entry = m_setup.header.present ? m_setup.header.entry : 0;
    // With a 68000 the main CPU takes slot 0 and the sound Z80 slot 1, starting at address 0.
    // Otherwise the Z80 in slot 1 is the main CPU and starts at the content's entry point. The
    // wrappers can be temporary because their registers live in the cpu array.
    if (m_traits->mainIs68000) {
        ToyCpu(cpu[kMainSlot68000], personalityOf(kCpuMain68000), m_mainBus).powerOn(entry);
        if (m_traits->hasSoundZ80)
            ToyCpu(cpu[kZ80Slot], personalityOf(kCpuZ80), m_soundBus).powerOn(0);
    } else {
        ToyCpu(cpu[kZ80Slot], personalityOf(kCpuZ80), m_mainBus).powerOn(entry);
    }
}

void Machine::softReset()
{
    // Programs can read this through port::kResetCause; powerOn clears it to 0. RAM, save RAM, the
    // bank and the frame count survive a soft reset.
    io.resetCause = 1;
    vdp.resetRegisters();
    powerOnCpus();
}

// ---- memory map ----------------------------------------------------------

uint8_t Machine::readRom(uint32_t address) const
{
    // The internal program hides the start of the ROM except for the cartridge header range, where
    // the content's own bytes stay visible. Reads beyond both yield 0xFF.
    const bool header = address >= kCartridgeHeaderStart && address < kCartridgeHeaderEnd;
    if (m_setup.internalProgram && !header && address < m_program.code.size())
        return m_program.code[address];
    return address < m_rom.size() ? m_rom[address] : 0xFF;
}

uint8_t Machine::readBanked(uint32_t offset, uint32_t windowSize) const
{
    if (m_rom.empty())
        return 0xFF;
    // A bank past the end wraps round to the start of the ROM. With a 64 KiB ROM and 16 KiB
    // windows, bank 5 begins at 0x14000, which becomes 0x4000, the same as bank 1. The modulo
    // needs the empty check above.
    return m_rom[(uint64_t(io.bank) * windowSize + offset) % m_rom.size()];
}

uint8_t Machine::ramByte(uint32_t logicalOffset) const
{
    // Callers pass logical offsets; the swapped storage order of 68000 RAM is resolved here.
    // Offsets wrap at 64 KiB or 8 KiB, depending on the family.
    if (m_traits->mainIs68000)
        return ram[(logicalOffset & 0xFFFF) ^ 1];
    return ram[logicalOffset & 0x1FFF];
}

uint16_t Machine::ramWord(uint32_t logicalOffset) const
{
    // Words are big-endian in both families, and each byte wraps by itself, so a word at the last
    // offset takes its low byte from offset 0.
    return uint16_t(ramByte(logicalOffset) << 8 | ramByte(logicalOffset + 1));
}

void Machine::setRamByte(uint32_t logicalOffset, uint8_t value)
{
    if (m_traits->mainIs68000)
        ram[(logicalOffset & 0xFFFF) ^ 1] = value;
    else
        ram[logicalOffset & 0x1FFF] = value;
}

void Machine::relocateSystemRam()
{
    // The copy is made while the old block is still allocated, so the RAM ends up at a different
    // address with equal contents. Pointers into the old block are invalid after this call.
    std::vector<uint8_t> moved(ram);
    ram.swap(moved);
}

// ---- I/O ports -----------------------------------------------------------

uint16_t Machine::nextRandomWord()
{
    // This is the SplitMix64 mixing step over the frame's seed and a read counter. The seed stays
    // fixed during a frame and the counter restarts with each one, so the nth read of a frame
    // gives the same word again after a state restore between frames.
    uint64_t x = io.random + 0x9E3779B97F4A7C15ull * (m_randomIndex++ + 1);
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return uint16_t(x);
}

uint16_t Machine::optionsWord(unsigned index) const
{
    // Each port returns two neighbouring bytes, the first one in the high half: index 1 gives
    // ym2612 above the ym2413 flag. The order is what the programs see, and index must stay below
    // 8, as readPort ensures.
    const uint8_t bytes[16] = {
        m_setup.region,
        m_setup.vdpMode,
        m_setup.ym2612,
        uint8_t(m_setup.ym2413 ? 1 : 0),
        uint8_t(m_live.noSpriteLimit ? 1 : 0),
        uint8_t(m_live.cdLatency ? 1 : 0),
        uint8_t(m_live.lowPass ? 1 : 0),
        m_live.ntscMode,
        uint8_t(m_live.lcdFilter ? 1 : 0),
        m_live.overscan,
        io.firecoreDmcPcm,
        m_setup.cd32xRamCart,
        0, // Sega CD attached
        uint8_t(m_setup.x32Active ? 1 : 0),
        uint8_t(m_setup.checksumOk ? 1 : 0),
        0,
    };
    return uint16_t(bytes[2 * index] << 8 | bytes[2 * index + 1]);
}

uint32_t Machine::readPort(uint16_t port)
{
    if (port >= port::kPad && port < port::kPad + 8)
        return io.pads[port - port::kPad];
    // Going through uint16_t keeps a negative coordinate to 16 bits: -1 reads as 0xFFFF, not
    // 0xFFFFFFFF.
    if (port >= port::kPointer && port < port::kPointer + 6)
        return uint16_t(io.pointer[port - port::kPointer]);
    if (port >= port::kPicoRecord && port < port::kPicoRecord + 32)
        return pico.record[port - port::kPicoRecord];
    if (port >= port::kOptions && port < port::kOptions + 8)
        return optionsWord(port - port::kOptions);
    switch (port) {
    case port::kGunOffscreen:
        return io.offscreen;
    case port::kGunTrigger:
        return io.trigger;
    case port::kPeerLatch:
        return link.peerLatch & 0xFFFF;
    case port::kInputHashLow:
        return io.inputHash & 0xFFFF;
    case port::kInputHashHigh:
        return io.inputHash >> 16;
    case port::kPolled:
        return io.polled;
    case port::kLimitX:
        // A 320-pixel picture gives 304. The test keeps the unsigned subtraction from wrapping on
        // a width of 16 or less.
        return activeWidth() > 16 ? activeWidth() - 16 : 0;
    case port::kLimitY:
        return activeHeight() > 16 ? activeHeight() - 16 : 0;
    case port::kSpriteYAddress:
        return vdp.spriteYAddress();
    case port::kSpriteXAddress:
        return vdp.spriteXAddress();
    case port::kPicoPage:
        return pico.page;
    case port::kResetCause:
        return io.resetCause;
    case port::kOwnLatch:
        return link.ownLatch & 0xFFFF;
    case port::kLinkEdges:
        return link.edges & 0xFFFF;
    case port::kHeaderFlags:
        return m_setup.header.flags & 0xFFFF;
    case port::kRandom:
        // This is the one port whose read changes the machine: it advances m_randomIndex, so an
        // additional read shifts the later values of the same frame.
        return nextRandomWord();
    default:
        return 0;
    }
}

// A write to one of the VDP's ports as a trace event of group 2 (device 1).
void Machine::traceVdpWrite(uint32_t cpu, uint16_t port, uint32_t value)
{
    const bool vdpPort = port == port::kVdpData || port == port::kVdpRegister || port == port::kVdpAddress
        || port == port::kVdpTarget;
    // Other ports and an unsubscribed group leave early, before the callback is used.
    if (!vdpPort || !debugPort.tracesGroup(2))
        return;
    TraceEventRecord event {};
    event.mclk = debugPort.mclkBase + int64_t(link.line) * 3420;
    event.localTicks = int64_t(link.line);
    event.cpu = cpu;
    event.kind = 2;
    event.device = 1;
    event.address = port;
    event.value = value;
    event.width = 2;
    debugPort.trace(debugPort.traceContext, &event);
}

void Machine::writePort(uint16_t port, uint32_t value)
{
    // Each channel has a port of its own, and only the low 16 bits of the value are kept as its
    // frequency.
    if (port >= port::kSoundPeriod && port < port::kSoundPeriod + kChannelCount) {
        sound.channels[port - port::kSoundPeriod].frequency = value & 0xFFFF;
        return;
    }
    switch (port) {
    case port::kVdpData:
        vdp.writeData(value);
        break;
    case port::kVdpRegister:
        vdp.writeRegisterPort(value);
        break;
    case port::kVdpAddress:
        vdp.setAddress(value);
        break;
    case port::kVdpTarget:
        vdp.setTarget(value);
        break;
    // The value is a logical RAM offset. The block is gathered byte by byte through ramByte, which
    // undoes the swapped storage and lets a source near the end wrap to the start.
    case port::kDma: {
        uint8_t block[Vdp::kDmaLength];
        for (uint32_t i = 0; i < Vdp::kDmaLength; ++i)
            block[i] = ramByte((value + i) & 0xFFFF);
        vdp.dma(block);
        break;
    }
    case port::kBank:
        io.bank = uint8_t(value);
        break;
    case port::kLinkLatch:
        // The mask keeps bits 0-1 and the mode bits 8-10, the layout that runLines uses. The
        // written value lasts until runLines rebuilds the latch at the next line.
        link.ownLatch = value & 0x0703;
        break;
    case port::kSaveRamEnable:
        io.saveRamEnabled = uint8_t(value & 1);
        break;
    default:
        break;
    }
}

// ---- frames --------------------------------------------------------------

bool Machine::isLagFrame(unsigned lagEvery) const
{
    if (m_setup.header.has(ToyHeader::kNeverPolls))
        return true;
    // A nonzero lagEvery takes precedence over the header. The last frame of each period lags:
    // period 4 gives frames 3, 7 and 11, period 1 gives every frame, and 0 gives none.
    const unsigned period = lagEvery ? lagEvery : m_setup.header.resolvedLagPeriod();
    return period > 0 && header.frameCount % period == period - 1;
}

void Machine::latchInput(const InputSnapshot& input, const uint8_t* picoRecord)
{
    std::memcpy(io.pads, input.pads, sizeof io.pads);
    std::memcpy(io.pointer, input.pointer, sizeof io.pointer);
    io.offscreen = input.offscreen;
    io.trigger = input.trigger;
    io.polled = 1;

    // Bit 11 of the first pad acts on its press only, so holding it down changes the mode once.
    // Presses step the mode through 0, 4, 6 and back to 0, and runLines puts it into the latch.
    const bool z = (io.pads[0] >> 11) & 1;
    if (z && !link.previousZ)
        link.mode = link.mode == 0 ? 4 : link.mode == 4 ? 6 : 0;
    link.previousZ = z ? 1 : 0;

    if (picoRecord && m_setup.family == Family::Pico) {
        std::memcpy(pico.record, picoRecord, sizeof pico.record);
        const uint8_t select = picoRecord[1];
        // A selection of 255 means no change, and a page beyond the last one is ignored, so page
        // stays below pageCount.
        if (select != 255 && select < pico.pageCount)
            pico.page = select;
        const bool red = (picoRecord[2] & 8) != 0;
        // Only the press of the button turns the page, and the last page is followed by page 0.
        // The pageCount test prevents a division by zero.
        if (red && !pico.redButton && pico.pageCount)
            pico.page = uint8_t((pico.page + 1) % pico.pageCount);
        pico.redButton = red ? 1 : 0;
    }

    // Eight pads of 2 bytes, three pointers of 5 bytes and the 32-byte record fill this buffer
    // exactly. A change to any of these inputs needs a matching size here.
    uint8_t bytes[16 + 15 + 32];
    size_t n = 0;
    for (uint16_t pad : io.pads) {
        // Values are split into bytes high half first, so the hash does not depend on the host's
        // byte order.
        bytes[n++] = uint8_t(pad >> 8);
        bytes[n++] = uint8_t(pad);
    }
    for (unsigned i = 0; i < 3; ++i) {
        for (int16_t value : {io.pointer[2 * i], io.pointer[2 * i + 1]}) {
            bytes[n++] = uint8_t(uint16_t(value) >> 8);
            bytes[n++] = uint8_t(value);
        }
        // Bit 0 is the offscreen flag and bit 1 the trigger of pointer i; a trigger pulled on
        // screen gives 2.
        bytes[n++] = uint8_t((io.offscreen >> i & 1) | (io.trigger >> i & 1) << 1);
    }
    std::memcpy(bytes + n, pico.record, sizeof pico.record);
    n += sizeof pico.record;
    // The previous hash is the starting value, so the result depends on all polled frames and
    // their order. Skipped frames leave it alone.
    io.inputHash = fnv1a32(bytes, n, io.inputHash);
}

void Machine::restoreLinkLatch(uint32_t latch)
{
    link.ownLatch = latch;
    // The mode has to follow the latch, since runLines builds the next latch from the mode: 0x0402
    // restores mode 4.
    link.mode = uint8_t((latch >> 8) & 7);
}

void Machine::setPicoProfile(uint32_t profile)
{
    pico.profile = profile;
}

void Machine::updateVideoMode()
{
    if (m_setup.header.videoMode != ToyHeader::kVideoSwitching)
        return;
    // Frames 0 to 299 are wide and 300 to 599 are H32, then it repeats. Deriving this from the
    // frame count makes the width right again after a state is restored.
    const bool h32 = (header.frameCount / kFramesPerVideoSwitch) % 2 == 1;
    if (vdp.h32() != h32)
        vdp.setH32(h32);
}

void Machine::runFrame(const std::vector<CheatList::Entry>& cheats, int failAtLine)
{
    // The read counter is outside the serialized parts, so it must restart here for a restored
    // frame to repeat its random words.
    m_randomIndex = 0;
    // Each frame owns a span of 2^31 clocks. Its lines use at most 313 × 3420 = 1070460 of them,
    // so times of different frames cannot overlap.
    debugPort.mclkBase = int64_t(header.frameCount) << 31;
    for (CpuState& state : cpu)
        state.cyclesThisFrame = 0;
    updateVideoMode();
    runLines(failAtLine);
    // Cheats come after the last line, so they overwrite what the program stored during the frame.
    // If runLines throws, neither they nor the end-of-frame counters run, and the frame number
    // stays.
    applyCheats(cheats);
    endFrame();
}

void Machine::runLines(int failAtLine)
{
    const bool mainIs68000 = m_traits->mainIs68000;
    ToyCpu main(cpu[mainIs68000 ? kMainSlot68000 : kZ80Slot],
                personalityOf(mainIs68000 ? kCpuMain68000 : kCpuZ80), m_mainBus);
    // On machines whose main CPU is the Z80 this wrapper shares slot 1 with main. It must not run
    // there, which hasSound ensures.
    ToyCpu soundCpu(cpu[kZ80Slot], personalityOf(kCpuZ80), m_soundBus);
    main.setDebugPort(&debugPort);
    soundCpu.setDebugPort(&debugPort);
    const bool hasSound = mainIs68000 && m_traits->hasSoundZ80;
    const unsigned lines = linesPerFrame();
    for (unsigned line = 0; line < lines; ++line) {
        // The default of -1 matches no line. The throw comes before the line changes anything, but
        // earlier lines have already taken effect.
        if (int(line) == failAtLine)
            throw std::runtime_error("vcstandin: requested failure");
        link.line = line;
        link.ownLatch = uint32_t((header.frameCount + line) & 3) | uint32_t(link.mode) << 8;
        uint32_t peerLatch = 0;
        if (m_linkWire && m_linkWire->exchange(line, link.ownLatch, peerLatch)) {
            // Edges count the changes of the partner's latch. Without a partner, the last received
            // latch and the count stay as they are.
            if (peerLatch != link.peerLatch)
                ++link.edges;
            link.peerLatch = peerLatch;
        }
        if (line == 0) {
            // The 68000 handler address is read from the vector table through the bus, so the
            // running program decides it. The Z80 uses a fixed address.
            const uint32_t handler = mainIs68000 ? main.read32(vt::kVectorVblank * 4) : uint32_t(vt::kZ80InterruptAddress);
            main.raise(vt::kVblankLevel, handler);
            if (hasSound)
                soundCpu.raise(vt::kVblankLevel, vt::kZ80InterruptAddress);
        }
        // The main CPU finishes its line before the sound CPU starts, so the latter sees the main
        // CPU's writes of the same line. Swapping the two would change the results.
        main.runLine();
        if (hasSound)
            soundCpu.runLine();
    }
}

void Machine::applyCheats(const std::vector<CheatList::Entry>& cheats)
{
    const bool mdRam = m_traits->mainIs68000;
    for (const CheatList::Entry& entry : cheats) {
        if (!entry.enabled)
            continue;
        const CheatWrite& write = entry.write;
        if (write.kind == CheatWrite::Kind::Byte) {
            ram[mdRam ? write.offset & 0xFFFF : write.offset & 0x1FFF] = uint8_t(write.value);
        } else if (write.kind == CheatWrite::Kind::Word && mdRam) {
            // Words go in high byte first at their logical offset: 0x1234 at offset 0 puts 0x12 at
            // index 1 and 0x34 at index 0. Families without a 68000 ignore word cheats.
            ram[(write.offset & 0xFFFF) ^ 1] = uint8_t(write.value >> 8);
            ram[((write.offset + 1) & 0xFFFF) ^ 1] = uint8_t(write.value);
        }
    }
}

void Machine::endFrame()
{
    // This happens once per frame whether or not the program read any random words, so the next
    // seed does not depend on the number of reads.
    io.random = xorshift64(io.random);
    tickRtc();
    ++header.frameCount;
}

// One second per round(fps) frames: BCD seconds, minutes, hours, days.
void Machine::tickRtc()
{
    if (rtc.size() < 4)
        return;
    // The division rounds to the nearest whole rate: 60000/1001 becomes 60. The denominator must
    // not be zero.
    const uint64_t framesPerSecond = (m_setup.fpsNumerator + m_setup.fpsDenominator / 2) / m_setup.fpsDenominator;
    if (++io.rtcFrames < framesPerSecond)
        return;
    io.rtcFrames = 0;
    const unsigned limits[4] = {60, 60, 24, 100};
    // Fields run from seconds to days, and the loop goes on only while a field overflows. After
    // 23:59:59 three fields return to zero and the day rises by one; day 99 is followed by 0.
    for (int field = 0; field < 4; ++field) {
        unsigned value = fromBcd(rtc[size_t(field)]) + 1;
        const bool carry = value >= limits[field];
        rtc[size_t(field)] = toBcd(carry ? 0 : value);
        if (!carry)
            break;
    }
}

// ---- geometry and capabilities ------------------------------------------

unsigned Machine::activeWidth() const
{
    // The special widths in the header win over the family's own width and over the H32 setting.
    const uint8_t mode = m_setup.header.videoMode;
    switch (mode) {
    case ToyHeader::kVideoWidth299:
        return 299;
    case ToyHeader::kVideoWidth300:
        return 300;
    case ToyHeader::kVideoWidth4096:
        return 4096;
    default:
        break;
    }
    if (!isMegaDriveFamily(m_setup.family))
        return m_traits->width;
    return vdp.h32() ? 256 : 320;
}

unsigned Machine::activeHeight() const
{
    const uint8_t mode = m_setup.header.videoMode;
    if (!isMegaDriveFamily(m_setup.family)) {
        // In this family the header's H32 value selects a height of 224, not a narrower picture.
        if (m_setup.family == Family::MasterSystem && mode == ToyHeader::kVideoH32)
            return 224;
        if (m_setup.family == Family::MasterSystem && mode == ToyHeader::kVideoTall)
            return 240;
        return m_traits->height;
    }
    const unsigned lines = m_setup.pal ? 240 : 224;
    // The tall mode doubles the lines: 448, or 480 for PAL.
    return mode == ToyHeader::kVideoTall ? lines * 2 : lines;
}

uint32_t Machine::layers() const
{
    return m_traits->layers | (m_setup.x32Active ? uint32_t(kLayer32x) : 0u);
}

uint64_t Machine::channels() const
{
    // The family's mask is the base, and options add or remove channels. It is computed on each
    // call because the Pico profile and the Firecore setting can change while the machine runs.
    uint64_t mask = m_traits->channels;
    if (m_setup.family == Family::MasterSystem && m_setup.ym2413)
        mask |= channelRange(kChannelYm2413First, kChannelYm2413First + 13);
    if (m_setup.x32Active)
        mask |= channelRange(kChannelPwmLeft, kChannelPwmRight);
    if (m_setup.family == Family::Pico && (pico.profile & (1u << 12)))
        mask |= uint64_t(1) << kChannelPicoYmf262;
    // The DAC channel is reported for this family only while firecoreDmcPcm is on. As powerOn
    // clears that flag, it has to be set again afterwards.
    if (m_setup.family == Family::Firecore && !io.firecoreDmcPcm)
        mask &= ~(uint64_t(1) << kChannelDac);
    return mask;
}

uint32_t Machine::cpus() const
{
    uint32_t mask = m_traits->cpus;
    if (m_setup.x32Active)
        mask |= kCpuSh2Master | kCpuSh2Slave;
    if (!svpDram.empty())
        mask |= kCpuSvp;
    return mask;
}

} // namespace vcstandin
