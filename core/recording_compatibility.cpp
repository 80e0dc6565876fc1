// The checks a recording description passes before it is put in force.
#include "core/recording_compatibility.h"

#include "app/failure.h"
#include "app/program_version.h"
#include "app/text_lookup.h"
#include "cheats/cheat_codes.h"
#include "core/bios_identity.h"
#include "core/controller_types.h"
#include "core/core_host.h"
#include "core/presentation_option_keys.h"
#include "core/recording_contract.h"
#include "core/recording_identity.h"
#include "core/system_option_keys.h"
#include "media/cd_image.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLowestFrameRate = 1.0;
constexpr double kHighestFrameRate = 240.0;
constexpr int kMaxRecordedCheats = 4096;
constexpr qsizetype kLabelLength = 40;
constexpr qsizetype kBuildLength = 12;
// Adapter 0 means none; adapterFitsHardware() gives 1 to 4 to the Mega Drive and 5 to 7 to the
// Master System class.
constexpr int kLastAdapter = 7;
constexpr qsizetype kShortPortList = 3;
constexpr qsizetype kFullPortList = 8;
constexpr qsizetype kFirstPicoPlayers = 1;

const char kFirecoreDmcPcmKey[] = "vimocorvisio_firecore_dmc_pcm";
const char kCd32xRamCartKey[] = "vimocorvisio_cd32x_ram_cart";

bool isMegaDrive(int hardware)
{
    return hardware == 0x80 || hardware == 0x84;
}

bool isMasterSystemClass(int hardware)
{
    return hardware == 0x10 || hardware == 0x20 || hardware == 0x21 || hardware == 0x81;
}

bool isGameGear(int hardware)
{
    return hardware == 0x40 || hardware == 0x41;
}

bool failConfiguration(QString* error)
{
    return failText(error, "Неверная конфигурация записи.");
}

bool failControllers(QString* error)
{
    return failText(error, "Неверная конфигурация контроллеров записи.");
}

bool failOptions(QString* error)
{
    return failText(error, "Повреждено описание параметров ядра записи.");
}

void appendLine(QString& text, const QString& line)
{
    if (!text.isEmpty())
        text += QLatin1Char('\n');
    text += line;
}

// Players of the topology without J-Cart ports and whether the hardware
// can take the adapter.
int basePlayers(quint32 adapter, int hardware, bool secondJustifier, bool pico)
{
    // Two Justifiers use list entries 1 and 2, counted from 0, so without an adapter they make
    // three players instead of two. The default is reached by adapter 4 alone, as
    // takeControllers() has limited the number to 0 to 7.
    switch (adapter) {
    case 0:
        if (isMegaDrive(hardware) && secondJustifier)
            return 3;
        return pico ? int(kFirstPicoPlayers) : 2;
    case 1:
    case 2:
    case 5:
    case 6:
        return 5;
    case 3:
    case 7:
        return 8;
    default:
        return 4;
    }
}

bool adapterFitsHardware(quint32 adapter, int hardware)
{
    if (adapter == 0)
        return true;
    return adapter <= 4 ? isMegaDrive(hardware) : isMasterSystemClass(hardware);
}

// The order of the tests matters: adapters, the link cable and unused ports come first and leave
// pads only, then the second Justifier takes entry 2. Without that pair entry 2 must be a pad, so
// a lone Justifier there, which takeControllers() lets through, is refused here. Only entries 0
// and 1 depend on the hardware.
bool kindAllowed(qsizetype port, quint32 kind, bool plainOnly, bool secondJustifier, int hardware)
{
    if (plainOnly)
        return kind == PortDevicePad;
    if (port == 2 && secondJustifier)
        return kind == PortDeviceJustifier;
    if (port >= 2)
        return kind == PortDevicePad;
    if (isMegaDrive(hardware)) {
        return kind == PortDevicePad || kind == PortDeviceMdMouse
            || (port == 1 && (kind == PortDeviceMenacer || kind == PortDeviceJustifier));
    }
    if (isMasterSystemClass(hardware)) {
        return kind == PortDevicePad || kind == PortDeviceLightPhaser || kind == PortDeviceSmsPaddle
            || kind == PortDeviceSportsPad;
    }
    return kind == PortDevicePad;
}

} // namespace

// What the recording asks for is only gathered in setUp, not yet put in force. After a refusal
// setUp may be half filled and must not be used. A warning, by contrast, can come with success:
// the recording may be played but could drift from what was recorded.
bool RecordingCompatibility::check(const QJsonObject& description, RecordingSetUp& setUp, QString& warning,
                                   QString* error)
{
    if (error)
        error->clear();
    warning.clear();
    setUp = RecordingSetUp {};
    if (!m_host.gameLoaded)
        return failText(error, "Нет загруженной игры.");
    // Comes before the other steps because they read these fields through Qt's converting getters,
    // which turn a wrong type into an empty or default value without complaint.
    if (!checkStructure(description, error))
        return false;
    setUp.autoFixChecksum = description.value("autoFixChecksum").toBool();
    if (description.contains("frameRate")) {
        const QJsonValue rate = description.value("frameRate");
        const double fps = rate.toDouble();
        if (!rate.isDouble() || !std::isfinite(fps) || fps < kLowestFrameRate || fps > kHighestFrameRate)
            return failText(error, "Неверная частота кадров записи.");
        setUp.frameRate = fps;
    }
    return checkGame(description, error) && checkCore(description, warning, error) && checkBios(description, error)
        && checkDisc(description, setUp, error) && takeOptions(description, setUp, warning, error)
        && takeControllers(description, setUp, error) && takeCheats(description, setUp, error);
}

bool RecordingCompatibility::checkStructure(const QJsonObject& description, QString* error) const
{
    const int version = description.value("version").toInt(-1);
    const bool sound = (version == 1 || version == 2) && description.value("gameIdentity").isString()
        && description.value("coreIdentity").isString() && description.value("options").isObject()
        && description.value("autoFixChecksum").isBool() && description.value("discIndex").isDouble()
        && description.value("controllers").isArray() && description.value("cheats").isArray()
        && description.value("bios").isObject();
    return sound || failConfiguration(error);
}

bool RecordingCompatibility::checkGame(const QJsonObject& description, QString* error) const
{
    const QByteArray media = RecordingIdentity(m_host).mediaIdentity();
    const QJsonValue profile = description.value("cartridgeProfile");
    const QString expectedProfile = m_host.isFirecoreGame ? QStringLiteral("firecore") : QStringLiteral("md");
    // A recording without the field counts as one of an "md" cartridge and so does not fit a
    // Firecore game.
    const bool profileFits = profile.isUndefined() ? expectedProfile == QLatin1String("md")
                                                   : profile.isString() && profile.toString() == expectedProfile;
    // The empty test is needed: an empty identity has an empty hex text, which would match a
    // recording whose gameIdentity is an empty string.
    if (!profileFits || media.isEmpty()
        || description.value("gameIdentity").toString() != QString::fromLatin1(media.toHex()))
        return failText(error, "Запись относится к другой игре или изменённому образу диска.");
    if (description.contains("picoProfile")) {
        const QJsonValue pico = description.value("picoProfile");
        if (!pico.isDouble() || pico.toDouble() != double(m_host.picoProfile))
            return failText(error, "В записи используется другой набор устройств Pico.");
    }
    return true;
}

// Only a damaged identity refuses the recording; a different core or program version adds a
// warning and lets it go on.
bool RecordingCompatibility::checkCore(const QJsonObject& description, QString& warning, QString* error) const
{
    const QString identityText = description.value("coreIdentity").toString();
    const QByteArray identity = QByteArray::fromHex(identityText.toLatin1());
    // fromHex() skips characters that are no hex digits, so the bytes are turned back into text
    // and compared. Only 64 lowercase digits come through unchanged.
    if (identity.size() != 32 || QString::fromLatin1(identity.toHex()) != identityText)
        return failText(error, "Повреждено описание версии ядра в записи.");
    const int version = description.value("version").toInt();
    QString label = description.value("emulatorVersion").toString();
    if (label.isEmpty())
        label = description.value("coreVersion").toString();
    const QString current = QString::fromLatin1(kProgramVersionText);
    const bool sameCore = version == 2 ? identity == m_host.recordingContractDigest
                                       : isKnownRecordingCore(m_host, identity);
    if (sameCore && (label.isEmpty() || label == current))
        return true;
    if (label.isEmpty())
        label = version == 1 ? QStringLiteral("0.10.0") : translateText(QStringLiteral("неизвестной версии"));
    const QString build = description.value("coreBuild").toString(identityText);
    // The recorded label and build are cut to 40 and 12 characters for the message. arg() with
    // several texts replaces all marks in one pass, so a "%2" inside the label is shown as it is.
    appendLine(warning, translateText(QStringLiteral("Запись: %1 / ядро %2\nСейчас: %3 / ядро %4\nВозможна "
                                                     "рассинхронизация"))
                            .arg(label.left(kLabelLength), build.left(kBuildLength), current,
                                 QString::fromLatin1(m_host.coreFileDigest.toHex()).left(kBuildLength)));
    return true;
}

// Recorded names are outside input: only the standard BIOS names are
// looked up, and none of them is ever turned into a path by itself.
bool RecordingCompatibility::checkBios(const QJsonObject& description, QString* error) const
{
    const QJsonObject recorded = description.value("bios").toObject();
    const QString folder = m_host.folderPath(QStringLiteral("bios"));
    QJsonObject current;
    // An entry gets into current only for a standard name with a non-empty status. A recording
    // that names A and B while only A has a status compares {A} with {A, B} and is refused; a BIOS
    // the recording does not name plays no part.
    for (auto it = recorded.begin(); it != recorded.end(); ++it) {
        if (!isStandardBiosName(it.key()))
            continue;
        const QString status
            = biosFileStatus(folder, it.key(), m_host.discs.isEmpty(), m_host.segaCdBiosChoices);
        if (!status.isEmpty())
            current.insert(it.key(), status);
    }
    return current == recorded || failText(error, "BIOS записи отличаются от установленных.");
}

bool RecordingCompatibility::checkDisc(const QJsonObject& description, RecordingSetUp& setUp, QString* error) const
{
    const int index = description.value("discIndex").toInt(-1);
    // With three discs the index may be 0 to 2; with none, as for a cartridge, it must be 0.
    // MegaLD counts sides instead of discs.
    const int count = m_host.megaLdLoaded ? int(m_host.discDrive().megaLdSideCount()) : int(m_host.discs.size());
    if (index < 0 || (count > 0 && index >= count) || (count == 0 && index != 0))
        return failText(error, "Номер диска записи не совпадает с плейлистом.");
    if (!m_host.megaLdLoaded && !m_host.discs.isEmpty()) {
        const CdImage& disc = m_host.discs.at(index);
        if (!disc.imageChanged(error))
            return false;
        if (disc.is32xDisc && !(m_host.coreFeatureBits() & VCORE_FEATURE_32X_ACTIVE))
            return failText(error, "Для выбранного диска записи требуется ядро CD32X.");
    }
    if (m_host.isSegaCdActive() && !m_host.coreApi.getBram)
        return failText(error, "Для записи Sega CD требуется ядро с доступом к BRAM.");
    setUp.discIndex = index;
    return true;
}

bool RecordingCompatibility::takeOptions(const QJsonObject& description, RecordingSetUp& setUp, QString& warning,
                                         QString* error) const
{
    QJsonObject recorded = description.value("options").toObject();
    CoreOptionMap& options = setUp.options;
    // Starts from the options in use, so apart from the special cases below, an option the
    // recording lacks, or one whose value this core does not offer, keeps its present value.
    options = m_host.coreOptions;

    // contains() must be asked before take() removes the key. Taking both special keys out keeps
    // them from the loop below and from its count.
    setUp.firecoreDmcPcm = recorded.contains(kFirecoreDmcPcmKey);
    const QJsonValue dmcPcm = recorded.take(kFirecoreDmcPcmKey);
    if (setUp.firecoreDmcPcm && (!m_host.isFirecoreGame || dmcPcm.toString() != QLatin1String("enabled")))
        return failOptions(error);

    const QJsonValue ramCartValue = recorded.take(kCd32xRamCartKey);
    // No entry means "disabled", which is then written over the present choice too; any other
    // value needs a loaded disc game and a core that declares it.
    const QByteArray ramCart = ramCartValue.isUndefined() ? QByteArray("disabled") : ramCartValue.toString().toUtf8();
    if (ramCart != "disabled"
        && (!m_host.gameLoaded || m_host.discs.isEmpty()
            || !m_host.declaredOptions.value(kCd32xRamCartKey).contains(ramCart)))
        return failText(error, "Запись требует совместимое ОЗУ программ CD32X.");
    if (options.contains(kCd32xRamCartKey))
        options.insert(kCd32xRamCartKey, ramCart);
    // A recording silent about this option gets "auto" instead of the present value; the missing
    // key still counts as a change below.
    if (!recorded.contains(k32xAddOnKey) && options.contains(k32xAddOnKey))
        options.insert(k32xAddOnKey, "auto");
    setUp.regionAuto = recorded.value(kRegionKey).toString() == QLatin1String("auto")
        && recorded.value(kVdpModeKey).toString() == QLatin1String("auto");

    // The size shows options the core has gained, the loop those it has lost. The RAM cartridge
    // key was taken out of recorded, so it is counted back in: of 40 core options, 39 remain in
    // the recording, and 39 + 1 = 40 means no change.
    bool changed
        = recorded.size() + (options.contains(kCd32xRamCartKey) ? 1 : 0) != m_host.coreOptions.size();
    for (auto it = recorded.begin(); it != recorded.end(); ++it) {
        // A value that is no string is damage and refuses the recording; an unknown key or value
        // is only skipped and leads to the warning.
        if (!it.value().isString())
            return failOptions(error);
        const QByteArray key = it.key().toUtf8();
        const QByteArray value = it.value().toString().toUtf8();
        if (options.contains(key) && m_host.declaredOptions.value(key).contains(value))
            options.insert(key, value);
        else
            changed = true;
    }

    // What the picture and the sound look like stays the user's choice.
    const auto audioFilter = m_host.coreOptions.constFind(kAudioFilterKey);
    if (audioFilter != m_host.coreOptions.cend())
        options.insert(kAudioFilterKey, *audioFilter);
    options.insert(kNtscFilterKey, m_host.ntscMode.toUtf8());
    options.insert(kLcdFilterKey,
                   isGameGear(m_host.systemHardware()) && m_host.lcdFilterEnabled ? "enabled" : "disabled");
    // Overscan is the exception: neither the recorded value nor the user's is kept. The host's own
    // options stay untouched, as this map is a copy.
    if (options.contains(kOverscanKey))
        options.insert(kOverscanKey, "disabled");
    if (changed) {
        appendLine(warning, translateText(QStringLiteral("Набор параметров ядра изменился: недоступные параметры "
                                                         "записи пропущены. Возможна рассинхронизация.")));
    }
    return true;
}

bool RecordingCompatibility::takeControllers(const QJsonObject& description, RecordingSetUp& setUp,
                                             QString* error) const
{
    const QJsonArray entries = description.value("controllers").toArray();
    const QJsonValue adapterValue = description.value("adapter");
    // A missing adapter is none, while a fractional or non-numeric one becomes -1 and is refused.
    // A real adapter needs the full list of 8 and excludes the link cable.
    const int adapter = adapterValue.isUndefined() ? 0 : adapterValue.toInt(-1);
    setUp.linkCable = description.value("linkCable").toBool(false);
    if ((entries.size() != kShortPortList && entries.size() != kFullPortList) || adapter < 0 || adapter > kLastAdapter
        || (adapter != 0 && (entries.size() != kFullPortList || setUp.linkCable)))
        return failControllers(error);
    setUp.adapter = quint32(adapter);
    // Ports a 3-entry list does not name stay as set here: entries 3 to 7 are unplugged six-button
    // pads.
    setUp.connected.fill(false);
    setUp.sixButton.fill(true);
    setUp.kinds.fill(PortDevicePad);
    for (qsizetype port = 0; port < entries.size(); ++port) {
        const QJsonObject entry = entries.at(port).toObject();
        const QJsonValue kindValue = entry.value("kind");
        const double kind = kindValue.toDouble(-1);
        if (!entries.at(port).isObject() || !entry.value("connected").isBool() || !entry.value("sixButton").isBool()
            || !kindValue.isDouble() || kind < 0 || kind > kLastPortDeviceKind || kind != std::floor(kind))
            return failControllers(error);
        const quint32 code = quint32(kind);
        // Rules that hold by position alone. For recordings that describe the J-Cart,
        // checkTopology() narrows them by hardware and adapter; older ones have just these.
        const bool fits = port == 0 ? code != PortDeviceMenacer && code != PortDeviceJustifier
            : port == 1             ? true
            : port == 2             ? code == PortDevicePad || code == PortDeviceJustifier
                                    : code == PortDevicePad;
        if (!fits)
            return failControllers(error);
        setUp.connected[size_t(port)] = entry.value("connected").toBool();
        setUp.sixButton[size_t(port)] = entry.value("sixButton").toBool();
        setUp.kinds[size_t(port)] = code;
    }
    // One of the two keys is enough to demand the full description, so a recording with only half
    // of it is refused.
    if (description.contains("jcart") || description.contains("jcartBase"))
        return checkTopology(description, setUp, error);
    // Older recordings knew nothing of the J-Cart's two ports.
    if (m_host.coreReportsJCart() && !setUp.linkCable) {
        const bool justifiers = setUp.connected[1] && setUp.connected[2] && setUp.kinds[1] == PortDeviceJustifier
            && setUp.kinds[2] == PortDeviceJustifier;
        size_t first = 0;
        // The J-Cart's ports follow the base players: 2 and 3 without an adapter, 3 and 4 behind
        // two Justifiers, 4 and 5 with adapter 4, 5 and 6 with a five-player one. Adapters 3 and 7
        // fill all eight places, so first stays 0, the mark for no J-Cart ports.
        switch (adapter) {
        case 0: first = justifiers ? 3 : 2; break;
        case 4: first = 4; break;
        case 1:
        case 2:
        case 5:
        case 6: first = 5; break;
        default: break;
        }
        if (first != 0) {
            setUp.connected[first] = false;
            setUp.connected[first + 1] = false;
        }
    }
    return true;
}

bool RecordingCompatibility::checkTopology(const QJsonObject& description, const RecordingSetUp& setUp,
                                           QString* error) const
{
    // A negative code becomes 0, which is in none of the hardware groups, so only adapter 0 and
    // pads can pass.
    const int hardware = std::max(m_host.systemHardware(), 0);
    const bool coreJCart = !setUp.linkCable && m_host.coreReportsJCart();
    const bool secondJustifier = setUp.adapter == 0 && isMegaDrive(hardware) && setUp.connected[1]
        && setUp.connected[2] && setUp.kinds[1] == PortDeviceJustifier && setUp.kinds[2] == PortDeviceJustifier;
    const int base = basePlayers(setUp.adapter, hardware, secondJustifier, m_host.picoProfile != 0);
    const bool jcart = description.value("jcart").toBool();
    // Mega Drive with a J-Cart and no adapter: base 2, so 4 players and jcartBase 2. Two
    // Justifiers make it 3 + 2 = 5. With adapter 3 the sum is 8 + 2 = 10 and is refused as over 8.
    // A link cable sets 2 whatever the base.
    const int expected = setUp.linkCable ? 2 : base + (jcart ? 2 : 0);
    // takeControllers() accepts a missing adapter, but here it must be written out. The type tests
    // also keep a missing number from being read as 0.
    const bool typed = description.value("jcart").isBool() && description.value("jcartBase").isDouble()
        && description.value("playerCount").isDouble() && description.value("adapter").isDouble()
        && description.value("linkCable").isBool();
    if (!typed || jcart != coreJCart || !adapterFitsHardware(setUp.adapter, hardware)
        || description.value("jcartBase").toDouble() != double(jcart ? base : 0) || expected > 8
        || description.value("playerCount").toDouble() != double(expected))
        return failControllers(error);
    const qsizetype ports = description.value("controllers").toArray().size();
    for (qsizetype port = 0; port < ports; ++port) {
        // Entries from the player count up belong to nobody and must be plain pads: with 4
        // players, entries 4 to 7.
        const bool plainOnly = setUp.adapter != 0 || setUp.linkCable || port >= expected;
        if (!kindAllowed(port, setUp.kinds[size_t(port)], plainOnly, secondJustifier, hardware))
            return failControllers(error);
    }
    return true;
}

bool RecordingCompatibility::takeCheats(const QJsonObject& description, RecordingSetUp& setUp, QString* error) const
{
    const QJsonArray entries = description.value("cheats").toArray();
    if (entries.size() > kMaxRecordedCheats)
        return failText(error, "Слишком много читов в записи.");
    CheatList recorded;
    for (const QJsonValue& value : entries) {
        const QJsonObject cheat = value.toObject();
        if (!value.isObject() || !cheat.value("code").isString() || !cheat.value("description").isString()
            || !cheat.value("enabled").isBool())
            return failText(error, "Неверные читы записи.");
        recorded.append(CheatEntry {cheat.value("code").toString(), cheat.value("description").toString(),
                                    cheat.value("enabled").toBool()});
    }
    QString cheatError;
    CheatList normalized;
    if (!validateCheatList(recorded, int(m_host.cheatSystem()), normalized, cheatError))
        return fail(error, cheatError);
    const bool anyEnabled = std::any_of(recorded.cbegin(), recorded.cend(), [](const CheatEntry& e) { return e.enabled; });
    // The recorded list must already be in the form validation gives: one it would alter is
    // refused, not corrected, since other codes could make the replay differ. Where cheats are not
    // supported, a list whose cheats are all switched off still passes.
    if (normalized != recorded || (!m_host.supportsCheats() && anyEnabled))
        return failText(error, "Читы записи несовместимы с ядром.");
    setUp.cheats = normalized;
    return true;
}
