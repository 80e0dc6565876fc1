/*
 * Records which bytes of a console's memory areas are executed or read, and builds the pages that
 * show the result. A start command checks the choice against what the core offers, allocates a map
 * for the chosen sources and binds the map to the core through a callback. The binding state lives
 * in m_map->capture. Events that disturb the machine only set rebindNeeded there, and
 * checkHardware later binds again or stops the capture. A stopped dataset can still be viewed or
 * exported.
 */
#include "core/coverage_capture.h"

#include "app/text_lookup.h"
#include "core/core_host.h"
#include "debug/debug_coverage_map.h"

#include <algorithm>
#include <bit>

namespace {

constexpr quint32 kMaxSources = 64;
// Capacity of the target array in buildPage; records beyond it are dropped.
constexpr quint32 kMaxTargets = 6;

QString text(const char* source)
{
    return translateText(QString::fromUtf8(source));
}

// Used for listing live sources only. Since 0 is not a valid id, a view of source 0 falls back to
// the first source.
bool isValidSource(const CoverageSourceDescriptor& descriptor)
{
    return descriptor.id >= 1 && descriptor.id <= 63 && descriptor.size != 0;
}

} // namespace

CoverageCapture::CoverageCapture(CoreHost& host)
    : m_host(host)
{
}

// DebugCoverageMap is a complete type here, which deleting m_map requires.
CoverageCapture::~CoverageCapture() = default;

// Index 0 is the host itself and cannot be null; index 1 is the linked peer, null when there is
// none; other indexes give null.
CoreHost* CoverageCapture::console(qint32 index) const
{
    if (index == 0)
        return &m_host;
    if (index == 1)
        return m_host.peer.get();
    return nullptr;
}

// The console the dataset was recorded on, which may differ from the one being viewed.
CoreHost* CoverageCapture::targetConsole() const
{
    return m_map ? console(m_map->capture.console) : nullptr;
}

bool CoverageCapture::offersCoverage(const CoreHost& console)
{
    return console.coreApi.coverageSourcesV1 && console.coreApi.coverageBindV1;
}

// The console's descriptors, at most 64, each name terminated; reported
// gets the count the core gave.
QList<CoverageSourceDescriptor> CoverageCapture::listSources(CoreHost& console, quint32* reported)
{
    QList<CoverageSourceDescriptor> sources(kMaxSources);
    quint32 count = 0;
    if (console.coreApi.coverageSourcesV1) {
        CurrentCoreHostScope scope(&console);
        count = console.coreApi.coverageSourcesV1(1, sources.data(), kMaxSources);
    }
    if (reported)
        *reported = count;
    // The count may exceed the capacity: 70 gives a list of 64 while reported stays 70, which lets
    // start refuse a truncated list.
    sources.resize(qMin(count, kMaxSources));
    for (CoverageSourceDescriptor& source : sources)
        source.name[sizeof source.name - 1] = 0;
    return sources;
}

void CoverageCapture::release(CoreHost& console)
{
    if (!console.coreApi.coverageBindV1)
        return;
    CurrentCoreHostScope scope(&console);
    // Empty masks with a null callback and context detach the map from the core.
    console.coreApi.coverageBindV1(1, 0, 0, nullptr, nullptr);
}

// Requires m_map. The flag is cleared even when the console no longer exists, since there is then
// nothing left to detach.
void CoverageCapture::releaseBinding()
{
    if (m_map->capture.bound) {
        if (CoreHost* target = targetConsole())
            release(*target);
    }
    m_map->capture.bound = false;
}

// ---- Commands -----------------------------------------------------------------------------------

bool CoverageCapture::applyCommand(const DebugCoverageCommand& command, QString& error)
{
    error.clear();
    switch (command.kind) {
    case DebugCoverageCommand::SelectPage:
        m_view = {command.viewConsole, command.viewSource, command.viewOffset};
        return true;
    case DebugCoverageCommand::Start:
        return start(command, error);
    case DebugCoverageCommand::Stop:
        stop();
        return true;
    case DebugCoverageCommand::Clear:
    case DebugCoverageCommand::Export:
        // Clear and Export carry the id of the dataset their sender was showing. Each successful
        // allocation in start raises the id, so a command meant for an earlier dataset is refused
        // instead of hitting the new one.
        if (!m_map || !m_map->capture.hasDataset || m_map->capture.datasetId != command.datasetId) {
            error = text("Набор данных изменился. Обновите окно.");
            return false;
        }
        if (command.kind == DebugCoverageCommand::Export)
            return m_map->startExport(command.path, error);
        m_map->clear();
        m_map->capture.discontinuities = 0;
        return true;
    default:
        return false;
    }
}

// Checks the whole request before touching the current capture, so a command refused by these
// checks leaves a running one as it was.
bool CoverageCapture::start(const DebugCoverageCommand& command, QString& error)
{
    if (m_map && m_map->isExporting()) {
        error = text("Дождитесь окончания экспорта учёта кода и данных.");
        return false;
    }
    CoreHost* const target = console(command.console);
    if (!target || !target->gameLoaded || !offersCoverage(*target)) {
        error = text("Учёт кода и данных недоступен для выбранной консоли.");
        return false;
    }
    quint32 reported = 0;
    const QList<CoverageSourceDescriptor> listed = listSources(*target, &reported);
    if (reported == 0 || reported > kMaxSources) {
        error = text("Ядро не предоставило физические области памяти.");
        return false;
    }
    quint32 execUnion = 0, readUnion = 0;
    for (const CoverageSourceDescriptor& source : listed) {
        execUnion |= source.execCpuMask;
        readUnion |= source.readCpuMask;
    }
    // Zero stands for all processors; otherwise exactly one bit must be set and some source must
    // know it. With an execution union of 0x3 and a read union of 0x5, 0x4 passes, while 0x3 has
    // two bits and 0x8 is unknown.
    if (command.cpu != 0 && (std::popcount(command.cpu) != 1 || !(command.cpu & (execUnion | readUnion)))) {
        error = text("Выбранный процессор недоступен.");
        return false;
    }
    const quint32 cpus = command.cpu ? command.cpu : 0xFFFFFFFFu;
    // In the same example, 0x4 leaves an execution selection of 0 and a read selection of 0x4, so
    // asking for execution alone fails below.
    const quint32 execSelection = command.execution ? execUnion & cpus : 0;
    const quint32 readSelection = command.reads ? readUnion & cpus : 0;
    if (execSelection == 0 && readSelection == 0) {
        error = text("Выберите поддерживаемый вид обращений.");
        return false;
    }
    QList<CoverageSourceDescriptor> taken;
    // Taken by value because the masks are narrowed to the selection before the source goes into
    // the dataset.
    for (CoverageSourceDescriptor source : listed) {
        if (!(source.execCpuMask & execSelection) && !(source.readCpuMask & readSelection))
            continue;
        source.execCpuMask &= execSelection;
        source.readCpuMask &= readSelection;
        taken.append(source);
    }
    // The map is created once and reused, so datasetId keeps rising and the address given to the
    // core stays the same. It holds a pointer to the host's presentationMuted flag.
    if (!m_map)
        m_map.reset(new DebugCoverageMap(&m_host.presentationMuted));
    DebugCoverageMap::Capture& capture = m_map->capture;
    if (!m_map->allocate(taken, m_host.gameName, m_host.contentDigest, error)) {
        // A failed allocation may leave the previous capture running; the binding is removed only
        // if the map is no longer active.
        if (!m_map->active()) {
            releaseBinding();
            capture.rebindNeeded = false;
        }
        return false;
    }
    // Must come before capture.console changes, because releaseBinding finds the console to detach
    // through that field.
    releaseBinding();
    capture.console = command.console;
    capture.execSelection = execSelection;
    capture.readSelection = readSelection;
    capture.gamePath = m_host.gamePath;
    capture.message.clear();
    ++capture.datasetId;
    capture.hasDataset = true;
    capture.discontinuities = 0;
    m_view = {command.console, 0, 0};
    // On failure the new, empty dataset remains but is inactive.
    if (!bind()) {
        m_map->setActive(false);
        error = text("Ядро не смогло включить учёт кода и данных.");
        return false;
    }
    return true;
}

// ---- Binding ------------------------------------------------------------------------------------

bool CoverageCapture::bind()
{
    // Binds the existing dataset to its console, at the start and again after a disturbance. It
    // succeeds only if the console still offers the same sources for the selection; otherwise the
    // capture stays unbound.
    DebugCoverageMap::Capture& capture = m_map->capture;
    releaseBinding();
    capture.rebindNeeded = false;
    CoreHost* const target = targetConsole();
    if (!target || !target->gameLoaded || !offersCoverage(*target))
        return false;
    const QList<CoverageSourceDescriptor> listed = listSources(*target);
    quint32 execUnion = 0, readUnion = 0;
    for (const CoverageSourceDescriptor& source : listed) {
        execUnion |= source.execCpuMask;
        readUnion |= source.readCpuMask;
    }
    // Every selected processor must still be offered: a selection of 0x3 against a union of 0x1
    // leaves 0x2 and fails.
    if ((capture.execSelection & ~execUnion) || (capture.readSelection & ~readUnion))
        return false;
    const QList<DebugCoverageSource> dataset = m_map->sources();
    qsizetype relevant = 0;
    for (const CoverageSourceDescriptor& source : listed) {
        if (!(source.execCpuMask & capture.execSelection) && !(source.readCpuMask & capture.readSelection))
            continue;
        ++relevant;
        const bool matched = std::any_of(dataset.begin(), dataset.end(), [&](const DebugCoverageSource& known) {
            return known.id == source.id && known.size == source.size && known.flags == source.flags
                && (known.execCpuMask & capture.execSelection) == (source.execCpuMask & capture.execSelection)
                && (known.readCpuMask & capture.readSelection) == (source.readCpuMask & capture.readSelection);
        });
        if (!matched)
            return false;
    }
    // The loop shows that each listed source is known; the count shows that none has gone. Two
    // matches against a dataset of three fail here.
    if (relevant != dataset.size())
        return false;
    {
        CurrentCoreHostScope scope(target);
        capture.bound = target->coreApi.coverageBindV1(1, capture.execSelection, capture.readSelection,
                                                       &coverageAccessCallback, m_map.get());
    }
    return capture.bound;
}

bool CoverageCapture::isActive() const
{
    return m_map && m_map->active();
}

// Detaches from the core and ends recording but keeps the dataset.
void CoverageCapture::stop()
{
    if (!m_map)
        return;
    releaseBinding();
    m_map->capture.rebindNeeded = false;
    m_map->setActive(false);
}

// Has to run while the peer still exists, or its core cannot be told to let go. A dataset of
// console 0 is not affected. The rebind request lets checkHardware look for a new peer or end the
// capture.
void CoverageCapture::unbindPeer()
{
    if (!m_map || m_map->capture.console != 1)
        return;
    if (m_map->capture.bound && m_host.peer)
        release(*m_host.peer);
    m_map->capture.bound = false;
    m_map->capture.rebindNeeded = true;
}

// Counts a break in the recording and asks for a new binding, without touching the core here.
// Breaks during muted presentation are ignored.
void CoverageCapture::markDiscontinuity()
{
    if (!m_map || !m_map->active() || m_host.presentationMuted)
        return;
    ++m_map->capture.discontinuities;
    m_map->capture.rebindNeeded = true;
}

void CoverageCapture::checkHardware()
{
    if (!m_map || !m_map->active() || !m_map->capture.rebindNeeded)
        return;
    // bind clears rebindNeeded itself, so each request gets one attempt; a failure ends the
    // capture and leaves the reason for the page.
    if (!bind()) {
        m_map->setActive(false);
        m_map->capture.message = text("Учёт остановлен: изменилось доступное оборудование.");
    }
}

// ---- Page -----------------------------------------------------------------------------------------

CoverageSnapshot CoverageCapture::buildPage()
{
    CoverageSnapshot page;
    if (m_host.gameLoaded)
        page.consoles.append(0);
    if (m_host.peer && m_host.peer->gameLoaded)
        page.consoles.append(1);
    // The chosen console may have gone since it was selected; falling back to 0 also keeps the
    // dereference below valid.
    page.viewConsole = page.consoles.contains(m_view.console) ? m_view.console : 0;
    CoreHost& live = *console(page.viewConsole);
    QList<DebugCoverageSource> liveSources;
    if (live.gameLoaded && offersCoverage(live)) {
        for (const CoverageSourceDescriptor& source : listSources(live)) {
            if (!isValidSource(source))
                continue;
            liveSources.append(DebugCoverageSource::fromDescriptor(source));
            page.execCpuUnion |= source.execCpuMask;
            page.readCpuUnion |= source.readCpuMask;
        }
        if (live.coreApi.debugTargetsV2) {
            DebugTargetRecord targets[kMaxTargets] = {};
            quint32 count = 0;
            {
                CurrentCoreHostScope scope(&live);
                count = live.coreApi.debugTargetsV2(2, targets, kMaxTargets);
            }
            for (quint32 i = 0; i < qMin(count, kMaxTargets); ++i) {
                targets[i].name[sizeof targets[i].name - 1] = 0;
                // Target ids are compared with the processor masks, so only processors that some
                // source can record are offered.
                if (targets[i].id & (page.execCpuUnion | page.readCpuUnion))
                    page.cpus.append(targets[i]);
            }
        }
        page.available = !liveSources.isEmpty() && !page.cpus.isEmpty();
    }
    // Without a dataset the page lists what the console offers now; with one it lists the recorded
    // sources, even when another console is selected.
    if (!m_map || !m_map->capture.hasDataset) {
        page.sources = liveSources;
        return page;
    }
    const DebugCoverageMap& map = *m_map;
    page.hasDataset = true;
    page.datasetConsole = map.capture.console;
    page.datasetId = map.capture.datasetId;
    page.revision = map.revision();
    page.discontinuities = map.capture.discontinuities;
    page.unknownCode = map.unknownCode();
    page.unknownData = map.unknownData();
    page.gameName = map.gameName();
    page.active = map.active();
    page.exporting = map.isExporting();
    page.mapBytes = map.cells().size();
    page.sources = map.sources();
    // The reason for a stop takes precedence over the export status.
    page.message = !map.capture.message.isEmpty() ? map.capture.message : map.exportStatusText();
    if (page.sources.isEmpty())
        return page;
    const DebugCoverageSource* shown = &page.sources.first();
    for (const DebugCoverageSource& source : page.sources) {
        if (source.id == m_view.source)
            shown = &source;
    }
    page.viewSource = shown->id;
    // Clamps to the last byte, then rounds down to a multiple of 256: for a size of 1000, an
    // offset of 5000 becomes 999 and then 768.
    page.pageOffset = qMin(m_view.offset, shown->size - 1) & ~quint32(255);
    page.page = map.pageBytes(page.viewSource, page.pageOffset, 256);
    addMemoryLink(page, *shown);
    return page;
}

// Adds a jump to the live memory view, but only while the game the dataset was recorded from is
// still loaded, judged by path and content digest. Otherwise the page goes without a link.
void CoverageCapture::addMemoryLink(CoverageSnapshot& page, const DebugCoverageSource& shown) const
{
    CoreHost* const recorded = targetConsole();
    if (!recorded || !recorded->gameLoaded || !recorded->coreApi.coverageSourcesV1)
        return;
    if (m_host.gamePath != m_map->capture.gamePath || m_host.contentDigest != m_map->contentDigest())
        return;
    for (const CoverageSourceDescriptor& source : listSources(*recorded)) {
        if (source.id != shown.id || source.size != shown.size)
            continue;
        // Added in 64 bits so that a sum beyond 32 bits is noticed: 0xFFFFFF00 plus 0x100 reaches
        // the limit and gives no link.
        if (source.inspectDomain != 0 && quint64(source.inspectOffset) + page.pageOffset < (quint64(1) << 32)) {
            page.memoryLinkValid = true;
            page.memoryDomain = source.inspectDomain;
            page.memoryOffset = source.inspectOffset + page.pageOffset;
        }
        return;
    }
}
