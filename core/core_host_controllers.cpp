// The controller model of a console: the eight ports with their devices,
// the multitap adapter and the J-Cart, what of it takes effect on the
// running hardware, how it reaches the core, and the per-frame input record.
#include "core/core_host.h"

#include "app/text_lookup.h"
#include "core/game_file_names.h"

#include <algorithm>
#include <cstring>

namespace {

// Fails each hardware test below, so it can also stand in when no game is loaded.
constexpr int kNoHardware = -1;
constexpr int kMegaDriveHardware = 128;
constexpr int kMegaDriveEightBitPads = 129;
constexpr int kPicoHardware = 130;
constexpr int kMegaCdHardware = 132;
constexpr int kHardwareMegaCdBit = 4;

constexpr quint32 kConsoleMegaDrive = 1;
constexpr quint32 kConsoleSegaCd = 9;
constexpr quint32 kConsole32x = 10;
constexpr quint32 kConsoleMasterSystem = 11;
constexpr quint32 kConsoleGameGear = 15;
constexpr quint32 kConsoleSg1000 = 33;
constexpr quint32 kConsolePico = 68;

// Core device ids: class 1 joypad, class 4 light gun, subclass n of class c
// is ((n + 1) << 8) | c.
constexpr int kDeviceNone = 0;
constexpr int kDeviceJoypad = 1;
constexpr int kDeviceThreeButtonPad = 0x101;
// Subclass 0 of class 1: ((0 + 1) << 8) | 1 = 0x101. The six-button pad is subclass 1 and so
// 0x201.
constexpr int kDeviceSixButtonPad = 0x201;
constexpr int kDeviceLightPhaser = 0x104;
constexpr int kDeviceMenacer = 0x204;
constexpr int kDeviceJustifier = 0x304;

// Buttons a three-button pad does not have: SELECT, X, L, R.
constexpr quint32 kSixButtonOnlyBits = (1u << 2) | (1u << 9) | (1u << 10) | (1u << 11);

constexpr int kPointerLimit = 32767;

bool isMegaDriveHardware(int hw)
{
    // Clearing bit 2 folds 132 into 128, so both pass; 129 and 130 keep their other bits and fail.
    return hw >= 0 && (hw & ~kHardwareMegaCdBit) == kMegaDriveHardware;
}

// Hardware whose ports take the Master System controllers.
bool isEightBitControllerHardware(int hw)
{
    return hw == 16 || hw == 32 || hw == 33 || hw == kMegaDriveEightBitPads;
}

// Leaves out kMegaDriveEightBitPads, which takes the same controllers but counts as a Mega Drive
// in consoleIdOfGame().
bool isMasterSystemHardware(int hw)
{
    return hw == 16 || hw == 32 || hw == 33;
}

bool isGameGearHardware(int hw)
{
    return hw == 64 || hw == 65;
}

bool isEightBitDevice(quint32 kind)
{
    return kind == PortDeviceLightPhaser || kind == PortDeviceSmsPaddle || kind == PortDeviceSportsPad;
}

bool isMotionDevice(quint32 kind)
{
    return kind == PortDeviceMdMouse || kind == PortDeviceSmsPaddle || kind == PortDeviceSportsPad;
}

bool isLightGun(quint32 kind)
{
    return kind == PortDeviceLightPhaser || kind == PortDeviceMenacer || kind == PortDeviceJustifier;
}

// Pad ports an adapter offers; 0 for none.
quint32 multitapPortCount(quint32 kind)
{
    switch (kind) {
    case MultitapTeamPlayerPort1:
    case MultitapTeamPlayerPort2:
    case MultitapMasterTapPort1:
    case MultitapMasterTapPort2:
        // Four pads on the adapter and one on the other console port.
        return 5;
    case MultitapTeamPlayerBoth:
    case MultitapMasterTapBoth:
        return 8;
    case MultitapFourWayPlay:
        return 4;
    default:
        return 0;
    }
}

// The upper bound is fixed at 32767, so the result fits qint16 as long as low is within -32768 to
// 32767.
qint16 clamped(int value, int low)
{
    return qint16(std::clamp(value, low, kPointerLimit));
}

qint16 signOf(qint16 value)
{
    return qint16((value > 0) - (value < 0));
}

// memcpy allows offsets that are not aligned for a 16-bit value and writes in the machine's byte
// order. The caller keeps offset + 2 within the snapshot.
void putQuint16(PortInputSnapshot& snapshot, std::size_t offset, quint16 value)
{
    std::memcpy(snapshot.data() + offset, &value, sizeof value);
}

void putQint16(PortInputSnapshot& snapshot, std::size_t offset, qint16 value)
{
    std::memcpy(snapshot.data() + offset, &value, sizeof value);
}

// The buttons of a Pico port: the keys of record byte 3 in bits 4-7, the
// pen buttons of byte 2 in bits 0 and 8.
quint16 picoWord(const std::array<quint8, 32>& record)
{
    // With byte 3 = 0x05 and byte 2 = 0x09 the keys give 0x50, bit 3 of the pen byte gives 0x001
    // and bit 0 gives 0x100, together 0x151.
    return quint16((record[3] & 0x0F) << 4 | (record[2] >> 3 & 1) | (record[2] & 1) << 8);
}

} // namespace

// ---- settings ------------------------------------------------------------------

bool CoreHost::setPortConnected(quint32 port, bool connected)
{
    // False covers both a bad port number and a state that is already set; in neither case is
    // anything sent.
    if (port >= quint32(kPortCount) || controllerPorts[port].connected == connected)
        return false;
    controllerPorts[port].connected = connected;
    // Buttons held before the change must not appear as pressed when the port is connected again.
    controllerPorts[port].padButtons = 0;
    applyControllers(false);
    return true;
}

bool CoreHost::setPortSixButton(quint32 port, bool sixButton)
{
    if (port >= quint32(kPortCount))
        return false;
    // Port 1 of a linked pair is port 0 of the peer. The setting is also stored here, and the
    // return value speaks for this console's own port alone.
    if (port == 1 && peer) {
        CurrentCoreHostScope scope(peer.get());
        peer->setPortSixButton(0, sixButton);
    }
    if (controllerPorts[port].sixButton == sixButton)
        return false;
    controllerPorts[port].sixButton = sixButton;
    controllerPorts[port].padButtons = 0;
    applyControllers(false);
    return true;
}

bool CoreHost::setPortDevice(quint32 port, quint32 kind)
{
    if (port >= quint32(kPortCount) || kind > kLastPortDeviceKind)
        return false;
    ControllerPort& state = controllerPorts[port];
    // Port 0 takes everything but the Menacer and the Justifier, and port 1 takes every kind. Port
    // 2 takes a Justifier, or a pad to undo it. Higher ports stay pads.
    const bool allowed = port == 0 ? kind != PortDeviceMenacer && kind != PortDeviceJustifier
        : port == 1             ? true
        : port == 2             ? kind == PortDeviceJustifier || (kind == PortDevicePad && state.deviceKind != 0)
                                : kind == PortDevicePad;
    if (!allowed || quint32(state.deviceKind) == kind)
        return false;
    state.deviceKind = int(kind);
    state.padButtons = 0;
    // A position left by the previous device would otherwise be read as input of the new one.
    if (port < quint32(kPointerCount))
        pointerRecords[port] = PointerRecord {};
    applyControllers(false);
    return true;
}

bool CoreHost::setMultitap(quint32 kind, QString* error)
{
    if (error)
        error->clear();
    if (kind > kLastMultitapKind)
        return false;
    // Removing the adapter stays possible while the link is on; choosing one is refused then.
    if (kind != MultitapNone && (linkCableEnabled || owner)) {
        if (error)
            *error = translateText(QStringLiteral("Мультиадаптер недоступен при включённом Link Cable."));
        return false;
    }
    // Setting the adapter already in place succeeds without a resend, unlike the port setters,
    // which return false for no change.
    if (multitapKind != kind) {
        multitapKind = kind;
        for (ControllerPort& state : controllerPorts)
            state.padButtons = 0;
        applyControllers(false);
    }
    return true;
}

bool CoreHost::isPortConnected(quint32 port) const
{
    return port < quint32(kPortCount) && controllerPorts[port].connected;
}

bool CoreHost::portSixButton(quint32 port) const
{
    return port < quint32(kPortCount) && controllerPorts[port].sixButton;
}

// ---- the input of a frame ---------------------------------------------------------

void CoreHost::setPadButtons(quint32 port, quint32 buttons)
{
    if (port >= quint32(kPortCount))
        return;
    // The input belongs to the peer's port 0, which applies its own connection and pad rules; this
    // console's port 1 record stays untouched.
    if (port == 1 && peer) {
        CurrentCoreHostScope scope(peer.get());
        peer->setPadButtons(0, buttons);
        return;
    }
    ControllerPort& state = controllerPorts[port];
    if (!state.connected) {
        state.padButtons = 0;
        return;
    }
    // The mask is 0xE04, so 0xE05 from a three-button pad is stored as 0x001. Other devices keep
    // all their bits.
    if (!state.sixButton && effectivePortDevice(port) == PortDevicePad)
        buttons &= ~kSixButtonOnlyBits;
    state.padButtons = buttons;
}

void CoreHost::setPointer(quint32 index, int x, int y, quint8 offScreen)
{
    if (index >= quint32(kPointerCount))
        return;
    // The range is symmetric: 40000 becomes 32767 and -40000 becomes -32767.
    pointerRecords[index] = PointerRecord {clamped(x, -kPointerLimit), clamped(y, -kPointerLimit), offScreen};
}

void CoreHost::setAnalog(quint32 index, int x, int y)
{
    if (index >= quint32(kPointerCount))
        return;
    // Shares the records with setPointer(), so the last call for an index wins. The low end
    // reaches -32768 here, and the off-screen flag is cleared.
    pointerRecords[index] = PointerRecord {clamped(x, -kPointerLimit - 1), clamped(y, -kPointerLimit - 1), 0};
}

void CoreHost::setPicoInput(const std::array<quint8, 32>& record)
{
    if (!gameLoaded || picoProfile == 0 || !coreApi.picoInput)
        return;
    picoInputRecord = record;
    // A record whose first byte is 0 is replaced by a fixed one before it is kept and sent. Its
    // bytes 2 and 3 are 0, so picoWord() later reads no key and no pen button from it.
    if (record[0] == 0) {
        picoInputRecord.fill(0);
        picoInputRecord[0] = 1;
        picoInputRecord[1] = 255;
    }
    CurrentCoreHostScope scope(this);
    coreApi.picoInput(picoInputRecord.data(), picoInputRecord.size());
}

quint32 CoreHost::picoPage() const
{
    // 0 also stands for no game, no Pico, or a core without the entry point.
    if (!gameLoaded || picoProfile == 0 || !coreApi.picoPage)
        return 0;
    CurrentCoreHostScope scope(const_cast<CoreHost*>(this));
    return coreApi.picoPage();
}

// False can also mean that the core lacks the call; supportsInputPolled() tells the two apart.
bool CoreHost::inputPolled() const
{
    if (!gameLoaded || !coreApi.inputPolled)
        return false;
    CurrentCoreHostScope scope(const_cast<CoreHost*>(this));
    return coreApi.inputPolled();
}

bool CoreHost::supportsInputPolled() const
{
    return coreApi.inputPolled != nullptr;
}

// ---- the console of the game ---------------------------------------------------------

QStringView CoreHost::gameFileSuffixView() const
{
    // The view owns no text. Code that keeps or compares the suffix goes through gameFileSuffix(),
    // which makes a lower-case copy.
    return fileSuffixOf(displayFileName.isEmpty() ? gamePath : displayFileName);
}

// The order matters: discs win over 32X, and both win over the hardware number. An unknown
// hardware number gives 0, which inputFamily() takes as not yet determined.
quint32 CoreHost::consoleIdOfGame() const
{
    if (!discs.isEmpty())
        return kConsoleSegaCd;
    if (is32xGame)
        return kConsole32x;
    const int hw = systemHardware();
    // Without a hardware number the suffix decides, and any suffix other than the three eight-bit
    // ones counts as Mega Drive.
    if (hw == kNoHardware) {
        const QString suffix = gameFileSuffix();
        if (suffix == QLatin1String("sms"))
            return kConsoleMasterSystem;
        if (suffix == QLatin1String("gg"))
            return kConsoleGameGear;
        return suffix == QLatin1String("sg") ? kConsoleSg1000 : kConsoleMegaDrive;
    }
    if (hw >= 1 && hw <= 3)
        return kConsoleSg1000;
    if (isMasterSystemHardware(hw))
        return kConsoleMasterSystem;
    if (isGameGearHardware(hw))
        return kConsoleGameGear;
    if (hw == kMegaDriveHardware || hw == kMegaDriveEightBitPads)
        return kConsoleMegaDrive;
    if (hw == kPicoHardware)
        return kConsolePico;
    // The same hardware number serves two cases: with a ROM image present the game counts as a
    // Mega Drive one, without it as Sega CD.
    if (hw == kMegaCdHardware)
        return romImage.isEmpty() ? kConsoleSegaCd : kConsoleMegaDrive;
    return 0;
}

void CoreHost::refreshConsoleId()
{
    consoleId = consoleIdOfGame();
}

InputFamily CoreHost::inputFamily()
{
    if (!gameLoaded || megaLdLoaded)
        return InputFamilyMegaDrive;
    // Resolves the id on first use, which is why this method is not const. If the result is still
    // 0, the default below applies and the next call tries again.
    if (consoleId == 0)
        refreshConsoleId();
    switch (consoleId) {
    case kConsoleMasterSystem:
        return InputFamilyMasterSystem;
    case kConsoleGameGear:
        return InputFamilyGameGear;
    case kConsoleSg1000:
        return InputFamilySg1000;
    case kConsolePico:
        return InputFamilyPico;
    default:
        return InputFamilyMegaDrive;
    }
}

bool CoreHost::isGameGear() const
{
    // Goes by the hardware number alone; the suffix is not a fallback here as it is in
    // isMasterSystem().
    return gameLoaded && isGameGearHardware(systemHardware());
}

bool CoreHost::isMasterSystem() const
{
    if (!gameLoaded)
        return false;
    const int hw = systemHardware();
    if (hw == kNoHardware)
        return gameFileSuffix() == QLatin1String("sms");
    return isMasterSystemHardware(hw);
}

bool CoreHost::isSegaCdActive() const
{
    if (!gameLoaded)
        return false;
    // The host's own knowledge settles most cases; the core is asked last.
    if (!discs.isEmpty() || megaLdLoaded || systemHardware() == kMegaCdHardware)
        return true;
    if (!coreApi.papriumCdActive)
        return false;
    CurrentCoreHostScope scope(const_cast<CoreHost*>(this));
    return coreApi.papriumCdActive() != 0;
}

bool CoreHost::coreReportsJCart() const
{
    if (!coreLoaded || !coreApi.jcart)
        return false;
    // The core is asked once and the answer kept in m_hardwareFacts, so a different game needs
    // that field emptied before it gets its own answer.
    if (!m_hardwareFacts.jcart) {
        CurrentCoreHostScope scope(const_cast<CoreHost*>(this));
        m_hardwareFacts.jcart = coreApi.jcart();
    }
    return *m_hardwareFacts.jcart;
}

bool CoreHost::hasJCart() const
{
    return gameLoaded && !linkCableEnabled && isMegaDriveHardware(systemHardware()) && coreReportsJCart();
}

// Reads the stored kinds on purpose: effectivePortDevice() calls this method, and asking it back
// from here would recurse without end.
bool CoreHost::hasJustifierPair() const
{
    return controllerPorts[1].connected && controllerPorts[2].connected
        && controllerPorts[1].deviceKind == PortDeviceJustifier && controllerPorts[2].deviceKind == PortDeviceJustifier;
}

// ---- what takes effect ------------------------------------------------------------

MultitapKind CoreHost::effectiveMultitap() const
{
    // With the link on, or as an owned console, the stored adapter stays remembered but has no
    // effect.
    if (linkCableEnabled || owner)
        return MultitapNone;
    const auto kind = MultitapKind(multitapKind);
    // There is no hardware to check against yet, so the stored choice is returned as it is.
    if (!gameLoaded)
        return kind;
    const int hw = systemHardware();
    if (hw == kNoHardware)
        return MultitapNone;
    const bool megaDrive = isMegaDriveHardware(hw);
    // Eight adapter ports plus the two of the J-Cart would make ten, more than the eight ports of
    // the model. The smaller adapters leave room: 5 + 2 = 7.
    if (megaDrive && (kind == MultitapTeamPlayerBoth || kind == MultitapMasterTapBoth) && coreReportsJCart())
        return MultitapNone;
    // Relies on the order of the enum: every kind from MultitapMasterTapPort1 on is treated as
    // belonging to the eight-bit controllers, every lower one to the Mega Drive.
    if (kind >= MultitapMasterTapPort1)
        return isEightBitControllerHardware(hw) ? kind : MultitapNone;
    return megaDrive ? kind : MultitapNone;
}

PortDeviceKind CoreHost::effectivePortDevice(quint32 port) const
{
    // An adapter or a link leaves room for pads alone, whatever device is stored for the port.
    if (port >= quint32(kPortCount) || linkCableEnabled || owner || effectiveMultitap() != MultitapNone)
        return PortDevicePad;
    const auto stored = PortDeviceKind(controllerPorts[port].deviceKind);
    if (!gameLoaded)
        return stored;
    const int hw = systemHardware();
    if (hw == kNoHardware)
        return PortDevicePad;
    const bool megaDrive = isMegaDriveHardware(hw);
    if (megaDrive && coreReportsJCart()) {
        // The J-Cart's ports follow the normal ones: 2 and 3 usually, 3 and 4 with two Justifiers.
        // portCount() does not call back into this method, so there is no recursion.
        const quint32 firstJCartPort = portCount();
        if (port == firstJCartPort || port == firstJCartPort + 1)
            return PortDevicePad;
    }
    if (hw == 16 || hw == 32)
        return port <= 1 && isEightBitDevice(stored) ? stored : PortDevicePad;
    // Port 2 has a device of its own just as the second half of a Justifier pair.
    if (port == 2)
        return megaDrive && hasJustifierPair() ? PortDeviceJustifier : PortDevicePad;
    if (port > 1)
        return PortDevicePad;
    if (megaDrive) {
        // The guns work on port 1, the mouse on port 0 or 1; ports above 1 have already been
        // turned away.
        const bool gun = port == 1 && (stored == PortDeviceMenacer || stored == PortDeviceJustifier);
        return stored == PortDeviceMdMouse || gun ? stored : PortDevicePad;
    }
    if (hw == 33 || hw == kMegaDriveEightBitPads)
        return isEightBitDevice(stored) ? stored : PortDevicePad;
    return PortDevicePad;
}

// The J-Cart's two ports are not included; playerCount() adds them.
quint32 CoreHost::portCount() const
{
    const quint32 multitapPorts = multitapPortCount(effectiveMultitap());
    if (multitapPorts != 0)
        return multitapPorts;
    return hasJustifierPair() ? 3 : 2;
}

quint32 CoreHost::playerCount() const
{
    if (gameLoaded && picoProfile != 0)
        return 1;
    const MultitapKind multitap = effectiveMultitap();
    const quint32 multitapPorts = multitapPortCount(multitap);
    const int hw = gameLoaded ? systemHardware() : kNoHardware;
    // The J-Cart adds two players to whatever the ports give: 5 becomes 7 with a five-port
    // adapter, 3 becomes 5 with a Justifier pair, and 2 becomes 4 otherwise.
    if (gameLoaded && !linkCableEnabled && isMegaDriveHardware(hw) && coreReportsJCart()) {
        if (multitapPorts != 0)
            return multitapPorts + 2;
        return hasJustifierPair() ? 5 : 4;
    }
    if (multitapPorts != 0)
        return multitapPorts;
    if (linkCableEnabled || !hasJustifierPair())
        return 2;
    if (!gameLoaded)
        return 3;
    // The pair is stored whatever the hardware, but its third player counts on Mega Drive hardware
    // alone once a game runs.
    return isMegaDriveHardware(hw) ? 3 : 2;
}

// ---- sending the setup ---------------------------------------------------------------

void CoreHost::applyControllers(bool force)
{
    if (!gameLoaded || !coreLoaded)
        return;
    // A Pico has one input, answered by port 0. Its data goes through setPicoInput(), so no port
    // device is sent.
    if (picoProfile != 0) {
        coreInputMap.fill(-1);
        coreInputMap[0] = 0;
        return;
    }
    CurrentCoreHostScope scope(this);
    const int hw = systemHardware();
    const bool eightBit = isEightBitControllerHardware(hw);
    const bool megaDrive = isMegaDriveHardware(hw);
    // Each console of a link has one pad on its port 0, and its second port is sent as empty.
    if (linkCableEnabled || owner) {
        coreInputMap.fill(-1);
        coreInputMap[0] = 0;
        const int pad = !megaDrive ? kDeviceJoypad
            : controllerPorts[0].sixButton ? kDeviceSixButtonPad
                                           : kDeviceThreeButtonPad;
        sendPortDevices({pad, kDeviceNone}, force);
        return;
    }
    const MultitapKind multitap = effectiveMultitap();
    const bool extension = multitap != MultitapNone || hasJCart() || isMotionDevice(effectivePortDevice(0))
        || isMotionDevice(effectivePortDevice(1));
    // The fuller entry point is tried first, then the adapter one. Both take force by reference,
    // so a refusal or a switch of path makes the following path send everything again.
    if (extension
        && (applyControllerExtension(multitap, eightBit, megaDrive, force) || applyMultitapExtension(multitap, force)))
        return;
    applyPlainControllers(eightBit, megaDrive, force);
}

// Every port through retro_vimocorvisio_controllers; the core says which
// port answers each of its inputs. False (with force set when the core
// refused) hands over to the multitap path.
bool CoreHost::applyControllerExtension(quint32 multitap, bool eightBit, bool megaDrive, bool& force)
{
    if (!coreApi.controllers || !coreApi.inputMap)
        return false;
    quint32 connectedMask = 0;
    quint32 sixMask = 0;
    quint32 deviceBits = 0;
    for (quint32 port = 0; port < quint32(kPortCount); ++port) {
        connectedMask |= quint32(controllerPorts[port].connected) << port;
        sixMask |= quint32(controllerPorts[port].sixButton) << port;
        const quint32 device = effectivePortDevice(port);
        const bool megaDriveOnly = device == PortDeviceMenacer || device == PortDeviceJustifier
            || device == PortDeviceMdMouse;
        // A device the hardware cannot take leaves its three bits at 0.
        if ((eightBit && megaDriveOnly) || (megaDrive && isEightBitDevice(device)))
            continue;
        // Three bits per port: value 4 on port 1 adds 4 << 3 = 32. Eight ports use 24 bits, and
        // kinds must stay below 8.
        deviceBits |= device << (3 * port);
    }
    ControllerSendCache& sent = sentControllers;
    // extensionInUse has to be checked too, because the adapter path stores its own values in the
    // same multitap and mask fields.
    const bool unchanged = !force && sent.extensionInUse && sent.multitap == multitap
        && sent.connectedMask == connectedMask && sent.sixMask == sixMask && sent.deviceBits == deviceBits;
    if (!unchanged) {
        if (!coreApi.controllers(multitap, connectedMask, sixMask, deviceBits)) {
            force = true;
            return false;
        }
        sent.extensionInUse = true;
        sent.multitap = multitap;
        sent.connectedMask = connectedMask;
        sent.sixMask = sixMask;
        sent.deviceBits = deviceBits;
        // No device id is negative, so -1 makes sendPortDevices() send both ports when the plain
        // path is next used.
        sent.deviceIds = {-1, -1};
    }
    // Read on each successful pass, including those where the setup was unchanged and not sent.
    readCoreInputMap();
    return true;
}

void CoreHost::readCoreInputMap()
{
    const quint32 nibbles = coreApi.inputMap();
    for (int entry = 0; entry < kPortCount; ++entry) {
        // Each entry has one nibble: bit 3 means no port, otherwise the low bits are the port.
        // From 0xFFFFFF20 input 0 gets port 0, input 1 gets port 2 and the rest get -1.
        const quint32 nibble = (nibbles >> (4 * entry)) & 0xF;
        coreInputMap[size_t(entry)] = nibble & 0x8 ? -1 : qint32(nibble);
    }
}

// The adapter's ports through retro_vimocorvisio_multitap; connected ports
// answer the core's inputs densely in port order. False when no adapter
// takes effect or the core lacks the entry point.
bool CoreHost::applyMultitapExtension(quint32 multitap, bool& force)
{
    ControllerSendCache& sent = sentControllers;
    // Done before the early return so that force also reaches the plain path when no adapter takes
    // effect.
    if (sent.extensionInUse) {
        sent.extensionInUse = false;
        force = true;
    }
    if (multitap == MultitapNone || !coreApi.multitap)
        return false;
    coreInputMap.fill(-1);
    quint32 connectedBits = 0;
    quint32 sixBits = 0;
    int entry = 0;
    for (quint32 port = 0; port < multitapPortCount(multitap); ++port) {
        if (!controllerPorts[port].connected)
            continue;
        // With ports 0, 2 and 3 connected, inputs 0, 1 and 2 map to those ports, and connectedBits
        // is 1 + 4 + 8 = 13.
        coreInputMap[size_t(entry++)] = qint32(port);
        connectedBits |= 1u << port;
        sixBits |= quint32(controllerPorts[port].sixButton) << port;
    }
    const bool unchanged = !force && sent.multitap == multitap && sent.connectedMask == connectedBits
        && sent.sixMask == sixBits;
    // The values are recorded after the core accepts them. A refusal still returns true, so the
    // plain path does not run after it.
    if (!unchanged && coreApi.multitap(multitap, connectedBits, sixBits)) {
        sent.multitap = multitap;
        sent.connectedMask = connectedBits;
        sent.sixMask = sixBits;
        sent.deviceIds = {-1, -1};
    }
    return true;
}

// Mega Drive pads differ by button count. Elsewhere the choice is between a Light Phaser on
// eight-bit hardware and the plain joypad.
quint32 CoreHost::padDeviceId(quint32 port, bool eightBit, bool megaDrive) const
{
    if (megaDrive)
        return controllerPorts[port].sixButton ? kDeviceSixButtonPad : kDeviceThreeButtonPad;
    return eightBit && effectivePortDevice(port) == PortDeviceLightPhaser ? kDeviceLightPhaser : kDeviceJoypad;
}

// Two ports through retro_set_controller_port_device; the core numbers its
// inputs densely over the connected ports.
void CoreHost::applyPlainControllers(bool eightBit, bool megaDrive, bool force)
{
    ControllerSendCache& sent = sentControllers;
    // Coming from either extension, the remembered device ids no longer describe what the core
    // has, so both ports are sent again.
    if (sent.extensionInUse) {
        sent.extensionInUse = false;
        force = true;
    }
    if (sent.multitap != MultitapNone) {
        sent.multitap = MultitapNone;
        force = true;
    }
    coreInputMap.fill(-1);
    std::array<int, 2> devices {kDeviceNone, kDeviceNone};
    size_t next = 0;
    bool lightGunOnPort1 = false;
    if (controllerPorts[0].connected) {
        devices[0] = int(padDeviceId(0, eightBit, megaDrive));
        coreInputMap[next++] = 0;
    }
    if (controllerPorts[1].connected) {
        const PortDeviceKind device = effectivePortDevice(1);
        lightGunOnPort1 = megaDrive && (device == PortDeviceMenacer || device == PortDeviceJustifier);
        if (lightGunOnPort1) {
            devices[1] = device == PortDeviceMenacer ? kDeviceMenacer : kDeviceJustifier;
            // The second Justifier answers the input after the first. With port 0 connected the
            // inputs map to 0, 1, 2; with it empty, to 1, 2.
            if (device == PortDeviceJustifier && controllerPorts[2].connected
                && controllerPorts[2].deviceKind == PortDeviceJustifier)
                coreInputMap[next + 1] = 2;
        } else {
            devices[1] = int(padDeviceId(1, eightBit, megaDrive));
        }
        coreInputMap[next] = 1;
    }
    // With port 0 empty the core takes the pad of port 1 as its first
    // player only after seeing it on port 0.
    const bool padOnPort1Only = devices[0] == kDeviceNone && (devices[1] & 0xFF) == kDeviceJoypad;
    // The pad is shown on port 0 for a moment. The -1 then makes sendPortDevices() differ for port
    // 0, so the empty device follows and the pad ends up on port 1. This is skipped when nothing
    // changed.
    if (!lightGunOnPort1 && padOnPort1Only && (force || sent.deviceIds != devices)) {
        coreApi.setControllerPortDevice(0, unsigned(devices[1]));
        sent.deviceIds[0] = -1;
    }
    sendPortDevices(devices, force);
}

void CoreHost::sendPortDevices(const std::array<int, 2>& devices, bool force)
{
    for (unsigned port = 0; port < 2; ++port) {
        // The record is kept per port, so a change on one port does not resend the other unless
        // forced.
        if (!force && devices[port] == sentControllers.deviceIds[port])
            continue;
        coreApi.setControllerPortDevice(port, unsigned(devices[port]));
        sentControllers.deviceIds[port] = devices[port];
    }
}

// ---- the input record ------------------------------------------------------------------

void CoreHost::fillPortRecord(quint32 port, InputFamily family, bool details, PortInputSnapshot& snapshot) const
{
    const std::size_t base = port * PortInputRecord::kSize;
    const PortDeviceKind device = effectivePortDevice(port);
    // Indexed by InputFamily and, in the table below, by PortDeviceKind; the order of both tables
    // must follow the enums.
    static constexpr quint8 kPadCodes[] = {PortCodeThreeButtonPad, PortCodeMasterSystemPad, PortCodeGameGearPad,
                                           PortCodeSg1000Pad, PortCodePico};
    static constexpr quint8 kDeviceCodes[] = {PortCodeNone,    PortCodeLightPhaser, PortCodeMenacer,  PortCodeJustifier,
                                              PortCodeMdMouse, PortCodeSmsPaddle,   PortCodeSportsPad};
    quint8 code = device == PortDevicePad ? kPadCodes[family] : kDeviceCodes[device];
    if (code == PortCodeThreeButtonPad && controllerPorts[port].sixButton)
        code = PortCodeSixButtonPad;
    snapshot[base + PortInputRecord::kDeviceCode] = code;
    // Without details a record holds just the device code, and its other fields stay zero.
    if (!details)
        return;
    const quint16 buttons =
        code == PortCodePico ? picoWord(picoInputRecord) : quint16(controllerPorts[port].padButtons & 0xFFFF);
    putQuint16(snapshot, base + PortInputRecord::kButtons, buttons);
    // Ports beyond the pointer count have buttons but no position record.
    if (port >= quint32(kPointerCount))
        return;
    const PointerRecord& pointer = pointerRecords[port];
    // A gun reports whether it points off the screen, not where it points.
    if (isLightGun(device)) {
        snapshot[base + PortInputRecord::kOffScreen] = pointer.offScreen;
    } else if (device == PortDeviceSmsPaddle) {
        putQint16(snapshot, base + PortInputRecord::kX, pointer.x);
    } else if (device == PortDeviceMdMouse || device == PortDeviceSportsPad) {
        // Just the direction of movement is recorded: x = -120 gives -1, 0 stays 0 and 35 gives 1.
        // The paddle above keeps its full value.
        putQint16(snapshot, base + PortInputRecord::kX, signOf(pointer.x));
        putQint16(snapshot, base + PortInputRecord::kY, signOf(pointer.y));
    }
}

PortInputSnapshot CoreHost::portInputSnapshot(bool details)
{
    PortInputSnapshot snapshot {};
    if (!gameLoaded)
        return snapshot;
    const InputFamily family = inputFamily();
    const bool firstPortOnly = family == InputFamilyGameGear || family == InputFamilyPico;
    // Walks the inputs the core reads, but each record lands in the slot of its port, so unmapped
    // or unconnected ports stay zero.
    for (const qint32 mapped : coreInputMap) {
        if (mapped < 0 || mapped >= kPortCount || !controllerPorts[size_t(mapped)].connected
            || (firstPortOnly && mapped != 0))
            continue;
        fillPortRecord(quint32(mapped), family, details, snapshot);
    }
    if (peer) {
        PortInputSnapshot peerSnapshot;
        {
            CurrentCoreHostScope scope(peer.get());
            peerSnapshot = peer->portInputSnapshot(details);
        }
        // The peer's port 0 becomes port 1 here. The copy runs from the start of the record
        // through kOffScreen and replaces whatever the loop wrote into that slot.
        std::copy_n(peerSnapshot.begin(), PortInputRecord::kOffScreen + 1,
                    snapshot.begin() + PortInputRecord::kSize);
    }
    return snapshot;
}
