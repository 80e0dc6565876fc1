// The library's sync test over the primary console: every frame is saved as
// the console's start state, replayed from the frame before and compared.
#include "core/movie_playback.h"
#include "lib/rbk/rbk.h"
#include "netplay/rollback/frame_input.h"
#include "rollback_console.h"
#include "testcore/rom_image.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// Callbacks carry no user pointer: the console they drive is named here.
struct SyncedConsole {
    // The host is borrowed from the test fixture, and the session pointer beside it is filled in
    // by the library when the session starts; this struct frees neither.
    CoreHost* host = nullptr;
    rbk::RbkSession* session = nullptr;
    // Counts the replays the library asks for through its callback. Frames the test loop runs by
    // calling emulate directly are not included.
    int advances = 0;
    int loads = 0;

    // Has to point at a live console with its host set before a callback that saves, loads or
    // advances can run, because those lambdas dereference it unchecked.
    static inline SyncedConsole* current = nullptr;

    static rbk::SessionCallbacks callbacks()
    {
        rbk::SessionCallbacks c;
        c.beginGame = [](const char*) { return true; };
        // Hands the library a heap copy, since the QByteArray is gone when the callback returns.
        // An empty state is reported as failure before anything is allocated.
        c.saveGameState = [](uint8_t** buffer, int* length, int* checksum, int) {
            const QByteArray state = current->host->movie().startState(false);
            if (state.isEmpty())
                return false;
            *buffer = new uint8_t[size_t(state.size())];
            std::memcpy(*buffer, state.constData(), size_t(state.size()));
            *length = int(state.size());
            // Both halves of the 64-bit hash are folded together so that a change in either can
            // reach the checksum, and the mask clears the sign bit to keep the int non-negative.
            const uint64_t hash = vcstandin::fnv1a64(*buffer, size_t(state.size()));
            *checksum = int((hash ^ (hash >> 32)) & 0x7FFFFFFF);
            return true;
        };
        c.loadGameState = [](const uint8_t* buffer, int length) {
            ++current->loads;
            QString error;
            // The view does not copy the library's buffer, so it must not be used after this
            // callback returns.
            const QByteArray view = QByteArray::fromRawData(reinterpret_cast<const char*>(buffer), length);
            return current->host->movie().loadStartState(view, &error, true);
        };
        c.logGameState = [](const char*, const uint8_t*, int) { return true; };
        // The cast back to uint8_t matters: the buffer came from new uint8_t[], and deleting
        // through a void pointer is undefined.
        c.freeBuffer = [](void* buffer) { delete[] static_cast<uint8_t*>(buffer); };
        c.advanceFrame = [](int) {
            ++current->advances;
            return current->emulate(false);
        };
        c.onEvent = [](rbk::SessionEvent*) { return true; };
        return c;
    }

    // One frame on the console with the library's input for it.
    bool emulate(bool shown)
    {
        uint8_t values[2] {};
        int mask = 0;
        if (rbk::rbkSynchronizeInput(session, values, int(sizeof values), &mask) != rbk::Ok)
            return false;
        FrameInput input;
        // The low byte comes first, matching how the test splits the pad: 0x0538 travels as 0x38,
        // 0x05 and is rebuilt here.
        input.pads[0] = quint16(values[0] | values[1] << 8);
        applyFrameInput(*host, input);
        if (shown)
            host->runFrame(true, false);
        else
            host->runHiddenFrame(false, 0, true, false);
        // Reported only after the console has run, because a save made from this call captures the
        // machine as it stands.
        return rbk::rbkAdvanceFrame(session) == rbk::Ok;
    }
};

// Lines of the form "Checksum %08d for frame %d matches.", by frame.
std::vector<int> matchedFrames(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    std::vector<int> frames;
    while (std::getline(lines, line)) {
        int checksum = 0;
        int frame = 0;
        char tail[16] {};
        // All three conversions must succeed. A line reading "does not match" gives the tail
        // "does" and is skipped, and the width of 15 leaves room for the terminator.
        if (std::sscanf(line.c_str(), "Checksum %d for frame %d %15s", &checksum, &frame, tail) == 3
            && std::string(tail) == "matches.")
            frames.push_back(frame);
    }
    return frames;
}

// Pads that change every few frames, the opposing directions pressed now and then.
quint16 scriptedPad(int frame)
{
    // The value holds for three frames. The product wraps in unsigned arithmetic and the shift
    // keeps its top 12 bits: frames 0 to 2 give 7 * 2654435761, which wraps to 1401181143 and
    // yields 0x538, with bits 4 and 5 both set.
    return quint16(((frame / 3 + 7) * 2654435761u) >> 20) & 0x0FFF;
}

using CoreHostSyncTest = RollbackConsoleTest;

TEST_F(CoreHostSyncTest, TheToyGameMatchesOnEveryFrame)
{
    constexpr int kFrames = 600;
    SyncedConsole console;
    console.host = &host;
    // Set before the session starts, so that a callback made during the start already finds its
    // console.
    SyncedConsole::current = &console;
    const rbk::SessionCallbacks callbacks = SyncedConsole::callbacks();
    ASSERT_EQ(rbk::rbkStartSyncTest(&console.session, &callbacks, "toy", 1, 2, 1), rbk::Ok);
    rbk::SessionPlayer player;
    player.playerNumber = 1;
    rbk::PlayerHandle handle = -1;
    ASSERT_EQ(rbk::rbkAddPlayer(console.session, &player, &handle), rbk::Ok);

    testing::internal::CaptureStdout();
    int ran = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        const quint16 pad = scriptedPad(frame);
        const uint8_t bytes[2] {uint8_t(pad), uint8_t(pad >> 8)};
        // The input is added before emulate, which fetches it back from the library. A failure
        // breaks out instead of asserting, so the capture is still ended and the session closed
        // below.
        if (rbk::rbkIdle(console.session, 0) != rbk::Ok
            || rbk::rbkAddLocalInput(console.session, handle, bytes, int(sizeof bytes)) != rbk::Ok
            || !console.emulate(true))
            break;
        ++ran;
    }
    const std::string output = testing::internal::GetCapturedStdout();
    rbk::rbkCloseSession(console.session);
    SyncedConsole::current = nullptr;

    EXPECT_EQ(ran, kFrames);
    const std::vector<int> frames = matchedFrames(output);
    // Asserted rather than expected, since the loop below indexes kFrames entries. The start of
    // the captured output is shown on failure.
    ASSERT_EQ(frames.size(), size_t(kFrames)) << output.substr(0, 400);
    // Matches must come in order without gaps or repeats, starting at frame 1: entry 0 is frame 1
    // and entry 599 is frame 600.
    for (int i = 0; i < kFrames; ++i)
        EXPECT_EQ(frames[size_t(i)], i + 1);
    // matchedFrames drops mismatch lines silently, so they are searched for separately.
    EXPECT_EQ(output.find("does not match"), std::string::npos);
    // One load and one replayed frame behind every frame.
    EXPECT_EQ(console.loads, kFrames);
    EXPECT_EQ(console.advances, kFrames);
}

} // namespace
