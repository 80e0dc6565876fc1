// Whom the running game's lost time is charged to, from what the host's relay
// passed of each player's input.
#include "netplay/input_relay_witness.h"

#include "lib/rbk/network/udp_msg.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtEndian>

#include <functional>
#include <vector>

namespace {

using Charge = InputRelayWitness::Charge;

class FakeClock final : public vimo::net::NetClock {
public:
    qint64 nowMs() const override { return now; }
    qint64 now = 0;
};

constexpr quint64 kEpoch = 5;
// Q is player 3, V the honest player 2 whose view lacks Q's frame kFrame.
constexpr quint64 kQ = 3;
constexpr quint64 kV = 2;
constexpr int kFrame = 10;
constexpr quint16 kMagic = 0x4242;

QByteArray tagged(quint64 epoch, const QByteArray& message)
{
    QByteArray datagram(8, Qt::Uninitialized);
    qToBigEndian(epoch, datagram.data());
    return datagram + message;
}

QByteArray header(quint16 magic, quint16 sequence, quint8 type, int size)
{
    QByteArray bytes(size, '\0');
    rbk::wire::write16(reinterpret_cast<uint8_t*>(bytes.data()), magic);
    rbk::wire::write16(reinterpret_cast<uint8_t*>(bytes.data()) + 2, sequence);
    bytes[4] = char(type);
    return bytes;
}

// An Input message carrying frames first..newest without changes.
QByteArray input(int first, int newest, quint16 sequence, quint16 magic = kMagic, quint64 epoch = kEpoch)
{
    const int frames = newest - first + 1;
    QByteArray bytes = header(magic, sequence, rbk::wire::Input, rbk::wire::kInputBits + (frames + 7) / 8);
    auto* body = reinterpret_cast<uint8_t*>(bytes.data());
    rbk::wire::write32(body + rbk::wire::kInputStartFrame, uint32_t(first));
    rbk::wire::write16(body + rbk::wire::kInputBitCount, uint16_t(frames));
    body[rbk::wire::kInputSize] = 1;
    return tagged(epoch, bytes);
}

QByteArray syncReply(quint16 magic = kMagic)
{
    return tagged(kEpoch, header(magic, 1, rbk::wire::SyncReply, rbk::wire::kSyncReplySize));
}

struct Relay {
    FakeClock clock;
    InputRelayWitness witness {clock};

    Relay() { witness.hostSent(tagged(kEpoch, QByteArray(5, '\0'))); }

    void at(qint64 ms) { clock.now = ms; }
    // Q's frames 0..newest to the host.
    void toHost(int newest) { witness.passed(kQ, 0, input(0, newest, 2)); }
    // Q's handshake reply and frames 0..newest passed on to V.
    void toV(int newest, quint16 magic = kMagic)
    {
        witness.passed(kQ, kV, syncReply());
        witness.passed(kQ, kV, input(0, newest, 2, magic));
    }
    void lostOnV(qint64 ms, quint64 lacking = kQ, quint64 epoch = kEpoch, int frame = kFrame)
    {
        witness.lost({kV, ms, true, lacking, frame, epoch});
    }
};

// Each course of Q's frame kFrame, and the reports of V's wait for it: V is
// charged when the relay passed the frame on time or never had it, Q when it
// passed it late or not at all while Q's frames to the host came on time.
TEST(InputRelayWitness, ChargesWhoeverWithheldTheFrameTheWaitLacked)
{
    struct Case {
        const char* name;
        std::function<void(Relay&)> course;
        std::vector<Charge> charges;
    };
    const Case cases[] = {
        {"passed on time", [](Relay& r) { r.toHost(12); r.at(10); r.toV(12); r.at(1000); r.lostOnV(40); }, {{kV, 40}}},
        {"passed on time, ahead of Q's own copy to the host",
         [](Relay& r) { r.toV(12); r.at(400); r.toHost(12); r.at(1000); r.lostOnV(40); }, {{kV, 40}}},
        {"never passed while Q's frames came to the host", [](Relay& r) { r.toHost(12); r.at(1000); r.lostOnV(40); },
         {{kQ, 40}}},
        {"an older frame passed, not the one lacked",
         [](Relay& r) { r.toHost(12); r.toV(kFrame - 1); r.at(1000); r.lostOnV(40); }, {{kQ, 40}}},
        {"passed a second and a half late", [](Relay& r) { r.toHost(12); r.at(1500); r.toV(12); r.lostOnV(40); },
         {{kQ, 40}}},
        {"passed after the tolerance, reported within it",
         [](Relay& r) {
             r.toHost(12);
             r.at(100);
             r.lostOnV(40);
             r.at(InputRelayWitness::kOnTimeMs + 50);
             r.toV(12);
         },
         {{kQ, 40}}},
        {"passed within the tolerance, reported before", [](Relay& r) {
             r.toHost(12);
             r.at(100);
             r.lostOnV(40);
             r.at(InputRelayWitness::kOnTimeMs - 50);
             r.toV(12);
         },
         {{kV, 40}}},
        {"the frame never came to the host", [](Relay& r) {
             r.toHost(kFrame - 1);
             r.toV(kFrame - 1);
             r.lostOnV(40);
             r.at(InputRelayWitness::kSettleMs + 1);
         },
         {{kV, 40}}},
        {"passed with another magic than the handshake's",
         [](Relay& r) { r.toHost(12); r.toV(12, kMagic + 1); r.at(1000); r.lostOnV(40); }, {{kQ, 40}}},
        {"passed tagged with another epoch", [](Relay& r) {
             r.toHost(12);
             r.witness.passed(kQ, kV, syncReply());
             r.witness.passed(kQ, kV, input(0, 12, 2, kMagic, kEpoch + 1));
             r.at(1000);
             r.lostOnV(40);
         },
         {{kQ, 40}}},
        {"passed past a gap", [](Relay& r) {
             r.toHost(12);
             r.toV(5);
             r.witness.passed(kQ, kV, input(8, 12, 3));
             r.at(1000);
             r.lostOnV(40);
         },
         {{kQ, 40}}},
        {"passed with a sequence number behind the window", [](Relay& r) {
             r.toHost(12);
             r.toV(5);
             r.witness.passed(kQ, kV, input(0, 12, 40000));
             r.at(1000);
             r.lostOnV(40);
         },
         {{kQ, 40}}},
        {"a wait of an older epoch", [](Relay& r) { r.toHost(12); r.at(1000); r.lostOnV(40, kQ, kEpoch - 1); },
         {{kV, 40}}},
        {"a wait for the host's own input", [](Relay& r) { r.toHost(12); r.at(1000); r.lostOnV(40, 0); }, {{kV, 40}}},
        {"a wait that lacks nobody's input", [](Relay& r) {
             r.toHost(12);
             r.at(1000);
             r.witness.lost({kV, 40, false, 0, -1, 0});
         },
         {{kV, 40}}},
        {"the epoch ends with the frame at the host, unpassed", [](Relay& r) {
             r.toHost(12);
             r.at(100);
             r.lostOnV(40);
             r.at(200);
             r.witness.hostSent(tagged(kEpoch + 1, QByteArray(5, '\0')));
         },
         {{kV, 40}}},
    };
    for (const Case& item : cases) {
        Relay relay;
        item.course(relay);
        EXPECT_EQ(relay.witness.takeCharges(), item.charges) << item.name;
    }
}

// A wait whose frame is still on its way is held, not charged to anyone, and
// charged once, in the order the waits came.
TEST(InputRelayWitness, HoldsAWaitUntilItsFramesPassingIsKnown)
{
    Relay relay;
    relay.toHost(12);
    relay.at(100);
    relay.lostOnV(40);
    relay.witness.lost({kQ, 7, false, 0, -1, 0});
    EXPECT_EQ(relay.witness.takeCharges(), (std::vector<Charge> {{kQ, 7}}));
    relay.at(120);
    EXPECT_EQ(relay.witness.takeCharges(), std::vector<Charge> {});
    relay.at(100 + InputRelayWitness::kOnTimeMs + 1);
    EXPECT_EQ(relay.witness.takeCharges(), (std::vector<Charge> {{kQ, 40}}));
    EXPECT_EQ(relay.witness.takeCharges(), std::vector<Charge> {});
}

} // namespace
