// The movie controller topology reader over arbitrary JSON text. The first
// byte picks the input profile and the stored players' hardware; the rest is
// the topology. A refusal names one of the four warnings and leaves the
// result alone; an accepted topology stays within the hardware the profile
// can have, keeps the stored bindings and reads the same a second time.
#include "fuzz_input.h"
#include "input/movie_controller_topology.h"

#include <cstdint>
#include <cstring>

namespace {

// A null warning matches nothing, so a refusal that sets no warning aborts in the caller as well.
bool isKnownWarning(const char* warning)
{
    static const char* const known[] = {
        "Ignoring invalid movie controller configuration",
        "Ignoring unsupported movie controller adapter",
        "Ignoring invalid movie J-Cart configuration",
        "Ignoring inconsistent movie J-Cart base",
    };
    for (const char* text : known) {
        if (warning && std::strcmp(warning, text) == 0)
            return true;
    }
    return false;
}

// No adapter fits every profile; apart from that, profiles other than MegaDrive and MasterSystem
// take none. The range checks rely on the enumerators of each family being consecutive.
bool adapterFits(int profile, int adapter)
{
    if (adapter == ControllerAdapter::None)
        return true;
    if (profile == InputProfile::MegaDrive)
        return adapter >= ControllerAdapter::TeamPlayerPort1 && adapter <= ControllerAdapter::FourWayPlay;
    return profile == InputProfile::MasterSystem && adapter >= ControllerAdapter::MasterTapPort1
        && adapter <= ControllerAdapter::MasterTapBothPorts;
}

// Bindings are left out; the caller compares those with the stored players instead.
bool sameHardware(const MovieControllerTopology& a, const MovieControllerTopology& b)
{
    if (a.adapter != b.adapter || a.jcart != b.jcart || a.jcartBase != b.jcartBase)
        return false;
    for (size_t i = 0; i < a.players.size(); ++i) {
        if (a.players[i].connected != b.players[i].connected || a.players[i].sixButton != b.players[i].sixButton
            || a.players[i].controllerType != b.players[i].controllerType)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const quint8 choice = input.byte();
    const int profile = choice % InputProfile::kCount;
    std::array<PlayerConfig, 8> stored;
    for (size_t i = 0; i < stored.size(); ++i) {
        // The fields share one byte: 0x9B has bit 3 set, so all eight players are connected, and
        // its upper four bits, 9, give controller type 9 % 7 = 2.
        stored[i].connected = (choice >> 3 & 1) != 0;
        stored[i].controllerType = int(choice >> 4) % 7;
        // Aim source and key differ per player, so bindings that end up with the wrong player fail
        // the comparison below.
        stored[i].aimSource = int(i);
        stored[i].key.insert(int(i), int(choice));
    }
    const QByteArray json = input.rest();

    MovieControllerTopology untouched;
    // -1 marks the result as unwritten; a refusal must leave it in place.
    untouched.adapter = -1;
    MovieControllerTopology topology = untouched;
    const char* warning = nullptr;
    if (!readMovieControllerTopology(json, profile, stored, topology, warning)) {
        require(isKnownWarning(warning));
        require(topology.adapter == -1);
        return 0;
    }
    require(warning == nullptr);
    require(adapterFits(profile, topology.adapter));
    // Without a J-Cart the base must be exactly 0, so a leftover base is caught too.
    require(topology.jcart ? profile == InputProfile::MegaDrive && topology.jcartBase >= 2 && topology.jcartBase <= 6
                           : topology.jcartBase == 0);
    for (size_t i = 0; i < topology.players.size(); ++i) {
        const PlayerConfig& player = topology.players[i];
        require(player.controllerType >= DeviceKind::Pad && player.controllerType <= DeviceKind::SportsPad);
        // Only the first three players may hold something other than a pad. All eight stored
        // players share one type, so a stored non-pad type must not survive at index 3 or above.
        require(i <= 2 || (player.controllerType == DeviceKind::Pad));
        require(player.aimSource == stored[i].aimSource && player.key == stored[i].key);
    }
    MovieControllerTopology again;
    // This result starts from defaults rather than from adapter -1, so the outcome must not depend
    // on what the result held before.
    require(readMovieControllerTopology(json, profile, stored, again, warning) && sameHardware(again, topology));
    return 0;
}
