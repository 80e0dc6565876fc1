// The state of a linked pair: slots, rewind and start states over both
// consoles, and the blobs a pair refuses without changing anything.
#include "core/core_host.h"
#include "support/emulation_thread.h"
#include "support/file_bytes.h"
#include "support/standin_module.h"
#include "testcore/fixture/rom_writer.h"
#include "tests/core/toy_cartridge_test.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

namespace {

using vcstandin::Family;
using vcstandin::ToyHeader;

// The result is 32 bytes, the 16-byte MD5 of console 1's frame followed by that of console 2, so a
// difference on either side of the pair changes the value. play() stores one such value per frame,
// which keeps long runs cheap to hold and compare.
QByteArray pictures(CoreHost& host)
{
    const auto digest = [](const QImage& image) {
        // sizeInBytes() counts whole scan lines, so padding at the end of a row would be hashed
        // along with the pixels.
        return QCryptographicHash::hash(QByteArrayView(image.constBits(), image.sizeInBytes()),
                                        QCryptographicHash::Md5);
    };
    return digest(host.consoleFrameImage(1)) + digest(host.consoleFrameImage(2));
}

// The per-frame pictures of both consoles over frames of scripted input.
std::vector<QByteArray> play(CoreHost& host, int frames)
{
    std::vector<QByteArray> list;
    for (int frame = 0; frame < frames; ++frame) {
        // The buttons depend on nothing but the frame index, and the index restarts at 0 in each
        // call. Two calls with the same length therefore feed identical input, and equal pictures
        // show equal starting states. Frame 52, for example, gives 260 % 256 = 4.
        host.setPadButtons(0, quint32(frame * 5) % 256);
        // The second pad leaves its pattern on frames 7, 47 and 87, so a run of 100 frames presses
        // R three times and a run of 50 twice.
        host.setPadButtons(1, frame % 40 == 7 ? 1u << VCORE_JOYPAD_R : quint32(frame * 11) % 256);
        host.runFrame(true, true);
        list.push_back(pictures(host));
    }
    return list;
}

class LinkPairStateTest : public ToyCartridgeTest {
protected:
    // This hides the base class's game(), hence the qualified call, and gives each toy cartridge
    // of the suite the save RAM header.
    QString game(const QString& name, Family family = Family::MegaDrive) const
    {
        return ToyCartridgeTest::game(name, family, ToyHeader::kSaveRam);
    }

    // A linked pair that has run a little, on the emulation thread.
    void onLinkedPair(const QString& path, const std::function<void(CoreHost&)>& work)
    {
        // The host is created and destroyed inside the lambda, so its whole life is on the
        // emulation thread. A failed ASSERT leaves just this lambda: work is then skipped, while
        // the test body carries on after the call.
        runOnEmulationThread([&] {
            CoreHost host = console();
            QString error;
            // The cable goes in before the ROM is loaded, and the peer is checked after the load.
            // The 30 frames that follow move the pair away from its power-on state before work
            // sees it.
            ASSERT_TRUE(host.setLinkCable(true, &error));
            ASSERT_TRUE(host.loadRom(path, &error)) << error.toStdString();
            ASSERT_TRUE(host.peer);
            play(host, 30);
            work(host);
        });
    }
};

// The slot, the rewind state and the start state go through the same proof: take the state, play a
// script, restore, play the same script again and compare the pictures of both consoles frame by
// frame. Each part starts where the one before it ended, not from a fresh load.
TEST_F(LinkPairStateTest, SlotsRewindAndStartStatesCoverBothConsoles)
{
    StandInModule module;
    for (const auto& [file, family, magic] : {std::tuple {"toy.md", Family::MegaDrive, "VCLINK01"},
                                              std::tuple {"toy.gg", Family::GameGear, "VCGGLK01"}}) {
        SCOPED_TRACE(file);
        // magic is a structured binding, which a lambda could not capture by name before C++20, so
        // the init-capture turns it into an ordinary variable.
        onLinkedPair(game(QString::fromLatin1(file), family), [&, magic = magic](CoreHost& host) {
            QString error;
            ASSERT_TRUE(host.stateFiles().saveSlot(0, &error)) << error.toStdString();
            const QString slot = host.stateSlotPath(0);
            EXPECT_TRUE(slot.endsWith(".link.slot0.vcs"));
            // The magic may stand anywhere in the slot file; the test does not tie it to an
            // offset.
            EXPECT_TRUE(fileBytes(slot).contains(magic));
            const std::vector<QByteArray> afterSave = play(host, 100);
            StateLoadStatus status {};
            ASSERT_TRUE(host.stateFiles().loadSlot(0, &error, &status)) << error.toStdString();
            EXPECT_EQ(play(host, 100), afterSave);

            const QByteArray rewind = host.rewindState();
            ASSERT_FALSE(rewind.isEmpty());
            const std::vector<QByteArray> afterRewind = play(host, 50);
            ASSERT_TRUE(host.loadRewindState(rewind));
            EXPECT_EQ(play(host, 50), afterRewind);

            const QByteArray start = host.movie().startState(true);
            ASSERT_FALSE(start.isEmpty());
            const std::vector<QByteArray> afterStart = play(host, 50);
            ASSERT_TRUE(host.movie().loadStartState(start, &error, false)) << error.toStdString();
            EXPECT_EQ(play(host, 50), afterStart);
        });
    }
}

// The blob is taken by value, so the caller's copy stays intact. Each console has a 32-bit
// big-endian field: bytes 40 to 43 for console 0 and 44 to 47 for console 1. The blob must have at
// least 48 bytes.
QByteArray withLatch(QByteArray blob, int console, quint32 latch)
{
    qToBigEndian(latch, blob.data() + 40 + 4 * console);
    return blob;
}

// The pair is saved, then played five frames further, and that later state is the reference. A
// blob that was applied even in part before its refusal would show up as a difference from it.
TEST_F(LinkPairStateTest, RefusedBlobsChangeNothing)
{
    StandInModule module;
    StandInModule peerModule("vcstandin", true);
    onLinkedPair(game("toy.md"), [&](CoreHost& host) {
        const QByteArray pair = host.serializeState();
        ASSERT_EQ(pair.left(8), "VCLINK01");
        // Both calls must give the same bytes for a linked pair, which lets the rest of the test
        // use saveLinkedState() as its snapshot.
        ASSERT_EQ(pair, host.saveLinkedState());
        play(host, 5);
        const QByteArray now = host.saveLinkedState();

        std::vector<std::pair<std::string, QByteArray>> refused {
            {"Game Gear magic", QByteArray("VCGGLK01") + pair.mid(8)},
            {"one byte more", pair + '\0'},
            {"one byte less", pair.chopped(1)},
        };
        QByteArray wrongSection = pair;
        // The big-endian size at offset 12 grows by one while the blob keeps its length, so the
        // total length is right and just the field disagrees with it.
        qToBigEndian(qFromBigEndian<quint32>(pair.constData() + 12) + 1, wrongSection.data() + 12);
        refused.emplace_back("wrong section size", wrongSection);
        // The mode sits in bits 8 to 10, so mode 7 becomes 0x700. The values left out are 0, 4 and
        // 6; the last two are the 0x400 and 0x600 accepted further down.
        for (quint32 mode : {1u, 2u, 3u, 5u, 7u})
            refused.emplace_back("mode " + std::to_string(mode), withLatch(pair, 0, mode << 8));
        // Bits 0 and 1 are legal, as the accepted 0x003 shows, and bits 8 to 10 belong to the
        // mode. Each remaining bit is set alone, even ones for console 0 and odd ones for console
        // 1, so both fields are covered.
        for (int bit = 2; bit < 32; ++bit) {
            if (bit < 8 || bit > 10)
                refused.emplace_back("bit " + std::to_string(bit), withLatch(pair, bit % 2, 1u << bit));
        }
        for (const auto& [what, blob] : refused) {
            EXPECT_FALSE(host.unserializeState(blob)) << what;
            EXPECT_EQ(host.saveLinkedState(), now) << what << ": both states as they were";
        }
        // These restores succeed and so change the pair, which is why the original blob is loaded
        // again before the next part.
        for (quint32 latch : {0x400u, 0x600u, 0x003u})
            EXPECT_TRUE(host.unserializeState(withLatch(pair, 1, latch))) << std::hex << latch;

        // A restore that fails half-way goes back to the pair as it was.
        ASSERT_TRUE(host.unserializeState(pair));
        // Three frames put the pair past the blob it is about to restore. Without them, a rollback
        // and a completed restore would leave the same bytes.
        play(host, 3);
        const QByteArray before = host.saveLinkedState();
        ASSERT_EQ(peerModule.control("link_audio_fail=load@1"), 1);
        EXPECT_FALSE(host.restoreLinkedState(pair, true));
        EXPECT_TRUE(host.gameLoaded);
        EXPECT_EQ(host.saveLinkedState(), before);
    });
}

// The same host and the same game are used for saving and loading, so the cable is the one thing
// that differs when the file is refused.
TEST_F(LinkPairStateTest, APairFileIsRefusedWithTheCableOff)
{
    StandInModule module;
    const QString path = game("toy.md");
    const QString file = data.filePath("pair.vcs");
    onLinkedPair(path, [&](CoreHost& host) {
        QString error;
        ASSERT_TRUE(host.stateFiles().saveFile(file, &error)) << error.toStdString();
        ASSERT_TRUE(host.setLinkCable(false, &error));
        StateLoadStatus status {};
        EXPECT_FALSE(host.stateFiles().loadFile(file, &error, &status));
        EXPECT_EQ(error, QStringLiteral("Сохранение относится к другой игре или сборке ядра."));
    });
}

} // namespace
