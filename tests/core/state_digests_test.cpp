// The state compatibility digest a state file carries and the network
// compatibility digest netplay peers compare.
#include "state_test_console.h"

namespace {

using vcstandin::Family;
using vcstandin::ToyHeader;

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

class StateDigests : public StateTest {
protected:
    // A stand-in for the link peer: the digests only ask whether one is there.
    void attachPeer(CoreHost& host) const
    {
        // The peer is built with the address of host, so the tests drop it again while host still
        // exists.
        host.peer = std::make_unique<CoreHost>(QString::fromStdString(module.path()), data.path(), &host);
    }
};

// The digest is the core identity as it is, or the SHA-256 of the identity followed by one tag.
// For two linked Mega Drive cores that is sha256(coreIdentity + "md-link-state-v1").
TEST_F(StateDigests, StateDigestTable)
{
    // Some rows fix which property wins when a game has more than one: PapBoth.md has both Paprium
    // flags and Sega CD hardware, and gets the CD tag. The flag alone is not enough: under the
    // default core, which lacks the entry point, PapCd.md gets no tag at all.
    const struct {
        const char* name;
        GameRecipe game;
        bool peer;
        QByteArray tag; // empty: coreIdentity itself
        const char* variant = "vcstandin";
    } cases[] = {
        {"plain cartridge", {"Racer.md"}, false, {}},
        {"master system cartridge", {"Racer.sms", 0, 0, Family::MasterSystem}, false, {}},
        {"firecore", {"Fire.atf", 0, 0, Family::Firecore}, false, "vimocorvisio-firecore-state-v1"},
        {"firecore linked", {"Fire.atf", 0, 0, Family::Firecore}, true, "vimocorvisio-firecore-state-v1:md-link-v1"},
        {"mega drive pair", {"Racer.md"}, true, "md-link-state-v1"},
        {"game gear pair", {"Racer.gg", 0, 0, Family::GameGear}, true, "gg-link-state-v1"},
        {"paprium", {"Pap.md", ToyHeader::kPaprium}, false, "vimocorvisio-gpx-f27655b-paprium-v1"},
        {"paprium cd", {"PapCd.md", ToyHeader::kPapriumCd}, false, "vimocorvisio-gpx-f27655b-paprium-cd-v1",
         "vcstandin-paprium-cd"},
        {"paprium cd before paprium and sega cd hardware",
         {"PapBoth.md", ToyHeader::kPaprium | ToyHeader::kPapriumCd, kSegaCdHardware}, false,
         "vimocorvisio-gpx-f27655b-paprium-cd-v1", "vcstandin-paprium-cd"},
        {"paprium cd mode off", {"PapCd.md"}, false, {}, "vcstandin-paprium-cd"},
        {"paprium cd without the entry point", {"PapCd.md", ToyHeader::kPapriumCd}, false, {}},
        {"cartridge on sega cd hardware", {"Mode1.md", 0, kSegaCdHardware}, false, "vimocorvisio-cd-mode1-state-v1md"},
        {"32x cartridge", {"Star.32x", 0, 0, Family::Mega32x}, false, "vimocorvisio-32x-state-v1"},
    };
    for (const auto& c : cases) {
        const QString path = game(c.game);
        runOnEmulationThread([&] {
            SCOPED_TRACE(c.name);
            auto host = console(c.variant);
            open(*host, path);
            if (c.peer)
                attachPeer(*host);
            // The fixed length of 32 bytes keeps the border between identity and tag clear, so two
            // different pairs cannot join to the same input.
            ASSERT_EQ(host->coreIdentity.size(), 32);
            const QByteArray expected = c.tag.isEmpty() ? host->coreIdentity : sha256(host->coreIdentity + c.tag);
            EXPECT_EQ(host->stateCompatibility(), expected);
            host->peer.reset();
        });
    }
}

// Unlike the state digest, this one leaves coreIdentity out. The hash input is text: a fixed name,
// the core's ABI tag, then the parts for link, raw reader and Firecore in that order. The order
// counts, since the same parts arranged otherwise hash to another digest and peers would not
// match.
TEST_F(StateDigests, NetworkDigestNamesTheAbiTagAndTheHardware)
{
    const QString racer = game();
    const QString fire = game({"Fire.atf", 0, 0, Family::Firecore});
    const QString handheld = game({"Racer.gg", 0, 0, Family::GameGear});
    const QByteArray prefix = "VimoCorvisio-network-state:vcstandin-network-v1";
    const struct {
        const char* name;
        const char* controls;
        QString game;
        bool peer;
        QByteArray input; // empty: no digest
        const char* variant = "vcstandin";
    } cases[] = {
        {"cartridge", "", racer, false, prefix},
        {"linked", "", racer, true, prefix + ":md-link-v1"},
        {"game gear linked", "", handheld, true, prefix + ":gg-link-v2"},
        {"firecore", "", fire, false, prefix + ":firecore-v4"},
        {"no tag", "network_state_abi=null", racer, false, {}},
        {"empty tag", "network_state_abi=empty", racer, false, {}},
        {"raw backup ram reader", "", racer, false, prefix + ":rewind-native-v1", "vcstandin-bram-raw"},
        {"raw reader linked", "", racer, true, prefix + ":md-link-v1:rewind-native-v1", "vcstandin-bram-raw"},
        {"raw reader firecore", "", fire, false, prefix + ":rewind-native-v1:firecore-v4", "vcstandin-bram-raw"},
    };
    for (const auto& c : cases) {
        // The reset takes back the control of the row before; otherwise the null tag of one case
        // would carry over into the rows after it.
        ASSERT_GE(module.control(std::string("reset;") + c.controls), 0);
        runOnEmulationThread([&] {
            SCOPED_TRACE(c.name);
            auto host = console(c.variant);
            EXPECT_TRUE(host->networkStateCompatibility().isEmpty()) << "no game";
            open(*host, c.game);
            if (c.peer)
                attachPeer(*host);
            // An unusable ABI tag gives an empty digest and not the SHA-256 of empty input, which
            // would be 32 bytes long and make two such cores seem to match.
            EXPECT_EQ(host->networkStateCompatibility(), c.input.isEmpty() ? QByteArray() : sha256(c.input));
            host->peer.reset();
        });
    }
}

// The Paprium CD mode runs on Sega CD hardware, whatever the cartridge's
// hardware code says.
TEST_F(StateDigests, PapriumCdModeCountsAsSegaCdHardware)
{
    const QString path = game({"PapCd.md", ToyHeader::kPapriumCd});
    StandInModule papriumCd("vcstandin-paprium-cd");
    for (const bool active : {false, true}) {
        // The mode is set before the console loads the game, on the core variant which that
        // console uses.
        ASSERT_EQ(papriumCd.control(active ? "paprium_cd=1" : "paprium_cd=0"), 1);
        runOnEmulationThread([&] {
            SCOPED_TRACE(active ? "active" : "off");
            auto host = console("vcstandin-paprium-cd");
            open(*host, path);
            EXPECT_EQ(host->isSegaCdActive(), active);
            // The mask covers bits 24 to 33, ten channels in all. They are reported together or
            // not at all: comparing with the whole mask fails if a single one is absent.
            EXPECT_EQ(host->debugCapabilities().channels & 0x3FF000000ull, active ? 0x3FF000000ull : 0u);
        });
    }
}

} // namespace
