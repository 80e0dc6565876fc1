/*
 * Joins the primary console to a second one, the peer, and runs both frame by frame in step.
 * connect checks the primary, loads the peer from a sibling module, copies the game's state into
 * it and hooks up the ports last. Each console then runs on its own cooperative thread; runFrame
 * resumes the one whose link time is behind, and syncCallback hands control back. An exception in
 * a console is parked in m_pendingError and rethrown on the scheduler's side. disconnect must
 * unhook the cores before the context and the peer go, since the cores hold pointers into both.
 */
#include "core/link_cable.h"

#include "core/debugger_hooks.h"

#include "app/failure.h"
#include "app/text_lookup.h"
#include "core/core_host.h"
#include "platform/module_loader.h"

#include <QFileInfo>

#include <cmath>
#include <cstring>

using vc::platform::CooperativeThread;

namespace {

constexpr int kGameGearHardware = 64;
constexpr int kMegaDriveHardware = 128;
constexpr double kFpsTolerance = 1e-9;
// 64 MiB; a larger battery memory reported by a core is not copied.
constexpr quint64 kMaxCopiedMemory = 67108864;

QString sameBuildText()
{
    return QStringLiteral("Link Cable core modules must be from the same build");
}

QString eligibilityText()
{
    return translateText(QStringLiteral("Link Cable доступен для Game Gear и картриджей Mega Drive без Sega CD и 32X."));
}

// Destroys a peer with itself as the callbacks' console.
void destroyPeer(std::unique_ptr<CoreHost>& peer)
{
    if (!peer)
        return;
    CurrentCoreHostScope scope(peer.get());
    peer.reset();
}

// Puts both render flags back on every exit path.
class RenderFlagsRestore {
public:
    explicit RenderFlagsRestore(CoreHost& console)
        : m_console(console)
    {
    }
    // Sets both flags to true rather than to earlier values, the same state runFrame leaves
    // behind.
    ~RenderFlagsRestore()
    {
        m_console.renderVideo = true;
        m_console.renderAudio = true;
    }
    RenderFlagsRestore(const RenderFlagsRestore&) = delete;
    RenderFlagsRestore& operator=(const RenderFlagsRestore&) = delete;

private:
    CoreHost& m_console;
};

} // namespace

// ---- eligibility and the checks before a peer exists ---------------------------

bool LinkCable::supported(CoreHost& console)
{
    if (!console.gameLoaded)
        return false;
    // A Game Gear qualifies at once; the add-on checks below concern only the Mega Drive.
    const int hardware = console.systemHardware();
    if (hardware == kGameGearHardware)
        return true;
    if (hardware != kMegaDriveHardware || console.isSegaCdActive())
        return false;
    if (console.coreFeatureBits() & VCORE_FEATURE_32X_ACTIVE)
        return false;
    // This entry point is optional: a core without it passes the check.
    if (console.coreApi.papriumActive) {
        CurrentCoreHostScope scope(&console);
        if (console.coreApi.papriumActive() != 0)
            return false;
    }
    return true;
}

namespace {

// Whether the core has the cable's entry points at all (the Game Gear ones
// are asked once the hardware is known). A core without them is told as
// such before the cartridge is judged: without the hardware query it could
// not be.
bool offersLinkCable(const CoreApiTable& api)
{
    return api.systemHw && api.linkIo && api.linkConnect && api.linkDeadline && api.linkLatch && api.linkRestoreLatch
           && api.linkAudioSize && api.linkAudioSave && api.linkAudioLoad;
}

QString coreWithoutCableText()
{
    return translateText(QStringLiteral("Загруженное ядро не поддерживает Link Cable."));
}

} // namespace

// Steps 1 to 3 of connecting: the entry points, the hardware (with the
// Game Gear state size) and the sibling module file.
bool LinkCable::checkBeforePeer(CoreHost& primary, quint64* gameGearStateSize, QString* peerPath, QString* error)
{
    // The entry points come first because the later steps call through them. Nothing in the
    // primary is changed, so precheck can run the same steps without connecting.
    const CoreApiTable& api = primary.coreApi;
    if (!offersLinkCable(api))
        return fail(error, coreWithoutCableText());
    if (!LinkCable::supported(primary))
        return fail(error, eligibilityText());
    const QString oldCore = translateText(QStringLiteral("Для Link Cable требуется обновлённое ядро."));
    CurrentCoreHostScope scope(&primary);
    if (api.linkAudioSize() == 0)
        return fail(error, oldCore);
    *gameGearStateSize = 0;
    // The size stays 0 for a Mega Drive, and connect later uses a nonzero size as the sign of a
    // Game Gear.
    if (api.systemHw() == kGameGearHardware) {
        if (!api.ggLinkStateSize || !api.ggLinkStateSave || !api.ggLinkStateLoad)
            return fail(error, coreWithoutCableText());
        const quint64 size = api.ggLinkStateSize();
        if (size < 1 || size > LinkCable::kMaxGameGearStateSize)
            return fail(error, oldCore);
        *gameGearStateSize = size;
    }
    *peerPath = QString::fromStdString(
        vc::platform::siblingModulePath(QFileInfo(primary.m_corePath).absoluteFilePath().toStdString(),
                                        "_linkpeer"));
    if (!QFileInfo(*peerPath).isFile())
        return fail(error, translateText(QStringLiteral("Не найден модуль второй консоли Link Cable: %1")).arg(*peerPath));
    return true;
}

bool LinkCable::precheck(CoreHost& primary, QString* error)
{
    quint64 gameGearStateSize = 0;
    QString peerPath;
    if (!checkBeforePeer(primary, &gameGearStateSize, &peerPath, error))
        return false;
    // connect makes the same comparison, but only after loading the peer. Here the digest is taken
    // from the file, so no peer has to be created.
    if (CoreHost::moduleFileDigest(peerPath) != primary.coreFileDigest)
        return fail(error, sameBuildText());
    return true;
}

// ---- connecting ---------------------------------------------------------------------

// The peer's copy of the primary's loaded-game record; the texts the core
// keeps pointers to point into the peer's own copies.
void LinkCable::copyGameRecord(const CoreHost& primary, CoreHost& peer)
{
    peer.romImage = primary.romImage;
    peer.coreImage = primary.coreImage;
    peer.appliedPatches = primary.appliedPatches;
    peer.gamePath = primary.gamePath;
    peer.gameName = primary.gameName;
    peer.displayFileName = primary.displayFileName;
    peer.contentDigest = primary.contentDigest;
    peer.contentDigestHex = primary.contentDigestHex;
    peer.gamePathUtf8 = primary.gamePathUtf8;
    peer.isFirecoreGame = primary.isFirecoreGame;
    peer.is32xGame = primary.is32xGame;
    peer.m_gameFolderUtf8 = primary.m_gameFolderUtf8;
    peer.m_gameBaseNameUtf8 = primary.m_gameBaseNameUtf8;
    peer.m_gameExtensionUtf8 = primary.m_gameExtensionUtf8;
    peer.m_displayFileNameUtf8 = primary.m_displayFileNameUtf8;

    // The record is copied whole and then its pointers are corrected, which needs the peer's byte
    // arrays to be filled already. Copied arrays may share a buffer with the primary's until one
    // is written; the peer's own reference keeps it alive if the primary changes its copy.
    const retro_game_info_ext& from = primary.gameInfoExt;
    retro_game_info_ext& to = peer.gameInfoExt;
    to = from;
    // Compares addresses, not text: a pointer that is null or leads elsewhere is passed on
    // unchanged.
    const auto repoint = [](const char* text, const QByteArray& primaryCopy, const QByteArray& peerCopy) {
        return text && text == primaryCopy.constData() ? peerCopy.constData() : text;
    };
    to.full_path = repoint(from.full_path, primary.gamePathUtf8, peer.gamePathUtf8);
    to.archive_path = repoint(from.archive_path, primary.gamePathUtf8, peer.gamePathUtf8);
    to.archive_file = repoint(from.archive_file, primary.m_displayFileNameUtf8, peer.m_displayFileNameUtf8);
    to.dir = repoint(from.dir, primary.m_gameFolderUtf8, peer.m_gameFolderUtf8);
    to.name = repoint(from.name, primary.m_gameBaseNameUtf8, peer.m_gameBaseNameUtf8);
    to.ext = repoint(from.ext, primary.m_gameExtensionUtf8, peer.m_gameExtensionUtf8);
    to.data = peer.coreImage.constData();
    to.size = size_t(peer.coreImage.size());
}

// The peer starts with the primary's battery memories where their sizes agree.
void LinkCable::copyBatteryMemories(CoreHost& primary, CoreHost& peer)
{
    {
        // The sizes are kept in the peer as well, where keepPeerBatteryMemories and
        // restorePeerBatteryMemories read them later.
        CurrentCoreHostScope scope(&peer);
        peer.saveRamSize = peer.coreApi.getMemorySize(VCORE_MEMORY_SAVE_RAM);
        peer.rtcSize = peer.coreApi.getMemorySize(VCORE_MEMORY_RTC);
    }
    const std::array<std::pair<unsigned, quint64>, 2> memories {
        std::pair {unsigned(VCORE_MEMORY_SAVE_RAM), peer.saveRamSize},
        std::pair {unsigned(VCORE_MEMORY_RTC), peer.rtcSize}};
    const std::array<quint64, 2> primarySizes {primary.saveRamSize, primary.rtcSize};
    for (size_t i = 0; i < memories.size(); ++i) {
        const auto [id, size] = memories[i];
        // A memory is copied whole or not at all: 32768 bytes in the primary against 8192 in the
        // peer leaves the peer's as it is.
        if (size == 0 || size != primarySizes[i] || size > kMaxCopiedMemory)
            continue;
        const void* source = nullptr;
        {
            // Each core is asked for its pointer under its own console's scope, so the primary's
            // scope ends before the peer's begins.
            CurrentCoreHostScope scope(&primary);
            source = primary.coreApi.getMemoryData(id);
        }
        CurrentCoreHostScope scope(&peer);
        void* target = peer.coreApi.getMemoryData(id);
        if (source && target)
            std::memcpy(target, source, size_t(size));
    }
}

bool LinkCable::connect(CoreHost& primary, QString* error)
{
    if (error)
        error->clear();
    // Having nothing to do counts as success, so true does not mean that a peer exists;
    // primary.linkContext shows that.
    if (primary.owner || !primary.linkCableEnabled || !primary.gameLoaded || primary.linkContext)
        return true;
    quint64 gameGearStateSize = 0;
    QString peerPath;
    if (!checkBeforePeer(primary, &gameGearStateSize, &peerPath, error))
        return false;

    // The new peer stays in this local until its checks have passed, so a failure up to then
    // leaves primary.peer alone. The failure branches use destroyPeer so that the peer is torn
    // down under its own scope.
    auto peer = std::make_unique<CoreHost>(peerPath, primary.dataDirectory, &primary);
    peer->movieActive = true; // a peer never writes save files
    peer->spriteHintEnabled = primary.spriteHintEnabled;
    peer->coreOptions = primary.coreOptions;
    // Both option sets start from the primary's options in force, not from those it has requested.
    peer->requestedOptions = primary.coreOptions;
    peer->autoFixChecksum = primary.autoFixChecksum;
    peer->ym2413Enabled = primary.ym2413Enabled;
    for (ControllerPort& port : peer->controllerPorts)
        port.connected = false;
    // The second player's pad becomes the peer's first, so the six-button setting comes from the
    // primary's port 1.
    peer->controllerPorts[0].connected = true;
    peer->controllerPorts[0].sixButton = primary.controllerPorts[1].sixButton;

    bool bound = false;
    {
        CurrentCoreHostScope scope(peer.get());
        bound = peer->load(error);
    }
    if (!bound) {
        destroyPeer(peer);
        return false;
    }
    // connectPorts gives each core a raw pointer obtained from the other, which fits only if both
    // agree on what lies behind it.
    if (peer->coreFileDigest != primary.coreFileDigest) {
        destroyPeer(peer);
        return fail(error, sameBuildText());
    }

    copyGameRecord(primary, *peer);
    // Built after copyGameRecord, so that the path and the image point into the peer's own
    // members.
    const retro_game_info game {peer->gamePathUtf8.constData(), peer->coreImage.constData(),
                                size_t(peer->coreImage.size()), nullptr};
    bool loaded = false;
    {
        CurrentCoreHostScope scope(peer.get());
        peer->loadInProgress = true;
        loaded = peer->coreApi.loadGame(&game);
        peer->loadInProgress = false;
        peer->forgetHardwareFacts();
    }
    if (!loaded) {
        destroyPeer(peer);
        return fail(error, translateText(QStringLiteral("Не удалось загрузить ROM во вторую консоль.")));
    }
    peer->gameLoaded = true;
    {
        CurrentCoreHostScope scope(peer.get());
        peer->coreApi.getSystemAvInfo(&peer->avInfo);
    }
    // runFrame gives each console one frame per call, so their rates must agree. A 60 Hz and a 50
    // Hz console would drift apart by ten frames a second.
    if (std::abs(peer->avInfo.timing.fps - primary.avInfo.timing.fps) > kFpsTolerance
        || peer->systemHardware() != primary.systemHardware()) {
        destroyPeer(peer);
        return fail(error, QStringLiteral("Link Cable console hardware/timing differs"));
    }

    {
        CurrentCoreHostScope scope(peer.get());
        peer->applyControllers(true);
    }
    // Only after the game is loaded can the peer's core report the sizes that this step compares.
    copyBatteryMemories(primary, *peer);
    {
        CurrentCoreHostScope scope(peer.get());
        peer->overrideCheats = primary.activeCheats();
        peer->overrideCheatsActive = true;
        peer->applyCheats();
    }

    // Any earlier peer is destroyed here under its own scope; the move below would otherwise
    // delete it without one.
    destroyPeer(primary.peer);
    primary.peer = std::move(peer);
    // The context keeps the address of the peer, so the peer must already be in its final place.
    primary.linkContext.reset(new LinkCable(primary, *primary.peer, gameGearStateSize));
    // From here on the primary owns the peer and the context, so failures are undone by disconnect
    // instead of destroyPeer.
    if (!primary.linkContext->createThreads()) {
        disconnect(primary);
        return fail(error, QStringLiteral("Cannot allocate Link Cable execution contexts"));
    }

    primary.setDebugMasks(primary.layerMask, primary.channelMask);
    primary.setDebugBackdrop(primary.backdropColour);
    {
        CoreHost& linked = *primary.peer;
        CurrentCoreHostScope scope(&linked);
        // The gains are set on the peer directly, channel by channel, from the primary's values.
        for (int channel = 0; channel < CoreHost::kChannelCount; ++channel)
            linked.setDebugChannelGain(unsigned(channel), unsigned(primary.channelGains[size_t(channel)]));
    }
    // A video recording already under way is set up again now that there is a peer. If that fails,
    // the whole connection is undone.
    if (primary.recordingFrames().isVideoOn() && !primary.recordingFrames().setVideo(true)) {
        disconnect(primary);
        return fail(error, translateText(QStringLiteral("Не удалось подготовить исходные кадры для записи видео.")));
    }

    primary.applyControllers(true);
    // The ports are joined last, when both consoles are fully set up, because a Game Gear primary
    // already runs a frame inside this call.
    primary.linkContext->connectPorts(gameGearStateSize != 0);
    primary.updateRecordingContract();
    return true;
}

// Can be called in a half-built state or with no link at all, since each step tests what it needs.
// connect relies on this when creating the threads fails.
void LinkCable::disconnect(CoreHost& primary)
{
    if (primary.peer) {
        primary.debugger().coverage().unbindPeer();
        primary.debugger().resetPeer();
    }
    // Both cores drop the other's port and the callback first. Otherwise they would keep pointers
    // to endpoints and a peer that are about to be destroyed.
    if (primary.coreLoaded && primary.coreApi.linkConnect) {
        CurrentCoreHostScope scope(&primary);
        primary.coreApi.linkConnect(nullptr, nullptr, nullptr);
    }
    CoreHost* peer = primary.peer.get();
    if (peer && peer->coreLoaded && peer->coreApi.linkConnect) {
        CurrentCoreHostScope scope(peer);
        peer->coreApi.linkConnect(nullptr, nullptr, nullptr);
    }
    // The context goes before the peer, because its threads may be parked inside the peer's core
    // and need that code to unwind.
    primary.linkContext.reset();
    destroyPeer(primary.peer);
}

LinkCable::BatteryCopy LinkCable::keepPeerBatteryMemories(CoreHost& primary)
{
    BatteryCopy copy;
    CoreHost* peer = primary.peer.get();
    if (!peer || !peer->gameLoaded)
        return copy;
    const std::array<quint64, 2> sizes {peer->saveRamSize, peer->rtcSize};
    CurrentCoreHostScope scope(peer);
    // The counter is both the memory id and the index into sizes, so save RAM must be id 0 and the
    // clock memory id 1. The bytes are copied, so the result outlives the peer; a memory that is
    // absent or too large leaves its entry empty.
    for (unsigned id = 0; id < 2; ++id) {
        const void* data = peer->coreApi.getMemoryData(id);
        if (data && sizes[id] >= 1 && sizes[id] <= kMaxCopiedMemory)
            copy[id] = QByteArray(static_cast<const char*>(data), qsizetype(sizes[id]));
    }
    return copy;
}

void LinkCable::restorePeerBatteryMemories(CoreHost& primary, const BatteryCopy& copy)
{
    CoreHost* peer = primary.peer.get();
    if (!peer)
        return;
    const std::array<quint64, 2> sizes {peer->saveRamSize, peer->rtcSize};
    CurrentCoreHostScope scope(peer);
    for (unsigned id = 0; id < 2; ++id) {
        // The peer may be a new one with other sizes. An entry that does not match exactly is
        // skipped, and that memory keeps what connect put there.
        if (copy[id].isEmpty() || quint64(copy[id].size()) != sizes[id])
            continue;
        if (void* data = peer->coreApi.getMemoryData(id))
            std::memcpy(data, copy[id].constData(), size_t(copy[id].size()));
    }
}

// ---- the context ----------------------------------------------------------------------

LinkCable::LinkCable(CoreHost& primary, CoreHost& peer, quint64 gameGearStateSize)
    : m_endpoints {Endpoint {this, 0}, Endpoint {this, 1}}
    , m_consoles {&primary, &peer}
    , m_scheduler(CooperativeThread::active())
    , m_gameGearStateSize(gameGearStateSize)
{
}

// Makes no core calls, so the ports must be unhooked beforehand, as disconnect does: the callbacks
// point at m_endpoints.
LinkCable::~LinkCable() = default;

bool LinkCable::createThreads()
{
    for (size_t index = 0; index < m_threads.size(); ++index) {
        // The thread receives the address of an endpoint inside this object, so the context must
        // stay where it is. If the second thread fails, the first is released with the context.
        m_threads[index] = CooperativeThread::create(&LinkCable::consoleMain, &m_endpoints[index]);
        if (!m_threads[index])
            return false;
    }
    return true;
}

void LinkCable::connectPorts(bool withGameGearFrame)
{
    CoreHost& primary = *m_consoles[0];
    CoreHost& peer = *m_consoles[1];
    // On a Game Gear the primary alone runs one frame before the ports are joined, without picture
    // or sound. The guard resets the flags even if the core throws.
    if (withGameGearFrame) {
        CurrentCoreHostScope scope(&primary);
        RenderFlagsRestore restore(primary);
        primary.renderVideo = false;
        primary.renderAudio = false;
        primary.coreApi.run();
    }
    void* primaryPort = nullptr;
    void* peerPort = nullptr;
    {
        CurrentCoreHostScope scope(&primary);
        primaryPort = primary.coreApi.linkIo();
    }
    {
        CurrentCoreHostScope scope(&peer);
        peerPort = peer.coreApi.linkIo();
        // Each console gets the other's port but its own endpoint, so syncCallback can tell which
        // of them called.
        peer.coreApi.linkConnect(primaryPort, &LinkCable::syncCallback, &m_endpoints[1]);
    }
    CurrentCoreHostScope scope(&primary);
    primary.coreApi.linkConnect(peerPort, &LinkCable::syncCallback, &m_endpoints[0]);
}

// Calls linkConnect without a null test: checkBeforePeer has tested it in the primary, and the
// peer's module has the same digest.
void LinkCable::disconnectPorts()
{
    for (CoreHost* console : m_consoles) {
        CurrentCoreHostScope scope(console);
        console->coreApi.linkConnect(nullptr, nullptr, nullptr);
    }
}

// ---- the linked frame -----------------------------------------------------------------

void LinkCable::runFrame(bool renderVideo, bool renderAudio)
{
    // Taken anew for each frame, so the consoles return to the thread that runs this frame even if
    // it is not the one that built the context.
    m_scheduler = CooperativeThread::active();
    m_pendingError = nullptr;
    m_linkTimes = {0, 0};
    m_frameDone = {false, false};
    for (int index = 0; index < 2; ++index) {
        CoreHost& console = *m_consoles[size_t(index)];
        console.audioBuffer.resize(0);
        console.renderVideo = renderVideo;
        // Both consoles draw, but only the primary may produce sound.
        console.renderAudio = index == 0 && renderAudio;
        CurrentCoreHostScope scope(&console);
        console.coreApi.linkDeadline(0);
    }

    // Starting from 1 gives the primary the first turn, as both link times are 0 and a tie goes to
    // the console that did not run last.
    int last = 1;
    while (!(m_frameDone[0] && m_frameDone[1])) {
        int next = 0;
        quint32 deadline = kNoDeadline;
        if (m_frameDone[0]) {
            next = 1;
        } else if (m_frameDone[1]) {
            next = 0;
        } else {
            // The console that is behind runs next, with the other's time as its deadline. With
            // times 300 and 100, console 1 runs with deadline 300. Once one has finished its
            // frame, the other runs without a deadline.
            next = m_linkTimes[0] == m_linkTimes[1] ? 1 - last : (m_linkTimes[0] < m_linkTimes[1] ? 0 : 1);
            deadline = m_linkTimes[size_t(1 - next)];
        }
        runConsole(next, deadline);
        if (m_pendingError)
            break;
        last = next;
    }
    if (m_pendingError)
        finishAfterError();

    for (CoreHost* console : m_consoles) {
        console->renderVideo = true;
        console->renderAudio = true;
    }
    // The exchange empties the stored error before throwing, so the context keeps no stale one.
    if (m_pendingError)
        std::rethrow_exception(std::exchange(m_pendingError, nullptr));
}

// The partner of a console that failed would wait in its sync, a frame
// behind: it runs to the end of its frame first, so that the next frame
// starts both consoles at line 0. The first error is the one rethrown.
void LinkCable::finishAfterError()
{
    // The partner may fail as well while it finishes, which would overwrite the stored error. A
    // failed console already counts as done, so only the other one is resumed.
    const std::exception_ptr first = m_pendingError;
    for (int index = 0; index < 2; ++index) {
        while (!m_frameDone[size_t(index)])
            runConsole(index, kNoDeadline);
    }
    m_pendingError = first;
}

// Resumes a console and returns when it switches back, either at a sync or at the end of its
// frame. The deadline is set before the switch, and the scope stays open across it because
// consoleMain opens none.
void LinkCable::runConsole(int index, quint32 deadline)
{
    CoreHost& console = *m_consoles[size_t(index)];
    CurrentCoreHostScope scope(&console);
    console.coreApi.linkDeadline(deadline);
    ++m_consoleSwitches;
    CooperativeThread::switchTo(m_threads[size_t(index)].get());
}

void LinkCable::consoleMain(void* argument)
{
    const Endpoint& endpoint = *static_cast<Endpoint*>(argument);
    LinkCable& link = *endpoint.link;
    const size_t index = endpoint.index;
    // One pass is one frame. The thread parks in the switch at the bottom and goes on from there
    // in the next runFrame.
    for (;;) {
        try {
            link.m_consoles[index]->coreApi.run();
        } catch (const CooperativeThread::Unwind&) {
            // Unwind is how the thread is torn down, so it must leave this loop; the handler below
            // would swallow it and start another frame.
            throw;
        } catch (...) {
            link.m_pendingError = std::current_exception();
        }
        // Set after a failure too, otherwise the partner would go on waiting for this console.
        link.m_frameDone[index] = true;
        CooperativeThread::switchTo(link.m_scheduler);
    }
}

void LinkCable::syncCallback(void* user, uint32_t linkTime)
{
    const Endpoint& endpoint = *static_cast<Endpoint*>(user);
    LinkCable& link = *endpoint.link;
    const size_t index = endpoint.index;
    // Stored before the switch, because runFrame picks the next console and its deadline from
    // these times.
    link.m_linkTimes[index] = linkTime;
    // Outside a linked frame (a console run on its own) there is nobody to wait for.
    if (link.m_frameDone[1 - index] || CooperativeThread::active() != link.m_threads[index].get()) {
        // Lifts the deadline, so the core can run on without stopping for a partner.
        link.m_consoles[index]->coreApi.linkDeadline(kNoDeadline);
        return;
    }
    // Continues here when runConsole picks this console again, with a new deadline already set.
    CooperativeThread::switchTo(link.m_scheduler);
}
