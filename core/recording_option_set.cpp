// Recording option sets: what a recording or netplay host imposes, and the
// host's own settings given back when it ends.
#include "core/recording_option_set.h"

#include "app/failure.h"
#include "app/text_lookup.h"
#include "core/core_host.h"
#include "core/presentation_option_keys.h"
#include "core/recording_compatibility.h"
#include "core/recording_identity.h"
#include "core/system_option_keys.h"

#include <QJsonArray>

#include <cmath>

namespace {

// When the running hardware is kept, carryUserOptions copies the values in force for these keys
// into the saved set. The restore that follows then finds them equal and does not hand them to
// setCoreOption.
const char* const kLoadTimeOptions[] = {"genesis_plus_gx_ym2612", "genesis_plus_gx_ym2413",
                                        "vimocorvisio_cd32x_ram_cart"};
// Both 64 and 65 count as Game Gear in carryUserOptions; any other value, including its -1 for no
// loaded game, gives an LCD filter of "disabled".
constexpr int kGameGearHardware = 64;
constexpr int kGameGearHardwareLast = 65;

QString hexText(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}


// A template because it serves both the host itself and its saved HostOptionSet, which carry the
// same two maps. Writing both keeps the requested value and the value in force from drifting apart
// for that key.
template <typename Set>
void insertBoth(Set& set, const QByteArray& key, const QByteArray& value)
{
    set.coreOptions.insert(key, value);
    set.requestedOptions.insert(key, value);
}

} // namespace

// The check fills setUp before the host's set is saved or replaced, so a mismatch returns early. A
// failure after the save leaves recordingOptionsInForce set and the recording's options in place;
// restoreHostSet is then the way back.
bool RecordingOptionSet::applyRecordingIdentity(const QJsonObject& description, QString* error)
{
    RecordingSetUp setUp;
    if (!RecordingCompatibility(m_host).check(description, setUp, m_host.recordingWarning, error))
        return false;
    if (setUp.linkCable != m_host.linkCableEnabled && !m_host.setLinkCable(setUp.linkCable, error))
        return false;
    // Saving again while a recording's set is in force would store that recording's options as the
    // host's own, and the real ones would be lost.
    if (!m_host.recordingOptionsInForce) {
        saveHostSet();
        m_host.recordingOptionsInForce = true;
    }
    imposeSetUp(setUp);
    // Read before the selection below, since reselectDisc needs the old index if the power cycle
    // fails.
    const int previousDisc = int(m_host.discDrive().currentIndex());
    bool discChanged = false;
    if (!selectRecordedDisc(setUp.discIndex, discChanged, error))
        return false;
    // The power cycle comes after the options, ports and disc are set, so the game starts with all
    // of them. On failure the disc is turned back only if this call moved it.
    if (!m_host.powerCycle(error, true)) {
        if (discChanged)
            reselectDisc(previousDisc);
        return false;
    }
    // Comes last because it compares the recording's frame rate with the rate the game runs at
    // after the power cycle above.
    return forceRecordedRegion(setUp, error);
}

// A MegaLD turns to the recorded side now (the power cycle keeps it); from
// a playlist the recorded disc is the one the power cycle starts with.
bool RecordingOptionSet::selectRecordedDisc(int index, bool& changed, QString* error)
{
    // A side already selected succeeds without touching the drive, and changed stays false, so a
    // later failure has nothing to undo.
    if (m_host.megaLdLoaded)
        return int(m_host.discDrive().currentIndex()) == index || m_host.discDrive().select(index, error, &changed);
    if (m_host.discs.isEmpty() || m_host.discIndex == index)
        return true;
    m_host.discIndex = index;
    m_host.discIdentity();
    changed = true;
    return true;
}

// Undoes selectRecordedDisc along the same two routes: a MegaLD turns its drive back, a playlist
// gets its old index back.
void RecordingOptionSet::reselectDisc(int previous)
{
    if (m_host.megaLdLoaded) {
        // The caller is already returning the power cycle's error, so a message from this
        // selection must not replace it.
        QString ignored;
        m_host.discDrive().select(previous, &ignored, nullptr);
        return;
    }
    m_host.discIndex = previous;
    m_host.discIdentity();
}

void RecordingOptionSet::imposeSetUp(const RecordingSetUp& setUp)
{
    m_host.firecoreDmcPcmInUse = setUp.firecoreDmcPcm;
    // The requested map is replaced whole, while coreOptions is merged key by key: a key the
    // recording does not name keeps its value, and optionsUpdated is raised only when some value
    // really differs.
    m_host.requestedOptions = setUp.options;
    for (auto it = setUp.options.cbegin(); it != setUp.options.cend(); ++it) {
        const auto current = m_host.coreOptions.constFind(it.key());
        if (current == m_host.coreOptions.cend() || *current != it.value()) {
            m_host.coreOptions.insert(it.key(), it.value());
            m_host.optionsUpdated = true;
        }
    }
    m_host.autoFixChecksum = setUp.autoFixChecksum;
    m_host.overrideCheats = setUp.cheats;
    // Set even when the recording's cheat list is empty, which keeps an empty override distinct
    // from no override.
    m_host.overrideCheatsActive = true;
    for (size_t port = 0; port < m_host.controllerPorts.size(); ++port) {
        ControllerPort& state = m_host.controllerPorts[port];
        state.connected = setUp.connected[port];
        state.sixButton = setUp.sixButton[port];
        state.deviceKind = int(setUp.kinds[port]);
        // Buttons held at this moment must not carry over into the recording.
        state.padButtons = 0;
    }
    m_host.multitapKind = setUp.adapter;
    for (PointerRecord& pointer : m_host.pointerRecords)
        pointer = PointerRecord {0, 0, 1};
    // Ports, multitap kind and cheat override are all assigned above, so these two calls work from
    // the complete new set.
    m_host.applyControllers(false);
    m_host.applyCheats();
}

// A recording with automatic region and VDP mode replays at the rate it was
// made: 50 Hz as "pal", 60 Hz as "ntsc-u".
bool RecordingOptionSet::forceRecordedRegion(const RecordingSetUp& setUp, QString* error)
{
    // Does nothing unless the recording had automatic region, a positive frame rate and one of
    // these three hardware values.
    const int hardware = m_host.systemHardware();
    if (!setUp.regionAuto || setUp.frameRate <= 0 || (hardware != 0x20 && hardware != 0x21 && hardware != 0x80))
        return true;
    const double running = m_host.avInfo.timing.fps;
    const auto near = [](double rate, double target) { return std::abs(rate - target) <= 1.0; };
    const bool recordedPal = near(setUp.frameRate, 50.0);
    // Acts only when one rate is within 1 of 50 and the other within 1 of 60. A recording at 49.7
    // on a game running at 59.9 forces "pal"; 59.9 on 59.9 changes nothing, nor does a rate near
    // neither.
    if (!(near(running, 60.0) && recordedPal) && !(near(running, 50.0) && near(setUp.frameRate, 60.0)))
        return true;
    // Goes into the host's maps in force, not the saved set, so restoreHostSet drops it again. The
    // second power cycle makes the game start with it.
    insertBoth(m_host, kRegionKey, recordedPal ? "pal" : "ntsc-u");
    m_host.optionsUpdated = true;
    return m_host.powerCycle(error, true);
}

// What is stored here is meaningful while recordingOptionsInForce is true; restoreHostSet moves
// the two option maps out again.
void RecordingOptionSet::saveHostSet()
{
    HostOptionSet& set = m_host.hostOptionSet;
    set.coreOptions = m_host.coreOptions;
    set.requestedOptions = m_host.requestedOptions;
    set.firecoreDmcPcmInUse = m_host.firecoreDmcPcmInUse;
    set.autoFixChecksum = m_host.autoFixChecksum;
    for (size_t port = 0; port < m_host.controllerPorts.size(); ++port) {
        set.connected[port] = m_host.controllerPorts[port].connected;
        set.sixButton[port] = m_host.controllerPorts[port].sixButton;
        set.deviceKinds[port] = quint32(m_host.controllerPorts[port].deviceKind);
    }
    set.multitapKind = m_host.multitapKind;
}

bool RecordingOptionSet::restoreHostSet(QString* error, bool keepRunningHardware)
{
    if (error)
        error->clear();
    // With no recording set in force there is nothing to give back, so a repeated call does no
    // harm.
    if (!m_host.recordingOptionsInForce)
        return true;
    // Must run first: it reads filter and load-time values from the maps in force, which the steps
    // below overwrite.
    carryUserOptions(keepRunningHardware);
    HostOptionSet& set = m_host.hostOptionSet;
    // Compared after carryUserOptions has amended the saved map and before the exchange below
    // empties it.
    const bool changed = set.coreOptions != m_host.coreOptions;
    giveBackOptions(std::exchange(set.coreOptions, {}));
    // Assigned after giveBackOptions, so the saved requests have the last word whatever the
    // setCoreOption calls did to this map.
    m_host.requestedOptions = std::exchange(set.requestedOptions, {});
    m_host.autoFixChecksum = set.autoFixChecksum;
    for (size_t port = 0; port < m_host.controllerPorts.size(); ++port) {
        ControllerPort& state = m_host.controllerPorts[port];
        state.connected = set.connected[port];
        state.sixButton = set.sixButton[port];
        state.deviceKind = int(set.deviceKinds[port]);
        state.padButtons = 0;
    }
    m_host.multitapKind = set.multitapKind;
    if (changed)
        m_host.optionsUpdated = true;

    m_host.overrideCheats.clear();
    m_host.overrideCheatsActive = false;
    // Lets the next recording save the host's set afresh.
    m_host.recordingOptionsInForce = false;
    for (PointerRecord& pointer : m_host.pointerRecords)
        pointer = PointerRecord {0, 0, 1};
    // Without a loaded game the restored fields simply wait for the next one.
    if (m_host.gameLoaded) {
        m_host.applyControllers(false);
        m_host.applyCheats();
        if (!m_host.discs.isEmpty())
            m_host.discIdentity();
    }
    return true;
}

// Each value that differs goes through setCoreOption, so that a linked
// console 2 ends with the same options; the saved map then stands as it is.
void RecordingOptionSet::giveBackOptions(const CoreOptionMap& saved)
{
    // Walks the saved keys only. A key that the recording added is passed to no setCoreOption
    // call; the assignment after the loop removes it.
    for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
        const auto inForce = m_host.coreOptions.constFind(it.key());
        if (inForce != m_host.coreOptions.cend() && *inForce == it.value())
            continue;
        // The restore does not fail over a single refused option, so its message is dropped.
        QString ignored;
        m_host.setCoreOption(it.key(), it.value(), &ignored, nullptr);
    }
    m_host.coreOptions = saved;
}

// The user's latest filter choices and, while the game keeps running, the
// load-time hardware in force go into the saved maps.
void RecordingOptionSet::carryUserOptions(bool keepRunningHardware)
{
    HostOptionSet& set = m_host.hostOptionSet;
    // Either the DMC/PCM value returns to the host's own, or, while the game keeps its hardware,
    // it stays as it is and the load-time options are carried over instead.
    if (!keepRunningHardware || !m_host.gameLoaded) {
        m_host.firecoreDmcPcmInUse = set.firecoreDmcPcmInUse;
        if (!keepRunningHardware && m_host.gameLoaded && m_host.coreApi.setFirecoreDmcPcm) {
            // The core is called directly here, so this host must be the current one during the
            // call.
            CurrentCoreHostScope scope(&m_host);
            m_host.coreApi.setFirecoreDmcPcm(m_host.isFirecoreGame && set.firecoreDmcPcmInUse);
        }
    } else {
        for (const char* key : kLoadTimeOptions) {
            const auto inForce = m_host.coreOptions.constFind(key);
            if (inForce != m_host.coreOptions.cend())
                insertBoth(set, key, *inForce);
        }
    }
    const auto audioFilter = m_host.coreOptions.constFind(kAudioFilterKey);
    if (audioFilter != m_host.coreOptions.cend())
        insertBoth(set, kAudioFilterKey, *audioFilter);
    // The NTSC choice is taken from the host's own field, not from the option map, which may hold
    // the recording's value.
    insertBoth(set, kNtscFilterKey, m_host.ntscMode.toUtf8());
    const int hardware = m_host.gameLoaded ? m_host.systemHardware() : -1;
    const bool gameGear = hardware == kGameGearHardware || hardware == kGameGearHardwareLast;
    insertBoth(set, kLcdFilterKey, gameGear && m_host.lcdFilterEnabled ? "enabled" : "disabled");
    // Overscan is written only if the saved set already has the key, so no new option is
    // introduced.
    if (set.coreOptions.contains(kOverscanKey))
        insertBoth(set, kOverscanKey, "disabled");
}

// Tries the remote host's set-up on this machine, and each failure path puts the earlier multitap
// kind back.
bool RecordingOptionSet::checkNetworkCompatibility(const QJsonObject& description, QString* error)
{
    const quint32 multitap = m_host.multitapKind;
    const bool setInForce = m_host.recordingOptionsInForce;
    const bool linkCable = description.value("linkCable").toBool(false);
    // The multitap gives way before the cable is switched on, and its kind is kept above for every
    // way out.
    if (linkCable)
        m_host.multitapKind = 0;
    if (!m_host.setLinkCable(linkCable, error)) {
        m_host.multitapKind = multitap;
        return false;
    }
    // Taken after the cable matches the remote host's, so the digest describes the set-up that
    // will be played.
    const QByteArray network = m_host.networkStateCompatibility();
    // The size test matters: an empty digest would otherwise equal a description that lacks the
    // field. A 32-byte digest is compared as 64 lowercase hex digits.
    if (network.size() != 32 || description.value("networkCompatibility").toString() != hexText(network)) {
        putBackMultitap(multitap);
        return failText(error, "Сетевые состояния ядер несовместимы.");
    }
    // Works on a copy in which the game and core identities are this machine's own; whether the
    // cores fit was settled by the digest above.
    QJsonObject local = description;
    local.insert("gameIdentity", hexText(RecordingIdentity(m_host).mediaIdentity()));
    local.insert("coreIdentity", hexText(m_host.recordingContractDigest));
    const bool fits = applyRecordingIdentity(local, error);
    // With a cable, saveHostSet ran while the kind was already 0. If the user had kind 2, the
    // saved set now holds 0 and gets 2 back here. If a set was in force before, nothing was saved
    // and the stored kind is still right.
    if (!fits)
        putBackMultitap(multitap);
    else if (!setInForce)
        m_host.hostOptionSet.multitapKind = multitap;
    return fits;
}

// By now setLinkCable has succeeded with the kind possibly at 0, so the controllers are applied
// again to match the returned value.
void RecordingOptionSet::putBackMultitap(quint32 kind)
{
    m_host.multitapKind = kind;
    m_host.applyControllers(false);
}
