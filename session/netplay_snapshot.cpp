// The host's snapshot that starts a rollback epoch, and its application on a
// guest: the machine, the rollback session and what the guest shows.
#include "session/netplay_mode.h"

#include "app/text_lookup.h"
#include "core/controller_topology.h"
#include "core/recording_identity.h"
#include "core/recording_option_set.h"
#include "session/console_image_pair.h"
#include "session/emulation_session.h"
#include "session/netplay_payloads.h"
#include "session/session_run_loop.h"

#include <cmath>

namespace {

constexpr int kLargestFactor = 32;
constexpr int kDefaultFactor = 4;
constexpr double kDefaultAspect = 4.0 / 3.0;

const QString kCompatibilityKey = QStringLiteral("networkCompatibility");

QString corruptedText()
{
    return translateText(QStringLiteral("Повреждено состояние онлайн-игры."));
}

QString versionText()
{
    return translateText(
        QStringLiteral("Для онлайн-игры нужны одинаковые версии Vimo Corvisio и совместимые ядра."));
}

QString hexOf(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// Missing values, values that are not text and damaged Base64 all come out empty, and
// readBoundedPicture turns empty bytes into a null image.
QByteArray base64Of(const QJsonValue& value)
{
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

} // namespace

// ---- The host ---------------------------------------------------------------

QJsonObject NetplayMode::configuration()
{
    QJsonObject description = RecordingIdentity(m_loop.coreHost).description(false);
    // checkCompatibility compares this digest on the guest. As part of the configuration it also
    // counts when the guest asks whether the configuration has changed.
    description.insert(kCompatibilityKey, hexOf(m_loop.coreHost.networkStateCompatibility()));
    return description;
}

// One snapshot in flight at a time: a request made meanwhile waits for the
// controller to take the last one.
void NetplayMode::sendSnapshot()
{
    EmulationSession& session = m_loop.session;
    // This return leaves snapshotRequested as it is, so the request is not lost while the last
    // snapshot is in flight.
    if (session.snapshotInFlight.exchange(1) != 0)
        return;
    // The state is taken before the epoch rises, so a failure here leaves the epoch number alone.
    // Both failure paths give the in-flight flag back, as no payload goes out for the controller
    // to take.
    const QByteArray state = m_loop.coreHost.movie().networkStartState(true);
    if (state.isEmpty()) {
        session.snapshotInFlight.store(0);
        m_loop.snapshotRequested = false;
        session.networkWaiting.store(1);
        emit session.networkModeFailed(translateText(QStringLiteral("Не удалось синхронизировать состояние игры.")));
        return;
    }
    // Raised before startRollback and snapshotJson, which both read m_epoch, so the host's
    // rollback and the payload carry the same number.
    ++m_epoch;
    stopConfirmedFrameTracking();
    const QJsonObject description = configuration();
    QString error;
    if (!startRollback(m_roster, error)) {
        session.snapshotInFlight.store(0);
        m_loop.snapshotRequested = false;
        emit session.networkModeFailed(error);
        return;
    }
    const QByteArray payload = writeNetplaySnapshot(snapshotJson(description), state);
    m_loop.snapshotRequested = false;
    m_stepAnnounced = false;
    emit session.networkSnapshotReady(payload);
}

bool NetplayMode::startRollback(const QJsonArray& roster, QString& error)
{
    // Capturing this reference binds the callback to the run loop itself and not to a local of
    // this function, so it still works after the return. The run loop must outlive the rollback
    // session's use of the callback.
    SessionRunLoop& loop = m_loop;
    // The last epoch's advice to wait is for links that are gone.
    m_loop.framePacer.dropHoldBack();
    m_loop.framePacer.takeHeldBack();
    return m_loop.rollbackSession->start(
        m_loop.coreHost, m_epoch, roster, m_loop.session.localPeerId.load(),
        [&loop](quint64 peer, const QByteArray& datagram) { loop.forwardRollbackDatagram(peer, datagram); }, error);
}

QJsonObject NetplayMode::snapshotJson(const QJsonObject& description)
{
    EmulationSession& session = m_loop.session;
    const bool rewinding = session.rewindHeld.load() != 0 && !m_loop.paused;
    QJsonObject json {
        {QStringLiteral("epoch"), QString::number(m_epoch)},
        {QStringLiteral("configuration"), description},
        {QStringLiteral("roster"), m_roster},
        {QStringLiteral("paused"), m_loop.paused},
        {QStringLiteral("fast"), session.fastForwardHeld.load() != 0},
        {QStringLiteral("factor"), session.fastForwardFactor.load()},
        {QStringLiteral("rewinding"), rewinding},
        {QStringLiteral("rewindRemaining"), rewinding ? m_loop.rewindReportedMs : 0},
        {QStringLiteral("rewindTotal"), rewinding ? m_loop.rewindTotalMs : 0},
        {QStringLiteral("slots"), qint64(occupiedSlots())},
    };
    writeRunTimerJson(json, m_loop.coreHost.frameCounter, quint64(m_loop.coreHost.emulatedTime));
    // The input has to belong to the picture addSnapshotPicture sends: with a kept rewind picture
    // it is the stored input, otherwise the live one.
    const PortInputSnapshot input =
        m_rewindPicture.isNull() ? m_loop.coreHost.portInputSnapshot(true) : m_loop.inputSnapshot;
    writeInputJson(json, input);
    addSnapshotPicture(json);
    return json;
}

// The kept rewind picture, else the frame (both consoles while linked), as
// PNG when it is at most 2 MiB.
void NetplayMode::addSnapshotPicture(QJsonObject& json)
{
    QImage picture = m_rewindPicture;
    double aspect = m_rewindAspect;
    QByteArray header = m_rewindHeader;
    // currentPicture overwrites aspect and header as well, so the values of an earlier rewind do
    // not go out with a live frame.
    if (picture.isNull())
        picture = currentPicture(aspect, header);
    const QByteArray png = pictureBytes(picture, "png");
    // Without a PNG inside the limit all three picture keys stay out, and the guest keeps the
    // picture it shows. At the full 2097152 bytes the Base64 text has 2796204 characters, which is
    // below the 4194304 bytes writeNetplaySnapshot allows for the JSON.
    if (png.isEmpty() || png.size() > NetplayPayloads::kSnapshotImageLimit)
        return;
    json.insert(QStringLiteral("image"), QString::fromLatin1(png.toBase64()));
    json.insert(QStringLiteral("aspect"), aspect);
    if (!header.isEmpty())
        json.insert(QStringLiteral("linkPreview"), QString::fromLatin1(header.toBase64()));
}

// ---- A guest ----------------------------------------------------------------

void NetplayMode::applySnapshot(const SessionCommand& command)
{
    // Every way out reports exactly once, through snapshotApplied or networkSnapshotDiscarded. The
    // rollback is stopped only after the payload was read and found current, so a damaged payload,
    // or one already stale at the first test, leaves it running.
    CoreHost& coreHost = m_loop.coreHost;
    if (m_loop.networkMode != 2 || !coreHost.gameLoaded) {
        snapshotApplied(false, translateText(QStringLiteral("Сначала откройте игру хоста.")));
        return;
    }
    NetplaySnapshotParts snapshot;
    if (!readNetplaySnapshot(command.bytes, snapshot)) {
        snapshotApplied(false, corruptedText());
        return;
    }
    if (isStale(command, snapshot.configuration)) {
        emit m_loop.session.networkSnapshotDiscarded();
        return;
    }
    QString error;
    stopRollback();
    if (!checkCompatibility(snapshot.configuration, error)) {
        snapshotApplied(false, error);
        return;
    }
    if (!coreHost.movie().loadNetworkState(snapshot.state, &error)) {
        snapshotApplied(false, error.isEmpty() ? corruptedText() : error);
        return;
    }
    // The cable fields are atomics and may change while the state loads, so the question is asked
    // again before the guest takes over the host's epoch.
    if (isStale(command, snapshot.configuration)) {
        emit m_loop.session.networkSnapshotDiscarded();
        return;
    }
    applyRunTimer(snapshot.json);
    // Must be set before startRollback, which passes m_epoch on. applyRewindPreview also drops
    // previews that carry another number.
    m_epoch = snapshot.epoch;
    if (!startRollback(snapshot.json.value(QStringLiteral("roster")).toArray(), error)) {
        snapshotApplied(false, error.isEmpty() ? corruptedText() : error);
        return;
    }
    takeHostState(snapshot.json, snapshot.configuration);
    showSnapshotPicture(snapshot.json);
    snapshotApplied(true, QString());
}

// A snapshot built before a link-cable switch the guest has seen since.
bool NetplayMode::isStale(const SessionCommand& command, const QJsonObject& configuration) const
{
    // The cable flag alone would match again after two switches, so the generation is compared as
    // well.
    const EmulationSession& session = m_loop.session;
    return command.wideArg != session.linkCableGeneration.load()
        || configuration.value(QStringLiteral("linkCable")).toBool(false) != (session.linkCableRequested.load() != 0);
}

// The versions and the network state digest first: a guest that cannot load
// the host's state does not take the host's options either.
bool NetplayMode::checkCompatibility(const QJsonObject& configuration, QString& error)
{
    CoreHost& coreHost = m_loop.coreHost;
    const QJsonObject local = RecordingIdentity(coreHost).description(false);
    const QByteArray digest = coreHost.networkStateCompatibility();
    // An empty local digest is refused by itself: a missing key reads as an empty text, and the
    // two would otherwise count as equal.
    if (configuration.value(QStringLiteral("coreVersion")) != local.value(QStringLiteral("coreVersion"))
        || digest.isEmpty() || configuration.value(kCompatibilityKey).toString() != hexOf(digest)) {
        error = versionText();
        return false;
    }
    // takeHostState stores the applied configuration after the rollback has started, so a
    // configuration that failed on the way is checked in full next time. The version and digest
    // are tested even when this shortcut is taken.
    if (configuration == m_appliedConfiguration)
        return true;
    if (!RecordingOptionSet(coreHost).checkNetworkCompatibility(configuration, &error)) {
        if (error.isEmpty())
            error = versionText();
        return false;
    }
    return true;
}

void NetplayMode::applyRunTimer(const QJsonObject& json)
{
    quint64 frames = 0;
    quint64 ticks = 0;
    // Unless both values are readable, the guest's own counters stay as they are.
    if (!readRunTimerJson(json, frames, ticks))
        return;
    m_loop.coreHost.frameCounter = frames;
    // The host casts its signed time to unsigned for the text and this cast undoes it: -1 travels
    // as 18446744073709551615 and comes back as -1.
    m_loop.coreHost.emulatedTime = qint64(ticks);
    m_loop.publishRunTimer(true);
}

// What the host's session shows of its state: the pause, the rewind, the
// held fast-forward, the slots and the controllers.
void NetplayMode::takeHostState(const QJsonObject& json, const QJsonObject& configuration)
{
    EmulationSession& session = m_loop.session;
    CoreHost& coreHost = m_loop.coreHost;
    stopConfirmedFrameTracking();
    applySnapshotInputDisplay(json);
    // Compared before the next line overwrites the old configuration; the result decides at the
    // end whether the game is identified again.
    const bool configurationChanged = configuration != m_appliedConfiguration;
    m_appliedConfiguration = configuration;
    if (configuration.value(QStringLiteral("linkCable")).toBool(false) == (session.linkCableRequested.load() != 0))
        emit session.networkLinkCableChanged(coreHost.peer != nullptr);
    session.networkWaiting.store(0);
    m_loop.frameAdvanceRequested = false;
    m_stepAnnounced = false;

    m_loop.paused = json.value(QStringLiteral("paused")).toBool(false);
    emit session.pausedChanged(m_loop.paused);
    const bool rewinding = json.value(QStringLiteral("rewinding")).toBool(false);
    // Ends or continues the rewind that applyRewindPreview began on this guest.
    m_loop.remoteRewinding = rewinding;
    m_loop.showRewinding(rewinding);
    if (rewinding)
        emit session.rewindProgress(qint64(json.value(QStringLiteral("rewindRemaining")).toDouble(0)),
                                    qint64(json.value(QStringLiteral("rewindTotal")).toDouble(0)));
    session.fastForwardHeld.exchange(json.value(QStringLiteral("fast")).toBool(false) ? 1 : 0);
    // A missing or fractional factor becomes 4, and the bounds below hold the rest: 100 is stored
    // as 32 and -3 as 0.
    const int factor = json.value(QStringLiteral("factor")).toInt(kDefaultFactor);
    session.fastForwardFactor.exchange(qBound(0, factor, kLargestFactor));
    showHostSlots(quint32(json.value(QStringLiteral("slots")).toInt(0)));
    emit session.movieHardwareChanged(compactControllerTopology(configuration));

    // The entries kept so far lead up to the state that the snapshot has just replaced.
    m_loop.resetRewindHistory();
    m_loop.resetAudioOutput();
    m_loop.restartPacing();
    m_loop.publishCheats();
    m_loop.publishDiscState();
    m_loop.scriptHost.restoreTimeline(QByteArray());
    m_loop.scriptBridge.notifyEvent(ScriptBridge::kLoadStateEvent, false);
    session.gameLoadedFlag.exchange(coreHost.gameLoaded ? 1 : 0);
    if (configurationChanged && !m_loop.achievements->isLoadingGame())
        m_loop.identifyAchievementsGame(false);
}

void NetplayMode::showSnapshotPicture(const QJsonObject& json)
{
    const QJsonValue image = json.value(QStringLiteral("image"));
    // The host leaves the key out when it has no PNG within the limit; the frame on screen then
    // stays.
    if (!image.isString())
        return;
    const QImage picture = readBoundedPicture(base64Of(image));
    const double aspect = json.value(QStringLiteral("aspect")).toDouble(kDefaultAspect);
    publishPicture(picture, aspect, base64Of(json.value(QStringLiteral("linkPreview"))));
}

// The part of a picture from the host the local player sees, when it is a
// picture at all.
void NetplayMode::publishPicture(const QImage& picture, double aspect, const QByteArray& header)
{
    if (picture.isNull())
        return;
    // splitCombinedImage gets the aspect by reference and may change it. Ratio and header both
    // come from the host, so the result is tested once more: a zero, negative or non-finite ratio
    // publishes nothing.
    double shownAspect = aspect;
    const QImage shown = splitCombinedImage(picture, header, m_shownConsole, shownAspect);
    if (shown.isNull() || !std::isfinite(shownAspect) || shownAspect <= 0)
        return;
    m_loop.publishFrame(shown, shownAspect, QImage(), m_loop.coreHost.inputViewport(), nullptr);
}

// The host's input of the snapshot's frame in every port the display shows.
void NetplayMode::applySnapshotInputDisplay(const QJsonObject& json)
{
    // The local ports are read first as the base. mergeInputJson then overwrites the ports whose
    // device code is not 0, and when the host's input is unusable the local values remain.
    if (m_loop.inputDisplayEnabled)
        m_loop.inputSnapshot = m_loop.coreHost.portInputSnapshot(true);
    mergeInputJson(json, m_loop.inputSnapshot);
    if (m_loop.inputDisplayEnabled)
        m_loop.publishInputDisplay();
}

void NetplayMode::snapshotApplied(bool success, const QString& error)
{
    emit m_loop.session.networkSnapshotApplied(success, error);
}
