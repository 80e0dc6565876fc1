/*
 * Turns a movie's JSON into a controller topology and accepts two layouts: a bare array of three
 * controllers, or an object with an adapter, optional J-Cart fields and eight controllers. In the
 * object form the adapter is checked against the profile first, then the J-Cart against that
 * adapter. Both forms then lay the movie's controllers over the stored players. The work happens
 * in a local topology that is copied to the caller only after the last check, so a refusal changes
 * nothing but the warning.
 */
#include "input/movie_controller_topology.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

constexpr const char* kInvalid = "Ignoring invalid movie controller configuration";
constexpr const char* kUnsupportedAdapter = "Ignoring unsupported movie controller adapter";
constexpr const char* kInvalidJCart = "Ignoring invalid movie J-Cart configuration";
constexpr const char* kInconsistentBase = "Ignoring inconsistent movie J-Cart base";

bool integerIn(const QJsonValue& value, int low, int high, int& out)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // The range is tested before the cast, so the conversion to int cannot overflow. 2.0 passes as
    // 2, while 2.5 and numbers outside low..high are refused with out untouched.
    if (number != std::floor(number) || number < low || number > high)
        return false;
    out = int(number);
    return true;
}

bool adapterSuits(int profile, int adapter)
{
    if (adapter == ControllerAdapter::None)
        return true;
    // These comparisons depend on the numeric order of the ControllerAdapter values, so reordering
    // them changes which profile accepts what. A profile that is neither of the two accepts only
    // None.
    if (profile == InputProfile::MegaDrive)
        return adapter <= ControllerAdapter::FourWayPlay;
    return profile == InputProfile::MasterSystem && adapter >= ControllerAdapter::MasterTapPort1;
}

bool jcartBaseSuits(int adapter, int base)
{
    if (base < 2 || base > 6)
        return false;
    switch (adapter) {
    // Both bases pass here because the right one depends on the connected devices, which are read
    // later; readMovieControllerTopology settles it at its end.
    case ControllerAdapter::None: return base == 2 || base == 3;
    case ControllerAdapter::FourWayPlay: return base == 4;
    case ControllerAdapter::TeamPlayerPort1:
    case ControllerAdapter::TeamPlayerPort2: return base == 5;
    default: return false;
    }
}

// A kind that does not suit the profile or the player slot becomes a Pad instead of refusing the
// movie. Players count from 0.
int deviceKindFor(int profile, int player, int kind)
{
    const bool megaDrive = profile == InputProfile::MegaDrive;
    if (player == 0 && megaDrive)
        return kind == DeviceKind::MdMouse ? kind : DeviceKind::Pad;
    if (player == 2)
        return megaDrive && kind == DeviceKind::Justifier ? kind : DeviceKind::Pad;
    // Player 0 of a Mega Drive has already returned, so the Mega Drive range below applies to
    // player 1 alone.
    if (player <= 1) {
        if (megaDrive && kind >= DeviceKind::Menacer && kind <= DeviceKind::MdMouse)
            return kind;
        const bool masterSystem = profile == InputProfile::MasterSystem;
        if (masterSystem && (kind == DeviceKind::LightPhaser || kind == DeviceKind::SmsPaddle || kind == DeviceKind::SportsPad))
            return kind;
    }
    return DeviceKind::Pad;
}

bool readJCart(const QJsonObject& object, int profile, int adapter, MovieControllerTopology& out, const char*& warning)
{
    const QJsonValue jcart = object.value(QStringLiteral("jcart"));
    // A missing key counts as no J-Cart, but a present value of another type, null included,
    // refuses the movie.
    if (!jcart.isUndefined() && !jcart.isBool()) {
        warning = kInvalidJCart;
        return false;
    }
    out.jcart = jcart.toBool(false);
    out.jcartBase = 0;
    if (!out.jcart)
        return true;
    const QJsonValue base = object.value(QStringLiteral("jcartBase"));
    // The order matters: integerIn fills out.jcartBase, which jcartBaseSuits then reads.
    if (!base.isDouble() || profile != InputProfile::MegaDrive || !integerIn(base, 2, 6, out.jcartBase)
        || !jcartBaseSuits(adapter, out.jcartBase)) {
        warning = kInvalidJCart;
        return false;
    }
    return true;
}

} // namespace

bool readMovieControllerTopology(const QByteArray& json, int profile, const std::array<PlayerConfig, 8>& stored,
                                 MovieControllerTopology& out, const char*& warning)
{
    warning = kInvalid;
    const QJsonDocument document = QJsonDocument::fromJson(json);
    MovieControllerTopology topology;
    QJsonArray controllers;
    qsizetype expected = 3;
    if (document.isArray()) {
        controllers = document.array();
    } else if (document.isObject()) {
        const QJsonObject object = document.object();
        const QJsonValue list = object.value(QStringLiteral("controllers"));
        if (!integerIn(object.value(QStringLiteral("adapter")), 0, 7, topology.adapter) || !list.isArray())
            return false;
        if (!adapterSuits(profile, topology.adapter)) {
            warning = kUnsupportedAdapter;
            return false;
        }
        if (!readJCart(object, profile, topology.adapter, topology, warning))
            return false;
        warning = kInvalid;
        controllers = list.toArray();
        expected = 8;
    } else {
        return false;
    }
    if (controllers.size() != expected)
        return false;
    // Whatever the movie does not carry keeps its stored value.
    topology.players = stored;
    for (qsizetype i = 0; i < expected; ++i) {
        const QJsonObject controller = controllers.at(i).toObject();
        const QJsonValue connected = controller.value(QStringLiteral("connected"));
        const QJsonValue sixButton = controller.value(QStringLiteral("sixButton"));
        int kind = 0;
        // A kind outside 0..6 refuses the whole movie, unlike a kind within the range that merely
        // does not suit the player.
        if (!controllers.at(i).isObject() || !connected.isBool() || !sixButton.isBool()
            || !integerIn(controller.value(QStringLiteral("kind")), 0, 6, kind))
            return false;
        PlayerConfig& player = topology.players[size_t(i)];
        player.connected = connected.toBool();
        player.sixButton = sixButton.toBool();
        player.controllerType = deviceKindFor(profile, int(i), kind);
    }
    // Runs only for the three-entry layout: slots 3 to 7 are disconnected so that stored
    // connections do not leak into the movie.
    for (qsizetype i = expected; i < 8; ++i) {
        topology.players[size_t(i)].connected = false;
        topology.players[size_t(i)].controllerType = DeviceKind::Pad;
    }
    if (topology.jcart && topology.adapter == ControllerAdapter::None) {
        const PlayerConfig& second = topology.players[1];
        const PlayerConfig& third = topology.players[2];
        const bool justifiers = second.connected && second.controllerType == DeviceKind::Justifier && third.connected
            && third.controllerType == DeviceKind::Justifier;
        // Must follow the loop, since it compares the device kinds deviceKindFor let through. With
        // Justifiers connected in the second and third slots the base has to be 3, otherwise 2; a
        // Justifier in the second slot alone with base 3 is refused.
        if (topology.jcartBase != (justifiers ? 3 : 2)) {
            warning = kInconsistentBase;
            return false;
        }
    }
    warning = nullptr;
    out = topology;
    return true;
}
