#pragma once

// The far side of a rollback test: a raw library peer session driving its own
// byte copy of the stand-in module (its globals apart from the primary
// console's), with the same per-player bytes and merge as the glue. It keeps
// the hash of every state the library saved, by frame, so that a test can
// compare the frames both sides confirmed.
#include "core_harness.h"
#include "lib/rbk/rbk.h"
#include "netplay/rollback/player_input.h"

#include <QByteArray>
#include <QImage>
#include <QtEndian>

#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A picture's pixels as red, green and blue bytes, row by row.
inline uint64_t pictureHash(const QImage& image)
{
    if (image.isNull())
        return 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(rgb.width()) * size_t(rgb.height()) * 3 + 8);
    for (const int extent : {rgb.width(), rgb.height()})
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(extent >> shift));
    // The unused top byte of a 32-bit pixel may hold anything.
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            for (const int channel : {qRed(row[x]), qGreen(row[x]), qBlue(row[x])})
                bytes.push_back(uint8_t(channel));
    }
    return fnv1a64(bytes);
}

class LibraryPeer {
public:
    static constexpr quint32 kHostAddress = 0x0A010001;

    // A copy of the module at copyPath; the peer is player number of count,
    // or with number 0 a spectator of the host at hostAddress.
    LibraryPeer(const std::string& copyPath, const std::vector<uint8_t>& rom, int number, int count)
        : m_number(number)
        , m_count(count)
        , m_harness(prepareCopy(copyPath))
    {
        if (!m_harness.isOpen() || !m_harness.load(rom, "toy.md"))
            throw std::runtime_error("the peer's module copy does not run the toy game");
        m_harness.run(1);
        m_inputs.resize(size_t(count));
    }

    ~LibraryPeer()
    {
        if (m_session) {
            Scope scope(this);
            rbk::rbkCloseSession(m_session);
        }
    }

    // Starts the library session with every other player at the host's
    // synthetic address (10.1.0.1 + number - 1, port 1).
    int start()
    {
        Scope scope(this);
        const rbk::TransportHooks hooks {this, &sendHook, &receiveHook};
        rbk::rbkSetTransportHooks(&hooks);
        rbk::SessionCallbacks callbacks;
        callbacks.beginGame = [](const char*) { return true; };
        callbacks.saveGameState = &save;
        callbacks.loadGameState = &load;
        callbacks.logGameState = [](const char*, const uint8_t*, int) { return true; };
        callbacks.freeBuffer = &release;
        callbacks.advanceFrame = &replay;
        callbacks.onEvent = &event;
        int result = rbk::Ok;
        if (m_number == 0) {
            const std::string host = "10.1.0." + std::to_string(hostAddress - kHostAddress + 1);
            result = rbk::rbkStartSpectating(&m_session, &callbacks, "VimoCorvisio", m_count, 7, 0, host.c_str(), 1,
                                             nullptr, 0);
        } else {
            result = rbk::rbkStartPeerSession(&m_session, &callbacks, "VimoCorvisio", m_count, 7, 0, nullptr, 0);
        }
        rbk::rbkSetTransportHooks(nullptr);
        for (int number = 1; m_number > 0 && number <= m_count && result == rbk::Ok; ++number) {
            rbk::SessionPlayer player;
            player.kind = number == m_number ? rbk::LocalPlayer : rbk::RemotePlayer;
            player.playerNumber = number;
            if (number != m_number) {
                const std::string address = "10.1.0." + std::to_string(number);
                std::memcpy(player.address, address.c_str(), address.size());
                player.port = 1;
            }
            rbk::PlayerHandle handle = 0;
            result = rbk::rbkAddPlayer(m_session, &player, &handle);
            if (number == m_number)
                m_handle = handle;
        }
        if (result == rbk::Ok && disconnectTimeoutMs > 0) {
            rbk::rbkSetDisconnectTimeout(m_session, disconnectTimeoutMs);
            rbk::rbkSetDisconnectNotifyStart(m_session, disconnectNotifyMs);
        }
        return result;
    }

    // One frame when the library is ready for it: true when it ran.
    bool step(quint16 pad)
    {
        Scope scope(this);
        if (!m_running) {
            rbk::rbkIdle(m_session, 0);
            return false;
        }
        if (!m_added && m_number > 0) {
            quint8 bytes[7];
            FrameInput local;
            local.pads[0] = pad;
            encodePlayerInput(local, 0, 7, bytes);
            const int added = rbk::rbkAddLocalInput(m_session, m_handle, bytes, 7);
            if (added != rbk::Ok) {
                check(added == rbk::PredictionThreshold, "local input", added);
                rbk::rbkIdle(m_session, 0);
                return false;
            }
            m_added = true;
        }
        const int synchronized = synchronize();
        if (synchronized != rbk::Ok) {
            // A spectator waits for the host's inputs.
            check(synchronized == rbk::PredictionThreshold || (m_number == 0 && synchronized == rbk::NotSynchronized),
                  "synchronize", synchronized);
            rbk::rbkIdle(m_session, 0);
            return false;
        }
        m_emulated = m_frames;
        runFrame();
        check(rbk::rbkAdvanceFrame(m_session) == rbk::Ok, "advance", 0);
        m_added = false;
        ++m_frames;
        return true;
    }

    // The last frame whose inputs the peer holds from every player.
    int confirmedFrame()
    {
        int frame = -1;
        return rbk::rbkGetConfirmedFrame(m_session, &frame) == rbk::Ok ? frame : -1;
    }

    void idle()
    {
        Scope scope(this);
        rbk::rbkIdle(m_session, 0);
    }

    // Starts from the host's machine, as a client starts from its snapshot.
    bool adoptState(const QByteArray& state)
    {
        return m_harness.unserialize(std::vector<uint8_t>(state.begin(), state.end()));
    }

    // Library bytes from the host, without the epoch.
    void deliver(const QByteArray& bytes) { m_inbox.push_back({kHostAddress, bytes}); }
    // Library bytes from the player at a roster address.
    void deliverFrom(quint32 address, const QByteArray& bytes) { m_inbox.push_back({address, bytes}); }

    // Whether the hashes of saved states and pictures are kept (they cost a
    // pass over every state and picture).
    bool keepHashes = true;
    // When above 0, the link timeouts start sets (else the library's own).
    int disconnectTimeoutMs = 0;
    int disconnectNotifyMs = 0;
    // The host a spectator watches: 10.1.0.1 + its place in the roster.
    quint32 hostAddress = kHostAddress;
    std::function<void(const QByteArray&)> sendToHost;
    // When set, every player is reached: the bytes and the address they go to.
    std::function<void(quint32 address, const QByteArray&)> sendToPlayer;
    std::map<int, uint64_t> savedStates; // frame -> hash of the state saved last for it
    std::map<int, uint64_t> pictures;    // frame -> hash of the picture its last run made
    int loads = 0;
    int frames() const { return m_frames; }
    bool running() const { return m_running; }
    std::string failure;

private:
    class Scope {
    public:
        explicit Scope(LibraryPeer* peer) : m_saved(s_current) { s_current = peer; }
        ~Scope() { s_current = m_saved; }

    private:
        LibraryPeer* m_saved;
    };

    static CoreHarness::Pointer noPointer() { return {}; }

    static std::string prepareCopy(const std::string& copyPath)
    {
        std::filesystem::copy_file(CoreHarness::modulePath("vcstandin"), copyPath,
                                   std::filesystem::copy_options::overwrite_existing);
        return copyPath;
    }

    void check(bool condition, const char* what, int result)
    {
        if (!condition && failure.empty())
            failure = std::string(what) + " " + std::to_string(result);
    }

    int synchronize()
    {
        std::vector<quint8> buffer(size_t(7 * m_count), 0);
        int disconnected = 0;
        const int result = rbk::rbkSynchronizeInput(m_session, buffer.data(), int(buffer.size()), &disconnected);
        if (result != rbk::Ok)
            return result;
        check(disconnected == 0, "disconnect flags", disconnected);
        for (int k = 0; k < m_count; ++k)
            m_inputs[size_t(k)] = {k + 1, decodePlayerInput(buffer.data() + 7 * k, 7)};
        const FrameInput merged = mergeFrameInputs(m_inputs, 0);
        for (int port = 0; port < 8; ++port)
            m_harness.pads[port] = merged.pads[size_t(port)];
        return rbk::Ok;
    }

    static bool save(uint8_t** buffer, int* length, int* checksum, int frame)
    {
        LibraryPeer& peer = *s_current;
        const std::vector<uint8_t> state = peer.m_harness.serialize();
        *buffer = new uint8_t[state.size()];
        std::memcpy(*buffer, state.data(), state.size());
        *length = int(state.size());
        *checksum = 0;
        if (peer.keepHashes)
            peer.savedStates[frame] = fnv1a64(state);
        peer.m_bufferFrames[*buffer] = frame;
        return true;
    }

    static bool load(const uint8_t* buffer, int length)
    {
        LibraryPeer& peer = *s_current;
        ++peer.loads;
        const auto saved = peer.m_bufferFrames.find(buffer);
        peer.check(saved != peer.m_bufferFrames.end(), "load of an unknown buffer", length);
        if (saved != peer.m_bufferFrames.end())
            peer.m_emulated = saved->second;
        peer.check(peer.m_harness.unserialize(std::vector<uint8_t>(buffer, buffer + length)), "load", length);
        return true;
    }

    static bool replay(int)
    {
        LibraryPeer& peer = *s_current;
        peer.check(peer.synchronize() == rbk::Ok, "replay synchronize", 0);
        peer.runFrame();
        peer.check(rbk::rbkAdvanceFrame(peer.m_session) == rbk::Ok, "replay advance", 0);
        return true;
    }

    static void release(void* buffer)
    {
        if (s_current)
            s_current->m_bufferFrames.erase(static_cast<const uint8_t*>(buffer));
        delete[] static_cast<uint8_t*>(buffer);
    }

    // Runs frame m_emulated and keeps the hash of the picture it made.
    void runFrame()
    {
        m_harness.run(1);
        if (!keepHashes) {
            ++m_emulated;
            return;
        }
        static constexpr QImage::Format kFormats[] {QImage::Format_RGB555, QImage::Format_RGB32,
                                                    QImage::Format_RGB16};
        const int format = m_harness.pixelFormat;
        QImage image;
        if (format >= 0 && format < 3 && !m_harness.frame.empty())
            image = QImage(m_harness.frame.data(), int(m_harness.frameWidth), int(m_harness.frameHeight),
                           qsizetype(m_harness.framePitch), kFormats[format]);
        pictures[m_emulated] = pictureHash(image);
        ++m_emulated;
    }

    static bool event(rbk::SessionEvent* event)
    {
        LibraryPeer& peer = *s_current;
        if (event->code == rbk::EventRunning)
            peer.m_running = true;
        if (event->code == rbk::EventDisconnectedFromPeer)
            peer.check(false, "disconnected", event->data[0]);
        return true;
    }

    // Only the host is reached, unless every player is; datagrams to other
    // players go nowhere.
    static int sendHook(void* user, uint32_t address, uint16_t, const char* data, int size)
    {
        LibraryPeer& peer = *static_cast<LibraryPeer*>(user);
        if (peer.sendToPlayer)
            peer.sendToPlayer(address, QByteArray(data, size));
        else if (peer.sendToHost && address == kHostAddress)
            peer.sendToHost(QByteArray(data, size));
        return size;
    }

    static int receiveHook(void* user, uint32_t* address, uint16_t* port, char* buffer, int capacity)
    {
        LibraryPeer& peer = *static_cast<LibraryPeer*>(user);
        if (peer.m_inbox.empty())
            return 0;
        const auto [from, bytes] = peer.m_inbox.front();
        peer.m_inbox.pop_front();
        if (bytes.size() > capacity)
            return -1;
        std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
        *address = from;
        *port = 1;
        return int(bytes.size());
    }

    static inline thread_local LibraryPeer* s_current = nullptr;

    int m_number;
    int m_count;
    CoreHarness m_harness;
    rbk::RbkSession* m_session = nullptr;
    rbk::PlayerHandle m_handle = 0;
    bool m_running = false;
    bool m_added = false;
    int m_frames = 0;
    int m_emulated = 0; // the frame the console runs next
    std::map<const uint8_t*, int> m_bufferFrames;
    std::vector<RollbackPlayerInput> m_inputs;
    std::deque<std::pair<quint32, QByteArray>> m_inbox;
};

// One direction of a lossy network: seeded loss, a delay of minDelay to
// maxDelay steps, so that datagrams overtake each other, and duplicates.
class LossyLink {
public:
    LossyLink(unsigned seed, double loss, double duplicates, int minDelaySteps, int maxDelaySteps)
        : m_random(seed)
        , m_loss(loss)
        , m_duplicates(duplicates)
        , m_minDelay(minDelaySteps)
        , m_maxDelay(maxDelaySteps)
    {
    }

    void send(const QByteArray& bytes)
    {
        std::uniform_real_distribution<double> chance(0, 1);
        if (chance(m_random) < m_loss)
            return;
        const int copies = chance(m_random) < m_duplicates ? 2 : 1;
        for (int copy = 0; copy < copies; ++copy) {
            std::uniform_int_distribution<int> delay(m_minDelay, m_maxDelay);
            m_inFlight.push_back({m_step + delay(m_random), bytes});
        }
    }

    // Hands over what is due at this step.
    void deliver(const std::function<void(const QByteArray&)>& receive)
    {
        ++m_step;
        std::vector<Flight> later;
        std::vector<Flight> due;
        for (Flight& flight : m_inFlight)
            (flight.at <= m_step ? due : later).push_back(std::move(flight));
        m_inFlight = std::move(later);
        for (const Flight& flight : due)
            receive(flight.bytes);
    }

private:
    struct Flight {
        qint64 at;
        QByteArray bytes;
    };

    std::mt19937 m_random;
    double m_loss;
    double m_duplicates;
    int m_minDelay;
    int m_maxDelay;
    qint64 m_step = 0;
    std::vector<Flight> m_inFlight;
};
