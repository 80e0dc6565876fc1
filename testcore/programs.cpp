/*
 * Assembles the small programs the machine runs: one for the main processor, in a 68000 or a Z80
 * layout, and one for the sound Z80. The main program does its setup at reset and then idles; the
 * work of a frame happens in its vblank handler, which latches the input ports to RAM, counts,
 * runs the game rules on the latched values, writes the video and bank ports and echoes hardware
 * state back to RAM. Its steps share state through fixed RAM offsets and, within the game rules,
 * through r3 and r5.
 */
#include "testcore/programs.h"

#include "testcore/assembler.h"
#include "testcore/ram_map.h"
#include "testcore/toy_header.h"

namespace vcstandin {

namespace {

// Registers the programs use; r13/r14 belong to the exception handlers and
// r15 is the stack pointer.
constexpr int r1 = 1, r2 = 2, r3 = 3, r4 = 4, r5 = 5, r6 = 6, r13 = 13, r14 = 14, sp = vt::kStackRegister;

// Fixed layout of the main program. Code placed at one address must end before the next, so in the
// 68000 layout the reset code and the subroutine have 0x200 bytes before the first exception site.
constexpr uint32_t kResetAddress = 0x200;
constexpr uint32_t kExceptionSite = 0x400;      // ILLEGAL: vector 4
constexpr uint32_t kLineFSite = 0x410;          // LINE-F: vector 11
constexpr uint32_t kAddressErrorSite = 0x420;   // LDWA at an odd address: vector 3
constexpr uint32_t kExceptionHandler = 0x480;   // returns past a 2-byte instruction
constexpr uint32_t kAddressErrorHandler = 0x4A0; // returns past a 6-byte instruction
constexpr uint32_t kVblankAddress = 0x500;
constexpr int kExceptionDemoFrame = 120;

struct VideoPorts {
    uint16_t cramEntry1Offset;
    uint16_t cramMask;
    bool writesCram;
    int16_t spriteBias;
    uint16_t dmaTarget;
};

VideoPorts videoPortsOf(VideoKind kind)
{
    switch (kind) {
    case VideoKind::Mode5:
        return {2, 0x0EEE, true, 128, 0x8000};
    case VideoKind::Mode4:
        return {1, 0x003F, true, 0, 0x2000};
    case VideoKind::Tms:
        return {0, 0, false, 0, 0x2000};
    case VideoKind::Firecore:
        return {4, 0x7FFF, true, 128, 0x8000};
    }
    return {2, 0x0EEE, true, 128, 0x8000};
}

// Each method appends instructions to m_asm. C++ loops and ifs run while assembling, so a loop
// becomes repeated straight code, whereas beq, bne and bcs decide when the program runs. No method
// expects r1 or r2 to survive a call to another.
class MainProgramWriter {
public:
    explicit MainProgramWriter(Family family)
        : m_traits(traitsOf(family))
        , m_wide(m_traits.mainIs68000)
        , m_ram(mainRamBase(family))
        , m_saveRam(mainSaveRamBase(family))
        , m_asm(m_wide)
    {
    }

    ProgramImage write()
    {
        Assembler::Label reset = m_asm.newLabel();
        Assembler::Label vblank = m_asm.newLabel();
        Assembler::Label sub = m_asm.newLabel();
        Assembler::Label scratch = m_asm.newLabel();
        Assembler::Label wrapRead = m_asm.newLabel();

        writeEntryPoints(reset, vblank);
        m_asm.org(kResetAddress);
        writeReset(reset);
        writeSubroutine(sub, scratch);
        if (m_wide)
            writeExceptionSites();
        m_asm.org(kVblankAddress);
        writeVblank(vblank, sub, wrapRead);

        ProgramImage image;
        image.code = m_asm.finish();
        image.labels.reset = m_asm.address(reset);
        image.labels.vblank = m_asm.address(vblank);
        image.labels.sub = m_asm.address(sub);
        image.labels.scratch = m_asm.address(scratch);
        image.labels.wrapRead = m_asm.address(wrapRead);
        image.labels.exceptionSite = m_wide ? kExceptionSite : 0;
        image.labels.exceptionHandler = m_wide ? kExceptionHandler : 0;
        return image;
    }

private:
    uint32_t ram(uint32_t offset) const { return m_ram + offset; }

    void writeEntryPoints(Assembler::Label reset, Assembler::Label vblank)
    {
        if (!m_wide) {
            m_asm.org(0x0000);
            m_asm.jmp(reset);
            m_asm.org(vt::kZ80InterruptAddress);
            m_asm.jmp(vblank);
            return;
        }
        m_asm.long32At(0, mainStackTop(m_traits.family));
        m_asm.long32At(4, reset);
        // Fills vectors 2 to 63, at byte addresses 8 to 252. The vblank entry is overwritten
        // afterwards, so that line must stay below the loop.
        for (uint32_t vector = 2; vector < 64; ++vector)
            m_asm.long32At(vector * 4, vector == vt::kVectorAddressError ? kAddressErrorHandler : kExceptionHandler);
        m_asm.long32At(vt::kVectorVblank * 4, vblank);
    }

    // Power-on sets the documented initial values; a soft reset only counts.
    void writeReset(Assembler::Label reset)
    {
        Assembler::Label soft = m_asm.newLabel();
        Assembler::Label idle = m_asm.newLabel();
        m_asm.bind(reset);
        m_asm.movi(sp, mainStackTop(m_traits.family));
        // A zero cause means power-on. Otherwise the branch skips the starting values, so lives,
        // position and level survive a soft reset.
        m_asm.in(r1, port::kResetCause);
        m_asm.cmpi(r1, 0);
        m_asm.bne(soft);
        m_asm.moviW(r1, 3);
        m_asm.stb(r1, ram(ram::kLives));
        m_asm.moviW(r1, 1);
        m_asm.stb(r1, ram(ram::kLevel));
        m_asm.moviW(r1, int16_t(m_traits.startX));
        m_asm.stw(r1, ram(ram::kX));
        m_asm.moviW(r1, 112);
        m_asm.stw(r1, ram(ram::kY));
        m_asm.moviW(r1, int16_t(ram::kFramesPerLevel));
        m_asm.stw(r1, ram(ram::kLevelCountdown));
        m_asm.moviW(r1, int16_t(ram::kFramesPerBank));
        m_asm.stb(r1, ram(ram::kBankCountdown));
        m_asm.bra(idle);
        m_asm.bind(soft);
        m_asm.ldw(r1, ram(ram::kResetCounter));
        m_asm.addi(r1, 1);
        m_asm.stw(r1, ram(ram::kResetCounter));
        m_asm.bind(idle);
        m_asm.wait();
        m_asm.bra(idle);
    }

    // Reads and writes each byte of the scratch table.
    void writeSubroutine(Assembler::Label sub, Assembler::Label scratch)
    {
        // The count in r4 is tested after the body, so the table size must not be 0. The decrement
        // comes last because bne needs its flags. One call raises the table's bytes by one, 255
        // wrapping to 0.
        m_asm.bind(sub);
        m_asm.movi(r2, ram(ram::kScratch));
        m_asm.moviW(r4, int16_t(ram::kScratchSize));
        m_asm.bind(scratch);
        m_asm.ldbIndirect(r1, r2);
        m_asm.addi(r1, 1);
        m_asm.stbIndirect(r1, r2);
        m_asm.addi(r2, 1);
        m_asm.addi(r4, -1);
        m_asm.bne(scratch);
        m_asm.rts();
    }

    // A site is one faulting instruction followed by rts. The handler moves the return address
    // onto the rts, so calling a site comes back to the caller: 0x400 + 2 is 0x402.
    void writeExceptionSites()
    {
        m_asm.org(kExceptionSite);
        m_asm.illegal();
        m_asm.rts();
        m_asm.org(kLineFSite);
        m_asm.lineF();
        m_asm.rts();
        m_asm.org(kAddressErrorSite);
        // RAM base + 1 is odd, which makes this load fault. The instruction is 6 bytes long, so
        // its handler skips 6.
        m_asm.ldwa(r1, ram(1));
        m_asm.rts();
        writeExceptionHandler(kExceptionHandler, 2);
        writeExceptionHandler(kAddressErrorHandler, 6);
    }

    // The exception pushed SR, then the faulting PC: step the stacked PC's
    // low word past the instruction and return.
    void writeExceptionHandler(uint32_t address, int16_t skip)
    {
        m_asm.org(address);
        // SR takes two bytes at the stack pointer and the PC the four after it, so the PC's low
        // word is at + 4. Only that word changes, with no carry into the high one, which suffices
        // for sites this low: 0x420 + 6 gives 0x426. r13 and r14 are not restored.
        m_asm.mov(r14, sp);
        m_asm.addi(r14, 4);
        m_asm.ldwIndirect(r13, r14);
        m_asm.addi(r13, skip);
        m_asm.stwIndirect(r13, r14);
        m_asm.rte();
    }

    void writeVblank(Assembler::Label vblank, Assembler::Label sub, Assembler::Label wrapRead)
    {
        // Registers are not saved, as the idle loop keeps nothing in them. Inputs come first so
        // that the game rules see this frame's pads.
        m_asm.bind(vblank);
        latchInputs();
        if (m_wide)
            exceptionDemo();
        countFrames();
        gameLogic();
        m_asm.call(sub);
        m_asm.bind(wrapRead);
        // A word read at the last byte of the range, so its second byte lies past the end. The
        // result is dropped: videoWrites() loads r1 again.
        m_asm.ldw(r1, m_wide ? 0xFFFFFF : 0xDFFF);
        videoWrites();
        bankSwitch();
        echoHardware();
        if (m_traits.family == Family::Pico)
            echoPico();
        // Refilled after videoWrites(), so a DMA in this frame has sent the words stored by the
        // frame before.
        randomStream();
        m_asm.rte();
    }

    void latchInputs()
    {
        for (uint16_t p = 0; p < 8; ++p) {
            m_asm.in(r1, uint16_t(port::kPad + p));
            m_asm.stw(r1, ram(ram::kPads + 2 * p));
        }
        for (uint16_t k = 0; k < 6; ++k) {
            m_asm.in(r1, uint16_t(port::kPointer + k));
            m_asm.stw(r1, ram(ram::kPointers + 2 * k));
        }
        m_asm.in(r1, port::kGunOffscreen);
        m_asm.stb(r1, ram(ram::kGunOffscreen));
        m_asm.in(r1, port::kGunTrigger);
        m_asm.stb(r1, ram(ram::kGunTrigger));
    }

    // With the header's exception flag, frame 120 runs the illegal
    // instruction at the exception site.
    void exceptionDemo()
    {
        Assembler::Label skip = m_asm.newLabel();
        m_asm.in(r1, port::kHeaderFlags);
        m_asm.tsti(r1, uint16_t(ToyHeader::kExceptionDemo));
        m_asm.beq(skip);
        // Compares the count of frames already finished, since countFrames() comes later.
        m_asm.ldw(r1, ram(ram::kFrameCounter));
        m_asm.cmpi(r1, kExceptionDemoFrame);
        m_asm.bne(skip);
        m_asm.call(kExceptionSite);
        m_asm.bind(skip);
    }

    void countFrames()
    {
        m_asm.ldw(r1, ram(ram::kFrameCounter));
        m_asm.addi(r1, 1);
        m_asm.stw(r1, ram(ram::kFrameCounter));
        // Both bytes get the counter's low byte: 0x0102 gives 02 02.
        m_asm.stb(r1, ram(ram::kFramePair));
        m_asm.stb(r1, ram(ram::kFramePair + 1));
        m_asm.in(r2, port::kPolled);
        m_asm.ldw(r1, ram(ram::kPolledFrames));
        m_asm.add(r1, r2);
        m_asm.stw(r1, ram(ram::kPolledFrames));
    }

    // r3 = pad 0, r5 = its rising edges.
    void gameLogic()
    {
        m_asm.ldw(r3, ram(ram::kPads));
        m_asm.ldw(r4, ram(ram::kPreviousPad));
        // XOR marks the bits that changed and AND keeps those now set: 0x0003 before and 0x0102
        // now give 0x0101, then 0x0100. The old pad has to be loaded before the new one is stored
        // over it. The steps below read r3 and r5, so none of them may overwrite these.
        m_asm.mov(r5, r4);
        m_asm.xorr(r5, r3);
        m_asm.andr(r5, r3);
        m_asm.stw(r3, ram(ram::kPreviousPad));
        lives();
        score();
        move(ram::kX, port::kLimitX, 0x0040, 0x0080);
        move(ram::kY, port::kLimitY, 0x0010, 0x0020);
        level();
    }

    // B (bit 0) costs a life; from 0 the lives wrap to 9 and the score goes
    // to save RAM ("game over").
    void lives()
    {
        Assembler::Label done = m_asm.newLabel();
        Assembler::Label lose = m_asm.newLabel();
        m_asm.tsti(r5, 0x0001);
        m_asm.beq(done);
        m_asm.ldb(r1, ram(ram::kLives));
        // Starting from 3, the first three presses count down to 0 and the fourth saves the score
        // and sets 9. The score itself is not cleared.
        m_asm.cmpi(r1, 0);
        m_asm.bne(lose);
        m_asm.moviW(r1, 9);
        m_asm.stb(r1, ram(ram::kLives));
        saveRamWindow(true);
        // Copied byte by byte, so the saved score has the same layout as in RAM. It fills save RAM
        // bytes 0 to 3, next to the count score() keeps in byte 4.
        for (uint32_t i = 0; i < 4; ++i) {
            m_asm.ldb(r1, ram(ram::kScore + i));
            m_asm.stb(r1, m_saveRam + i);
        }
        saveRamWindow(false);
        m_asm.bra(done);
        m_asm.bind(lose);
        m_asm.addi(r1, -1);
        m_asm.stb(r1, ram(ram::kLives));
        m_asm.bind(done);
    }

    // A (bit 1) scores 10, START + A also counts in save RAM byte 4, C (bit
    // 8) held scores 1 per frame.
    void score()
    {
        Assembler::Label noA = m_asm.newLabel();
        Assembler::Label noC = m_asm.newLabel();
        m_asm.tsti(r5, 0x0002);
        m_asm.beq(noA);
        addToScore(10);
        // START is tested on the held pad but A on its edge, so holding START through three
        // presses of A adds 3 to the count.
        m_asm.tsti(r3, 0x0008);
        m_asm.beq(noA);
        saveRamWindow(true);
        m_asm.ldb(r1, m_saveRam + 4);
        m_asm.addi(r1, 1);
        m_asm.stb(r1, m_saveRam + 4);
        saveRamWindow(false);
        m_asm.bind(noA);
        m_asm.tsti(r3, 0x0100);
        m_asm.beq(noC);
        addToScore(1);
        m_asm.bind(noC);
    }

    void addToScore(int16_t amount)
    {
        if (m_wide) {
            m_asm.ldl(r1, ram(ram::kScore));
            m_asm.addi(r1, amount);
            m_asm.stl(r1, ram(ram::kScore));
            return;
        }
        // The Z80 layout adds in two words, the high word first in RAM. With a low word of 0xFFFA,
        // adding 10 stores 0x0004 and sets carry, which raises the high word by 1.
        Assembler::Label done = m_asm.newLabel();
        Assembler::Label carry = m_asm.newLabel();
        m_asm.ldw(r1, ram(ram::kScore + 2));
        m_asm.addi(r1, amount);
        m_asm.stw(r1, ram(ram::kScore + 2));
        // Uses the carry of the addition, so the store in between must leave the flags alone.
        // level() and bankSwitch() depend on the same thing for their bne.
        m_asm.bcs(carry);
        m_asm.bra(done);
        m_asm.bind(carry);
        m_asm.ldw(r1, ram(ram::kScore));
        m_asm.addi(r1, 1);
        m_asm.stw(r1, ram(ram::kScore));
        m_asm.bind(done);
    }

    void saveRamWindow(bool open)
    {
        m_asm.moviW(r2, open ? 1 : 0);
        m_asm.out(r2, port::kSaveRamEnable);
    }

    // One step per frame while the direction is held, clamped to the limit.
    void move(uint32_t variable, uint16_t limitPort, uint16_t lessMask, uint16_t moreMask)
    {
        Assembler::Label noLess = m_asm.newLabel();
        Assembler::Label noMore = m_asm.newLabel();
        Assembler::Label more = m_asm.newLabel();
        Assembler::Label clamp = m_asm.newLabel();
        Assembler::Label store = m_asm.newLabel();
        m_asm.in(r6, limitPort);
        m_asm.ldw(r1, ram(variable));
        m_asm.tsti(r3, lessMask);
        m_asm.beq(noLess);
        // Without this test a step down from 0 would wrap to a huge value, and the clamp below
        // would throw the position to the far limit.
        m_asm.cmpi(r1, 0);
        m_asm.beq(noLess);
        m_asm.addi(r1, -1);
        m_asm.bind(noLess);
        m_asm.tsti(r3, moreMask);
        m_asm.beq(noMore);
        // Carry is set when r1 is below r6, so a position at the limit is not raised. From a
        // position between 0 and the limit, holding both directions steps down and up again, for
        // no net change.
        m_asm.cmp(r1, r6);
        m_asm.bcs(more);
        m_asm.bra(noMore);
        m_asm.bind(more);
        m_asm.addi(r1, 1);
        m_asm.bind(noMore);
        // Catches a position already beyond the limit: 300 with a limit of 255 becomes 255 at
        // once.
        m_asm.cmp(r6, r1);
        m_asm.bcs(clamp);
        m_asm.bra(store);
        m_asm.bind(clamp);
        m_asm.mov(r1, r6);
        m_asm.bind(store);
        m_asm.stw(r1, ram(variable));
    }

    // Level = 1 + frames / 600, at most 99.
    void level()
    {
        Assembler::Label done = m_asm.newLabel();
        m_asm.ldw(r1, ram(ram::kLevelCountdown));
        m_asm.addi(r1, -1);
        m_asm.stw(r1, ram(ram::kLevelCountdown));
        m_asm.bne(done);
        // The countdown restarts even at level 99, where only the increment is skipped.
        m_asm.moviW(r1, int16_t(ram::kFramesPerLevel));
        m_asm.stw(r1, ram(ram::kLevelCountdown));
        m_asm.ldb(r1, ram(ram::kLevel));
        m_asm.cmpi(r1, 99);
        m_asm.beq(done);
        m_asm.addi(r1, 1);
        m_asm.stb(r1, ram(ram::kLevel));
        m_asm.bind(done);
    }

    // CRAM entry 1 follows the frame counter, VRAM word 0 is the frame
    // counter, sprite 0 sits at x/y; even frames DMA the random stream.
    void videoWrites()
    {
        const VideoPorts video = videoPortsOf(m_traits.videoKind);
        if (video.writesCram) {
            m_asm.moviW(r2, 1);
            m_asm.out(r2, port::kVdpTarget);
            m_asm.moviW(r2, int16_t(video.cramEntry1Offset));
            m_asm.out(r2, port::kVdpAddress);
            m_asm.ldw(r1, ram(ram::kFrameCounter));
            // Keeps only the bits in the kind's mask: counter 0x0123 with 0x0EEE gives 0x0022.
            m_asm.moviW(r2, int16_t(video.cramMask));
            m_asm.andr(r1, r2);
            m_asm.out(r1, port::kVdpData);
        }
        m_asm.moviW(r2, 0);
        m_asm.out(r2, port::kVdpTarget);
        // r2 is still 0, so it selects VRAM and then address 0. The sprite and DMA writes below
        // rely on this target staying selected.
        m_asm.out(r2, port::kVdpAddress);
        m_asm.ldw(r1, ram(ram::kFrameCounter));
        m_asm.out(r1, port::kVdpData);
        spriteCoordinate(port::kSpriteYAddress, ram::kY, video.spriteBias);
        spriteCoordinate(port::kSpriteXAddress, ram::kX, video.spriteBias);

        Assembler::Label noDma = m_asm.newLabel();
        m_asm.ldw(r1, ram(ram::kFrameCounter));
        // The counter was raised earlier in the frame, so the transfer happens when it is odd: 1,
        // 3, 5.
        m_asm.tsti(r1, 1);
        m_asm.beq(noDma);
        m_asm.moviW(r2, int16_t(video.dmaTarget));
        m_asm.out(r2, port::kVdpAddress);
        m_asm.moviW(r2, int16_t(ram::kRandomStream));
        m_asm.out(r2, port::kDma);
        m_asm.bind(noDma);
    }

    void spriteCoordinate(uint16_t addressPort, uint32_t variable, int16_t bias)
    {
        m_asm.in(r2, addressPort);
        m_asm.out(r2, port::kVdpAddress);
        m_asm.ldw(r1, ram(variable));
        // A zero bias emits no instruction. With 128, a position of 112 is written as 240.
        if (bias)
            m_asm.addi(r1, bias);
        m_asm.out(r1, port::kVdpData);
    }

    // Bank = frames / 60 mod 4.
    void bankSwitch()
    {
        Assembler::Label done = m_asm.newLabel();
        m_asm.ldb(r1, ram(ram::kBankCountdown));
        m_asm.addi(r1, -1);
        m_asm.stb(r1, ram(ram::kBankCountdown));
        m_asm.bne(done);
        m_asm.moviW(r1, int16_t(ram::kFramesPerBank));
        m_asm.stb(r1, ram(ram::kBankCountdown));
        m_asm.ldb(r1, ram(ram::kBankValue));
        m_asm.addi(r1, 1);
        m_asm.moviW(r2, 3);
        // Keeps the bank in 0 to 3: after 3 comes 4 & 3 = 0.
        m_asm.andr(r1, r2);
        m_asm.stb(r1, ram(ram::kBankValue));
        m_asm.out(r1, port::kBank);
        m_asm.bind(done);
    }

    // Options in force, input hash and link port, as the hardware reports them.
    void echoHardware()
    {
        for (uint16_t k = 0; k < 8; ++k) {
            m_asm.in(r1, uint16_t(port::kOptions + k));
            m_asm.stw(r1, ram(ram::kOptions + 2 * k));
        }
        m_asm.in(r1, port::kInputHashHigh);
        m_asm.stw(r1, ram(ram::kInputHash));
        m_asm.in(r1, port::kInputHashLow);
        m_asm.stw(r1, ram(ram::kInputHash + 2));
        const uint16_t linkPorts[] = {port::kOwnLatch, port::kPeerLatch, port::kLinkEdges};
        for (uint32_t i = 0; i < 3; ++i) {
            // A port value is widened to four bytes, a zero word and then the value, so the peer
            // latch sits at kLink + 6.
            m_asm.moviW(r1, 0);
            m_asm.stw(r1, ram(ram::kLink + 4 * i));
            m_asm.in(r1, linkPorts[i]);
            m_asm.stw(r1, ram(ram::kLink + 4 * i + 2));
        }
    }

    void copyPicoByte(uint16_t recordByte, uint32_t target)
    {
        m_asm.in(r1, uint16_t(port::kPicoRecord + recordByte));
        m_asm.stb(r1, ram(ram::kPico + target));
    }

    // Pen x/y (little-endian in the record) as big-endian words, buttons,
    // page, voice, key, shift, keypad mask and keyboard flag.
    void echoPico()
    {
        // Pairs are copied crosswise to turn their order round: bytes 4 and 5 holding 34 12 become
        // 12 34. Bytes 8 to 11 are reversed as a group, while 2 and 3 keep their order.
        copyPicoByte(5, 0);
        copyPicoByte(4, 1);
        copyPicoByte(7, 2);
        copyPicoByte(6, 3);
        copyPicoByte(2, 4);
        copyPicoByte(3, 5);
        m_asm.in(r1, port::kPicoPage);
        m_asm.stb(r1, ram(ram::kPico + 6));
        copyPicoByte(19, 7);
        copyPicoByte(17, 8);
        copyPicoByte(18, 9);
        copyPicoByte(11, 10);
        copyPicoByte(10, 11);
        copyPicoByte(9, 12);
        copyPicoByte(8, 13);
        copyPicoByte(20, 14);
    }

    void randomStream()
    {
        // One port read per word, so a frame draws half as many values as the stream has bytes.
        for (uint32_t i = 0; i < ram::kRandomStreamSize; i += 2) {
            m_asm.in(r1, port::kRandom);
            m_asm.stw(r1, ram(ram::kRandomStream + i));
        }
    }

    // Members are initialised in this order and later ones use earlier ones: m_wide needs
    // m_traits, and m_asm needs m_wide.
    const FamilyTraits& m_traits;
    const bool m_wide;
    const uint32_t m_ram;
    const uint32_t m_saveRam;
    Assembler m_asm;
};

} // namespace

uint32_t mainRamBase(Family family)
{
    return traitsOf(family).mainIs68000 ? 0xFF0000 : 0xC000;
}

uint32_t mainSaveRamBase(Family family)
{
    return traitsOf(family).mainIs68000 ? 0x200000 : 0x8000;
}

// Serves both vector 0 and the reset code. The stack grows down from here, so the RAM above stays
// free of it.
uint32_t mainStackTop(Family family)
{
    return traitsOf(family).mainIs68000 ? 0xFFF000 : 0xDF00;
}

ProgramImage buildMainProgram(Family family)
{
    return MainProgramWriter(family).write();
}

ProgramImage buildSoundZ80Program()
{
    // The 64-byte block ends where the copy begins, 0x1000 + 64 = 0x1040, so they do not overlap.
    // The code shares this memory and has to end below 0x1000.
    constexpr uint32_t kBlock = 0x1000;
    constexpr uint32_t kCopy = 0x1040;
    Assembler a(false);
    Assembler::Label idle = a.newLabel();
    Assembler::Label handler = a.newLabel();
    a.org(0x0000);
    a.movi(sp, 0x1FF0);
    a.jmp(idle);
    a.org(vt::kZ80InterruptAddress);
    a.jmp(handler);
    a.org(0x0040);
    a.bind(idle);
    a.wait();
    a.bra(idle);
    a.bind(handler);
    // The counter is the block's first word and is raised before the copy, so the copy holds the
    // new count.
    a.ldw(r1, kBlock);
    a.addi(r1, 1);
    a.stw(r1, kBlock);
    for (uint32_t i = 0; i < 64; i += 2) {
        a.ldw(r1, kBlock + i);
        a.stw(r1, kCopy + i);
    }
    const int16_t tones[] = {440, 220, 330, 440};
    for (uint16_t c = 0; c < 4; ++c) {
        a.moviW(r1, tones[c]);
        a.out(r1, uint16_t(port::kSoundPeriod + c));
    }
    a.rte();
    ProgramImage image;
    image.code = a.finish();
    image.labels.reset = 0;
    // The address of the handler itself, not of the jump that leads to it.
    image.labels.vblank = a.address(handler);
    return image;
}

} // namespace vcstandin
