// Recording option sets: what a recording or netplay host imposes, and the
// host's own settings given back when it ends.
#include "core/recording_option_set.h"

#include "app/failure.h"
#include "app/text_lookup.h"
#include "core/core_host.h"
#include "core/presentation_option_keys.h"

#include <QJsonArray>

namespace {

const char* const kLoadTimeOptions[] = {"genesis_plus_gx_ym2612", "genesis_plus_gx_ym2413",
                                        "vimocorvisio_cd32x_ram_cart"};
constexpr int kGameGearHardware = 64;
constexpr int kGameGearHardwareLast = 65;

QString hexText(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

void insertBoth(HostOptionSet& set, const QByteArray& key, const QByteArray& value)
{
    set.coreOptions.insert(key, value);
    set.requestedOptions.insert(key, value);
}

} // namespace

bool CoreHost::applyRecordingIdentity(const QJsonObject& description, QString* error)
{
    return RecordingOptionSet(*this).applyRecordingIdentity(description, error);
}

bool CoreHost::applyOptionSet(QString* error, bool keepRunningHardware)
{
    return RecordingOptionSet(*this).restoreHostSet(error, keepRunningHardware);
}

bool CoreHost::checkNetworkCompatibility(const QJsonObject& description, QString* error)
{
    return RecordingOptionSet(*this).checkNetworkCompatibility(description, error);
}

bool RecordingOptionSet::applyRecordingIdentity(const QJsonObject& description, QString* error)
{
    if (error)
        error->clear();
    const QByteArray media = m_host.hashMediaIdentity();
    if (media.size() != 32 || description.value("gameIdentity").toString() != hexText(media))
        return failText(error, "Запись относится к другой игре или изменённому образу диска.");
    if (description.value("coreIdentity").toString() != hexText(m_host.recordingContractDigest))
        return failText(error, "Неверная конфигурация записи.");
    if (!m_host.recordingOptionsInForce) {
        saveHostSet();
        m_host.recordingOptionsInForce = true;
    }
    imposeOptions(description.value("options").toObject());
    m_host.autoFixChecksum = description.value("autoFixChecksum").toBool(m_host.autoFixChecksum);
    imposeControllers(description);
    if (!imposeCheats(description.value("cheats").toArray(), error))
        return false;
    return m_host.powerCycle(error, true);
}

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

// Only keys the core declared, with values it allows: a netplay peer may
// send anything.
void RecordingOptionSet::imposeOptions(const QJsonObject& options)
{
    for (auto it = options.begin(); it != options.end(); ++it) {
        const QByteArray key = it.key().toUtf8();
        const QByteArray value = it.value().toString().toUtf8();
        if (!it.value().isString() || !m_host.declaredOptions.value(key).contains(value))
            continue;
        m_host.requestedOptions.insert(key, value);
        if (m_host.coreOptions.value(key) != value) {
            m_host.coreOptions.insert(key, value);
            m_host.optionsUpdated = true;
        }
    }
}

// Ports and adapter through the console's own setters, which refuse what
// the hardware cannot take.
void RecordingOptionSet::imposeControllers(const QJsonObject& description)
{
    const QJsonArray controllers = description.value("controllers").toArray();
    for (qsizetype port = 0; port < controllers.size() && port < CoreHost::kPortCount; ++port) {
        const QJsonObject entry = controllers.at(port).toObject();
        m_host.setPortConnected(quint32(port), entry.value("connected").toBool());
        m_host.setPortSixButton(quint32(port), entry.value("sixButton").toBool(true));
        m_host.setPortDevice(quint32(port), quint32(entry.value("kind").toInt()));
    }
    const QJsonValue adapter = description.value("adapter");
    if (adapter.isDouble() && adapter.toDouble() >= 0)
        m_host.setMultitap(quint32(adapter.toInt()), nullptr);
}

// The recording's list is in force for the session only, never written.
bool RecordingOptionSet::imposeCheats(const QJsonArray& cheats, QString* error)
{
    CheatList list;
    for (const QJsonValue& value : cheats) {
        const QJsonObject cheat = value.toObject();
        list.append(CheatEntry {cheat.value("code").toString(), cheat.value("description").toString(),
                                cheat.value("enabled").toBool()});
    }
    if (list.isEmpty()) {
        m_host.overrideCheats.clear();
        m_host.overrideCheatsActive = true;
        return true;
    }
    QString cheatError;
    if (m_host.setSessionCheats(list, cheatError))
        return true;
    return fail(error, cheatError);
}

bool RecordingOptionSet::restoreHostSet(QString* error, bool keepRunningHardware)
{
    if (error)
        error->clear();
    if (!m_host.recordingOptionsInForce)
        return true;
    carryUserOptions(keepRunningHardware);
    HostOptionSet& set = m_host.hostOptionSet;
    const bool changed = set.coreOptions != m_host.coreOptions;
    m_host.coreOptions = std::exchange(set.coreOptions, {});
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
    m_host.recordingOptionsInForce = false;
    for (PointerRecord& pointer : m_host.pointerRecords)
        pointer = PointerRecord {0, 0, 1};
    if (m_host.gameLoaded) {
        m_host.applyControllers(false);
        m_host.applyCheats();
        if (!m_host.discs.isEmpty())
            m_host.discIdentity();
    }
    return true;
}

// The user's latest filter choices and, while the game keeps running, the
// load-time hardware in force go into the saved maps.
void RecordingOptionSet::carryUserOptions(bool keepRunningHardware)
{
    HostOptionSet& set = m_host.hostOptionSet;
    if (!keepRunningHardware || !m_host.gameLoaded) {
        m_host.firecoreDmcPcmInUse = set.firecoreDmcPcmInUse;
        if (!keepRunningHardware && m_host.gameLoaded && m_host.coreApi.setFirecoreDmcPcm) {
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
    insertBoth(set, kNtscFilterKey, m_host.ntscMode.toUtf8());
    const int hardware = m_host.gameLoaded ? m_host.systemHardware() : -1;
    const bool gameGear = hardware == kGameGearHardware || hardware == kGameGearHardwareLast;
    insertBoth(set, kLcdFilterKey, gameGear && m_host.lcdFilterEnabled ? "enabled" : "disabled");
    if (set.coreOptions.contains(kOverscanKey))
        insertBoth(set, kOverscanKey, "disabled");
}

bool RecordingOptionSet::checkNetworkCompatibility(const QJsonObject& description, QString* error)
{
    const quint32 multitap = m_host.multitapKind;
    const bool setInForce = m_host.recordingOptionsInForce;
    const bool linkCable = description.value("linkCable").toBool(false);
    if (linkCable)
        m_host.multitapKind = 0;
    if (!m_host.setLinkCable(linkCable, error)) {
        m_host.multitapKind = multitap;
        return false;
    }
    const QByteArray network = m_host.networkStateCompatibility();
    if (network.size() != 32 || description.value("networkCompatibility").toString() != hexText(network)) {
        putBackMultitap(multitap);
        return failText(error, "Сетевые состояния ядер несовместимы.");
    }
    QJsonObject local = description;
    local.insert("gameIdentity", hexText(m_host.hashMediaIdentity()));
    local.insert("coreIdentity", hexText(m_host.recordingContractDigest));
    const bool fits = applyRecordingIdentity(local, error);
    if (!fits)
        putBackMultitap(multitap);
    else if (!setInForce)
        m_host.hostOptionSet.multitapKind = multitap;
    return fits;
}

void RecordingOptionSet::putBackMultitap(quint32 kind)
{
    m_host.multitapKind = kind;
    m_host.applyControllers(false);
}
