// Rollback datagrams as any participant may send them, through a whole
// RollbackSession: the host of a roster with a second player and a spectator
// starts on a small deterministic console, and both remote ends are links of
// the harness that pass a real handshake through the session's datagram sink
// and receiveDatagram. Then each datagram of the input is led by a byte and a
// big-endian u16 size. The lead byte's bits 0-1 pick the sender (the player,
// the spectator, the host itself or an unknown id), bit 2 stamps that link's
// magic and next sequence number in, bit 3 puts the epoch off by one (bit 4
// below, else above), bit 5 lets the session take its datagrams through the
// receive hook, bit 6 plays a frame and bit 7 has the player's link send its
// next frame's input (the lead byte) as the peer's library would, so that
// predictions fail and the session rolls back. What the session sends reaches
// the links. No report-hook call, no local fault.
#include "fuzz_input.h"
#include "rbk_harness_link.h"

#include "lib/rbk/game_input.h"
#include "lib/rbk/rbk.h"
#include "netplay/rollback/rollback_session.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtEndian>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>

namespace {

constexpr quint64 kEpoch = 0x0102030405060708;

// A console whose state is its frame and a hash of the inputs it ran.
class FuzzMachine : public RollbackMachine {
public:
    bool picoGame() const override { return false; }
    QJsonObject description() const override { return QJsonObject {{"playerCount", 2}}; }
    double framesPerSecond() const override { return 60; }
    QByteArray saveState() override { return QByteArray(reinterpret_cast<const char*>(m_state.data()), sizeof m_state); }
    bool loadState(const QByteArray& state, QString& error) override
    {
        if (state.size() != qsizetype(sizeof m_state)) {
            error = QStringLiteral("state of another size");
            return false;
        }
        std::memcpy(m_state.data(), state.constData(), sizeof m_state);
        return true;
    }
    void runHiddenFrame(const FrameInput& input, bool) override
    {
        m_state[1] = m_state[1] * 31 + input.pads[0] + input.pads[1] * 7u;
        ++m_state[0];
    }
    bool achievementSnapshot(QByteArray&) override { return false; }
    bool linked() const override { return false; }
    const QImage& frameImage(int) const override { return m_image; }
    double aspectRatio(int) const override { return 4.0 / 3.0; }
    PortInputSnapshot portInputs() override { return {}; }
    bool tallVideo() override { return false; }

private:
    std::array<quint64, 2> m_state {};
    QImage m_image;
};

// A remote participant: a harness link of the given id, with the magic and
// sequence number of its last datagram.
struct Remote : HarnessLink {
    quint64 id;
    quint16 magic = 0;
    quint16 sequence = 0;
    int nextFrame = 0;

    explicit Remote(quint64 participant)
        : HarnessLink("10.1.0.1")
        , id(participant)
    {
    }
};

struct Sent {
    quint64 peer;
    QByteArray datagram;
};

void abortOnReport(void*, const char* text)
{
    std::fprintf(stderr, "report: %s\n", text);
    std::abort();
}

QByteArray withEpoch(quint64 epoch, const QByteArray& bytes)
{
    QByteArray datagram(8, '\0');
    qToBigEndian(epoch, datagram.data());
    return datagram + bytes;
}

// Hands what the remote link sent to the session.
void deliverOutbox(RollbackSession& session, Remote& remote)
{
    while (!remote.outbox.empty()) {
        const std::vector<uint8_t>& bytes = remote.outbox.front();
        remote.magic = quint16(bytes[0] | bytes[1] << 8);
        remote.sequence = quint16(bytes[2] | bytes[3] << 8);
        session.receiveDatagram(remote.id, withEpoch(kEpoch, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                                        qsizetype(bytes.size()))));
        remote.outbox.pop_front();
    }
}

// Hands what the session sent to the remote links, which forget their events.
void deliverSent(std::array<std::unique_ptr<Remote>, 2>& remotes, std::deque<Sent>& sent)
{
    while (!sent.empty()) {
        const Sent next = sent.front();
        sent.pop_front();
        require(next.datagram.size() > 8 && qFromBigEndian<quint64>(next.datagram.constData()) == kEpoch);
        for (auto& remote : remotes) {
            if (remote->id == next.peer)
                remote->link.onMessage(reinterpret_cast<const uint8_t*>(next.datagram.constData()) + 8,
                                       int(next.datagram.size() - 8));
        }
    }
    rbk::UdpProtocol::Event event;
    for (auto& remote : remotes) {
        while (remote->link.getEvent(event)) {
        }
    }
}

// Carries the remote links' datagrams to the session and the session's back,
// with one idle between.
void carry(RollbackSession& session, std::array<std::unique_ptr<Remote>, 2>& remotes, std::deque<Sent>& sent)
{
    for (auto& remote : remotes)
        deliverOutbox(session, *remote);
    QString error;
    session.idle(error);
    deliverSent(remotes, sent);
}

// A failure the session may keep is one a peer caused.
void requirePeerCaused(const QString& error)
{
    require(error.isEmpty() || error == QLatin1String("RBK participant disconnected")
            || error == QLatin1String("RBK error 14"));
}

// True when the frame ran.
bool playFrame(RollbackSession& session, FuzzMachine& machine, quint16 pad)
{
    FrameInput local;
    local.pads[0] = pad;
    FrameInput merged;
    QString error;
    const bool ran = session.synchronizeInput(local, merged, error) == 0;
    if (ran) {
        machine.runHiddenFrame(merged, false);
        session.advanceFrame(error);
    }
    requirePeerCaused(error);
    return ran;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    rbk::rbkSetReportHook(&abortOnReport, nullptr);
    std::deque<Sent> sent;
    auto owned = std::make_unique<FuzzMachine>();
    FuzzMachine& machine = *owned;
    const auto session = RollbackSession::create();
    const QJsonArray roster {QJsonObject {{"id", "0"}, {"role", 1}}, QJsonObject {{"id", "7"}, {"role", 2}},
                             QJsonObject {{"id", "9"}, {"role", 0}}};
    QString error;
    const bool started = session->start(
        std::move(owned), kEpoch, roster, 0,
        [&sent](quint64 peer, const QByteArray& datagram) {
            if (sent.size() < 1024)
                sent.push_back({peer, datagram});
        },
        error);
    require(started);
    std::array<std::unique_ptr<Remote>, 2> remotes {std::make_unique<Remote>(7), std::make_unique<Remote>(9)};
    for (auto& remote : remotes)
        remote->link.synchronize();
    for (int i = 0; i < 30; ++i)
        carry(*session, remotes, sent);
    require(playFrame(*session, machine, 0)); // past the handshake

    FuzzInput input(data, size);
    constexpr quint64 kSenders[4] = {7, 9, 0, 12345};
    for (int k = 0; k < 300 && !input.atEnd(); ++k) {
        const quint8 lead = input.byte();
        const int length = input.byte() << 8 | input.byte();
        QByteArray bytes = input.take(length);
        const quint64 sender = kSenders[lead & 3];
        Remote* remote = sender == 7 ? remotes[0].get() : sender == 9 ? remotes[1].get() : nullptr;
        if ((lead & 4) && remote && bytes.size() >= 4) {
            ++remote->sequence;
            qToLittleEndian(remote->magic, bytes.data());
            qToLittleEndian(remote->sequence, bytes.data() + 2);
        }
        const quint64 epoch = lead & 8 ? (lead & 16 ? kEpoch - 1 : kEpoch + 1) : kEpoch;
        session->receiveDatagram(sender, withEpoch(epoch, bytes));
        if (lead & 32) {
            session->idle(error);
            requirePeerCaused(error);
        }
        if (lead & 64)
            playFrame(*session, machine, quint16(lead));
        deliverSent(remotes, sent);
        // Like the peer's library, the link sends no input past its full
        // pending output.
        if ((lead & 128) && !remotes[0]->link.pendingOutputFull()) {
            Remote& player = *remotes[0];
            rbk::GameInput next;
            const std::array<quint8, PlayerInputBytes::kPlainSize> bytes {lead};
            next.init(player.nextFrame++, bytes.data(), PlayerInputBytes::kPlainSize);
            player.link.sendInput(next);
            deliverOutbox(*session, player);
        }
    }
    session->reset();
    rbk::rbkSetReportHook(nullptr, nullptr);
    return 0;
}
