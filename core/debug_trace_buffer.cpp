/*
 * Runs tracing for a primary console and its link peer through the entry points of their cores. A
 * command starts a capture or arms the exception stop, and both end in rebind(), which hands the
 * cores a callback for events and blocks for recent history. Events pass through
 * traceEventCallback() and record() into the ring, while captureException() copies a block at the
 * moment of an exception. checkDevice() belongs at frame start, because it carries out the rebinds
 * other calls only request and renews the frame stamp. buildSnapshot() turns the ring or the
 * copied exception history into rows.
 */
#include "core/debug_trace_buffer.h"

#include "app/text_lookup.h"
#include "core/core_host.h"

#include <algorithm>
#include <cstring>

namespace {

// readTargets() steps through the core's output in units of this size, so it has to match both the
// core's record and TraceCpuRecord::bytes.
constexpr quint32 kTargetRecordSize = 56;
constexpr quint32 kMaxTargets = 6;
constexpr quint32 kCanStopOnException = 0x100;
constexpr quint32 kMain68000 = 1;
constexpr quint32 kSub68000 = 4;

// Accepts 1, 2, 4, 8, 16 and 32. Clearing the lowest set bit must leave nothing: 4 & 3 is 0 and
// passes, 5 & 4 is 4 and fails.
bool isSingleCpuBit(quint32 cpu)
{
    return cpu != 0 && cpu < 64 && (cpu & (cpu - 1)) == 0;
}

// The core's target records of one console, as it returned them.
QList<TraceCpuRecord> readTargets(CoreHost& console)
{
    QList<TraceCpuRecord> records;
    if (!console.coreApi.debugTargetsV2)
        return records;
    quint8 buffer[kTargetRecordSize * kMaxTargets] = {};
    quint32 count = 0;
    {
        CurrentCoreHostScope scope(&console);
        count = console.coreApi.debugTargetsV2(2, buffer, kMaxTargets);
    }
    // The reported count is capped to the buffer: a core answering 9 still yields 6 records.
    for (quint32 i = 0; i < qMin(count, kMaxTargets); ++i) {
        TraceCpuRecord record;
        std::memcpy(record.bytes, buffer + i * kTargetRecordSize, kTargetRecordSize);
        records.append(record);
    }
    return records;
}

// Joins the ids as the core numbers them, without the instance offset that buildSnapshot() adds
// for the view.
quint32 cpuBitsOf(CoreHost& console)
{
    quint32 cpus = 0;
    for (const TraceCpuRecord& record : readTargets(console))
        cpus |= record.id();
    return cpus;
}

// The text starts at byte 32 of the decoder's output. 159 characters reach byte 190 at most, so
// the last byte is left for the terminator.
QString decodeText(const quint8 (&output)[192])
{
    const char* text = reinterpret_cast<const char*>(output + 32);
    return QString::fromLatin1(text, qsizetype(strnlen(text, 159)));
}

} // namespace

// The cores receive pointers to these contexts as callback data, so the contexts must stay in
// place while anything is bound.
DebugTraceBuffer::DebugTraceBuffer(CoreHost& owner)
    : m_owner(owner)
{
    m_contexts[0] = {this, 0};
    m_contexts[1] = {this, 1};
}

// The cores may still hold the callback context and the block pointers, so these are withdrawn
// before the members are destroyed.
DebugTraceBuffer::~DebugTraceBuffer()
{
    releaseEverywhere();
}

// Null for an absent peer and for instances above 1; callers test the result before use.
CoreHost* DebugTraceBuffer::console(quint32 instance) const
{
    if (instance == 0)
        return &m_owner;
    return instance == 1 ? m_owner.peer.get() : nullptr;
}

bool DebugTraceBuffer::hiddenFrames() const
{
    return m_owner.suppressionDepth > 0;
}

// With frameCounter at 10 this gives 11 while a frame is suspended, the same stamp checkDevice()
// gave that frame at its start, and 10 otherwise.
quint64 DebugTraceBuffer::currentFrameStamp() const
{
    return m_owner.frameCounter + (m_owner.debugger().isFrameSuspended() ? 1 : 0);
}

// ---- Commands ---------------------------------------------------------------------------------------

bool DebugTraceBuffer::applyCommand(const DebugTraceCommand& command, QString& error)
{
    error.clear();
    switch (command.action) {
    case 0:
        return true;
    case 2:
        stopCapture();
        return true;
    case 1:
        return startCapture(command, error);
    case 3:
        clearEverything();
        return true;
    case 4:
        return m_ring.exportHistory(command.exportFilePath, error);
    case 5:
        if (!command.enabled) {
            disarmExceptionStop();
            return true;
        }
        return armExceptionStop(error);
    default:
        return false;
    }
}

// The refusals before stopCapture() leave a running capture as it was; after that call the old
// capture is over even if the new one fails.
bool DebugTraceBuffer::startCapture(const DebugTraceCommand& command, QString& error)
{
    // The processor fields only: the rows are not needed here.
    const TraceSnapshot snapshot = buildSnapshot(m_owner, nullptr);
    if (!snapshot.available) {
        error = translateText(QStringLiteral("Трассировка недоступна для текущего ядра или игры."));
        return false;
    }
    // A filter is instance * 256 + processor bit, so 260 means processor 4 of the peer. Filter 0
    // selects the processors of both consoles.
    const bool cpuListed = std::any_of(snapshot.cpus.begin(), snapshot.cpus.end(),
                                       [&](const TraceCpuRecord& cpu) { return cpu.id() == command.cpuFilter; });
    if (command.cpuFilter != 0 && !cpuListed) {
        error = translateText(QStringLiteral("Выбранный процессор недоступен."));
        return false;
    }
    // Unsupported events are dropped silently, and only an empty remainder is refused. The
    // supported set joins both consoles, so bindConsole() masks again for each one.
    const quint32 events = command.events & snapshot.supportedEvents;
    if (events == 0) {
        error = translateText(QStringLiteral("Выберите события для трассировки."));
        return false;
    }
    // The ring repeats this check and the size check, but by then stopCapture() would already have
    // ended the old capture.
    if (m_ring.isWriterBusy()) {
        error = translateText(QStringLiteral("Дождитесь окончания записи файла трассы."));
        return false;
    }
    if (command.historyMiB < 1 || command.historyMiB > 64) {
        error = translateText(QStringLiteral("Выберите размер истории от 1 до 64 МиБ."));
        return false;
    }
    stopCapture();
    // While an exception is present the view shows its history instead of the ring, so it is
    // withdrawn here. An armed stop stays armed.
    if (m_area) {
        m_area->present = false;
        clearBlocks();
    }
    if (!m_ring.start(command.historyMiB, command.captureFilePath, m_owner.gameName, error))
        return false;
    takeRunningGame(snapshot);
    m_statusMessage.clear();
    // Sequences restart at 1 for the new capture, so a cached sequence could match by chance; the
    // all-ones values below rule that out.
    m_lastSequence = 0;
    m_epoch = 0;
    ++m_captureNumber;
    m_cachedRows.clear();
    m_cachedSequence = ~quint64(0);
    m_cachedTotal = ~quint64(0);
    m_frameStamp = currentFrameStamp();
    m_cpuFilter = command.cpuFilter;
    m_events = events;
    m_historyMiB = command.historyMiB;
    m_captureFilePath = command.captureFilePath;
    // Comes last because rebind() reads the filter, the event mask and the ring's capturing state
    // set above.
    if (rebind())
        return true;
    m_ring.endBurst();
    error = translateText(QStringLiteral("Ядро не смогло включить трассировку."));
    return false;
}

bool DebugTraceBuffer::armExceptionStop(QString& error)
{
    const TraceSnapshot snapshot = buildSnapshot(m_owner, this);
    if (!snapshot.exceptionStopSupported) {
        error = translateText(QStringLiteral("Остановка при исключении 68000 недоступна для текущего ядра."));
        return false;
    }
    // Created on first use and kept after disarming, so exceptionNumber goes on counting across
    // later arms.
    if (!m_area)
        m_area = std::make_unique<TraceExceptionArea>();
    m_area->present = false;
    m_area->armed = true;
    m_area->seen = false;
    // Zero means that no exception rows are cached; exception numbers start at 1.
    m_cachedException = 0;
    m_cachedRows.clear();
    m_cachedSequence = ~quint64(0);
    const quint64 frame = currentFrameStamp();
    // Emptied before rebind() hands the blocks to the cores, so entries from an earlier arming
    // can't be read as new history.
    for (TraceRecentBlock& block : m_area->blocks) {
        block.head = 0;
        block.count = 0;
        block.frame = frame;
    }
    takeRunningGame(snapshot);
    QString targetsMessage;
    // A failed target refresh skips the binding, and its message takes precedence over the general
    // one below.
    if (m_owner.debugger().refreshTargets(targetsMessage) && rebind())
        return true;
    disarmExceptionStop();
    error = !targetsMessage.isEmpty() ? targetsMessage
                                      : translateText(QStringLiteral("Ядро не смогло включить трассировку."));
    return false;
}

// Remembers which game, content and link state the history belongs to; buildSnapshot() compares
// them with the current ones for historyMatchesGame.
void DebugTraceBuffer::takeRunningGame(const TraceSnapshot& snapshot)
{
    m_capturedCpus = snapshot.cpus;
    m_capturedGamePath = m_owner.gamePath;
    m_capturedDigest = m_owner.contentDigest;
    m_capturedLinked = m_owner.peer != nullptr;
    m_gameName = m_owner.gameName;
}

void DebugTraceBuffer::disarmExceptionStop()
{
    if (!exceptionStopArmed())
        return;
    // Cleared before rebind(), which reads it: the blocks are then withdrawn while a running
    // capture is bound again.
    m_area->armed = false;
    clearBlocks();
    rebind();
    if (m_owner.debugger().coreDebugger()) {
        QString ignored;
        m_owner.debugger().refreshTargets(ignored);
    }
}

// Requires m_area. The entries stay in memory, but a count of 0 keeps readers away from them.
void DebugTraceBuffer::clearBlocks()
{
    for (TraceRecentBlock& block : m_area->blocks) {
        block.head = 0;
        block.count = 0;
    }
}

// ---- Exception stop ------------------------------------------------------------------------------------

void DebugTraceBuffer::captureException(quint32 instance, quint32 cpu, quint32 address, quint32 handler,
                                        quint32 vector)
{
    // Copies the history at once, so the view doesn't depend on a block the core goes on writing.
    // Calls for other processors or instances are ignored.
    if (!exceptionStopArmed() || instance > 1 || (cpu != kMain68000 && cpu != kSub68000))
        return;
    TraceExceptionArea& area = *m_area;
    const TraceRecentBlock& block = area.blocks[instance * 2 + (cpu == kSub68000 ? 1 : 0)];
    // The core writes head and count: never trust them past the block.
    const quint32 head = block.head % TraceRecentBlock::kEntries;
    const quint32 count = qMin(block.count, TraceRecentBlock::kEntries);
    area.indexHead = head;
    area.indexCount = count;
    for (quint32 i = 0; i < count; ++i) {
        // Walks from oldest to newest, with head as the slot after the newest. Head 3 and count 5
        // visit slots 126, 127, 0, 1 and 2; adding kEntries keeps the difference from dropping
        // below zero.
        const quint32 slot = (head + TraceRecentBlock::kEntries + i - count) % TraceRecentBlock::kEntries;
        DebugTraceRecord& record = area.index[slot];
        // Shares the counter with record(), so within one capture an exception row and a ring
        // record never carry the same number.
        record.sequence = ++m_lastSequence;
        record.frame = block.entries[slot].frame;
        record.instance = instance;
        record.epoch = m_epoch;
        record.event = block.entries[slot].event;
    }
    // Zero stands for no matching row, as sequences start at 1.
    area.exceptionSequence = 0;
    area.exceptionCpu = instance * 256 + cpu;
    area.exceptionVector = vector;
    area.exceptionAddress = address;
    area.exceptionHandler = handler;
    // Only the newest entry can be the faulting row, and only if its address equals the reported
    // one. With head 0 that entry is in slot 127.
    if (count != 0) {
        const DebugTraceRecord& newest = area.index[(head + TraceRecentBlock::kEntries - 1) % TraceRecentBlock::kEntries];
        if (newest.event.address == address)
            area.exceptionSequence = newest.sequence;
    }
    // The new number makes fillRows() rebuild its rows. The two flags have separate lives: seen is
    // consumed by takeExceptionStop(), present keeps the history on view.
    ++area.exceptionNumber;
    area.seen = true;
    area.present = true;
}

// Reports a capture once; two exceptions before a call give a single true. The history stays on
// view.
bool DebugTraceBuffer::takeExceptionStop()
{
    if (!m_area || !m_area->seen)
        return false;
    m_area->seen = false;
    return true;
}

// Requires m_area. Reads the copy made by captureException(), not the live block, and returns it
// oldest first.
QList<DebugTraceRow> DebugTraceBuffer::exceptionRows() const
{
    QList<DebugTraceRow> rows;
    const TraceExceptionArea& area = *m_area;
    rows.reserve(area.indexCount);
    for (quint32 i = 0; i < area.indexCount; ++i) {
        const quint32 slot =
            (area.indexHead + TraceRecentBlock::kEntries + i - area.indexCount) % TraceRecentBlock::kEntries;
        DebugTraceRow row;
        row.record = area.index[slot];
        rows.append(row);
    }
    return rows;
}

// ---- Binding --------------------------------------------------------------------------------------------

void DebugTraceBuffer::releaseEverywhere()
{
    // Leaves m_bound alone, so callers update it themselves. Null pointers withdraw both the event
    // callback and the recent-history blocks.
    for (quint32 instance = 0; instance < 2; ++instance) {
        CoreHost* const host = console(instance);
        if (!host || !host->coreApi.traceBindV1)
            continue;
        CurrentCoreHostScope scope(host);
        host->coreApi.traceBindV1(1, 0, 0, nullptr, nullptr);
        if (host->coreApi.traceRecentV1) {
            host->coreApi.traceRecentV1(1, kMain68000, nullptr, 0);
            host->coreApi.traceRecentV1(1, kSub68000, nullptr, 0);
        }
    }
}

// Starts from a full release, so nothing from the previous selection stays bound. With neither a
// capture nor an armed stop, being unbound counts as success.
bool DebugTraceBuffer::rebind()
{
    releaseEverywhere();
    m_bound = false;
    if (!m_ring.isCapturing() && !exceptionStopArmed()) {
        m_rebindNeeded = false;
        return true;
    }
    // Tracks whether the chosen processor was found, while last tracks whether a core accepted a
    // binding. Filter 0 names no processor, so ok starts true; with a capture alone, filter 260
    // and no peer leave it false and the capture ends.
    bool ok = m_cpuFilter == 0;
    bool last = false;
    for (quint32 instance = 0; instance < 2; ++instance) {
        if (!bindConsole(instance, ok, last))
            return false;
    }
    m_bound = last;
    m_rebindNeeded = false;
    if (ok && last)
        return true;
    releaseEverywhere();
    m_bound = false;
    m_ring.endBurst();
    return false;
}

// One console's share of a binding; false when the binding failed as a whole.
bool DebugTraceBuffer::bindConsole(quint32 instance, bool& ok, bool& last)
{
    CoreHost* const host = console(instance);
    // A console that can't take part is skipped without failing the other one.
    if (!host || !host->gameLoaded || !host->coreApi.traceBindV1 || !host->coreApi.traceCapabilitiesV1)
        return true;
    const quint32 cpus = cpuBitsOf(*host);
    const bool capturing = m_ring.isCapturing();
    quint32 selected = 0;
    // Filter 260 selects bit 4 on the peer and nothing on the primary console. A processor the
    // core doesn't list is masked out as well.
    if (capturing)
        selected = m_cpuFilter == 0 ? cpus : (m_cpuFilter >> 8) == instance ? (m_cpuFilter & cpus) : 0;
    CurrentCoreHostScope scope(host);
    if (exceptionStopArmed() && host->coreApi.traceRecentV1) {
        for (const quint32 cpu : {kMain68000, kSub68000}) {
            if (!(cpus & cpu))
                continue;
            TraceRecentBlock& block = m_area->blocks[instance * 2 + (cpu == kSub68000 ? 1 : 0)];
            // The core gets a direct pointer into m_area, which must therefore outlive the
            // binding. A refusal undoes the bindings of both consoles.
            if (!host->coreApi.traceRecentV1(1, cpu, &block, sizeof block)) {
                releaseEverywhere();
                m_bound = false;
                return false;
            }
            // An accepted block is enough for the binding to succeed, even with no capture
            // running.
            ok = true;
            last = true;
        }
    }
    if (selected != 0)
        ok = true;
    if (capturing) {
        // Bit 0 asks for kind 1 events, which belong to a processor, so it is dropped when none is
        // selected here. The other events stay bound: a mask of 7 becomes 6.
        quint32 mask = m_events & host->coreApi.traceCapabilitiesV1();
        if (selected == 0)
            mask &= ~1u;
        // An empty mask is no failure; this console simply delivers no events.
        if (mask != 0) {
            last = host->coreApi.traceBindV1(1, selected, mask, &DebugTraceBuffer::traceEventCallback,
                                             &m_contexts[instance]);
            if (!last) {
                releaseEverywhere();
                m_bound = false;
                m_ring.endBurst();
                m_rebindNeeded = false;
                return false;
            }
        }
    }
    return true;
}

// The context must be one of m_contexts of a living buffer. The event is copied byte by byte,
// which assumes no alignment and keeps no pointer to the core's memory.
void DebugTraceBuffer::traceEventCallback(void* context, const void* event)
{
    if (!context || !event)
        return;
    const BindingContext& binding = *static_cast<const BindingContext*>(context);
    TraceEvent copy;
    std::memcpy(&copy, event, sizeof copy);
    binding.buffer->record(binding.instance, copy);
}

void DebugTraceBuffer::record(quint32 instance, const TraceEvent& event)
{
    if (hiddenFrames() || !m_ring.isCapturing())
        return;
    // The filter applies to kind 1 alone; other kinds pass from either console. With filter 1, an
    // event of the peer's processor 1 counts as 257 and is dropped.
    if (event.kind == 1 && (!(m_events & 1) || (m_cpuFilter != 0 && m_cpuFilter != instance * 256 + event.cpu)))
        return;
    DebugTraceRecord record;
    record.sequence = ++m_lastSequence;
    record.frame = m_frameStamp;
    record.instance = instance;
    record.epoch = m_epoch;
    record.event = event;
    m_ring.append(record);
}

// ---- Frames and discontinuities --------------------------------------------------------------------

void DebugTraceBuffer::checkDevice()
{
    // Bindings are released once for a run of hidden frames, and the flag makes the first visible
    // frame bind again.
    if (hiddenFrames()) {
        if (m_bound) {
            releaseEverywhere();
            m_bound = false;
        }
        m_rebindNeeded = true;
        return;
    }
    // Also reached when a live file writer has stopped, since the ring then no longer reports
    // capturing; the leftover binding is released here.
    if (!m_ring.isCapturing() && !exceptionStopArmed()) {
        if (m_bound) {
            releaseEverywhere();
            m_bound = false;
        }
        return;
    }
    if (m_rebindNeeded && !rebind()) {
        m_statusMessage = translateText(QStringLiteral("Трассировка остановлена: выбранное устройство больше недоступно."));
        return;
    }
    // The frame now starting isn't counted yet: with frameCounter at 10, its events carry 11.
    m_frameStamp = m_owner.frameCounter + 1;
    if (exceptionStopArmed()) {
        for (TraceRecentBlock& block : m_area->blocks)
            block.frame = m_frameStamp;
    }
}

// Only requests the rebind; checkDevice() performs it at the next visible frame start.
void DebugTraceBuffer::markDiscontinuity(int reason)
{
    if (hiddenFrames())
        return;
    // Recent history must not run across the break, so the blocks are emptied. An exception
    // history already copied stays on view.
    if (m_area) {
        clearBlocks();
        if (m_area->armed)
            m_rebindNeeded = true;
    }
    if (!m_ring.isCapturing())
        return;
    DebugTraceRecord record;
    record.sequence = ++m_lastSequence;
    record.frame = currentFrameStamp();
    // Raised before the marker is stored, so the marker is the first record of the new epoch.
    record.epoch = ++m_epoch;
    record.event.kind = 9;
    record.event.value = quint32(reason);
    m_ring.append(record);
    m_rebindNeeded = true;
}

bool DebugTraceBuffer::clearEverything()
{
    // Worked out first, because the clearing below resets what it tests.
    const bool held = m_ring.total() != 0 || m_cachedException != 0 || (m_area && (m_area->seen || m_area->present));
    // An armed stop stays armed, and a running capture goes on into the emptied ring.
    if (m_area) {
        clearBlocks();
        m_area->seen = false;
        m_area->present = false;
    }
    m_cachedException = 0;
    resetHistory();
    return held;
}

// m_lastSequence isn't reset, so records added after the clearing continue the numbering.
void DebugTraceBuffer::resetHistory()
{
    m_ring.clear();
    m_cachedRows.clear();
    m_cachedSequence = ~quint64(0);
    m_cachedTotal = ~quint64(0);
}

// The callback is withdrawn before the ring ends its burst. The ring must have ended before
// rebind(), which would otherwise bind the capture again; that call restores only the exception
// blocks. Recorded rows stay readable.
void DebugTraceBuffer::stopCapture()
{
    releaseEverywhere();
    m_bound = false;
    m_rebindNeeded = false;
    m_ring.endBurst();
    if (exceptionStopArmed())
        rebind();
}

// Has to run while m_owner.peer is still set. The primary console's binding is untouched until the
// requested rebind.
void DebugTraceBuffer::unbindPeer()
{
    CoreHost* const peer = m_owner.peer.get();
    if (!peer || !peer->coreApi.traceBindV1)
        return;
    CurrentCoreHostScope scope(peer);
    peer->coreApi.traceBindV1(1, 0, 0, nullptr, nullptr);
    if (peer->coreApi.traceRecentV1) {
        peer->coreApi.traceRecentV1(1, kMain68000, nullptr, 0);
        peer->coreApi.traceRecentV1(1, kSub68000, nullptr, 0);
    }
    m_rebindNeeded = true;
}

// ---- View data ---------------------------------------------------------------------------------------------

TraceSnapshot DebugTraceBuffer::buildSnapshot(CoreHost& owner, DebugTraceBuffer* buffer)
{
    // A null buffer gives the processor fields alone, which is what startCapture() needs for its
    // checks.
    TraceSnapshot snapshot;
    for (quint32 instance = 0; instance < 2; ++instance) {
        CoreHost* const host = instance == 0 ? &owner : owner.peer.get();
        if (!host || !host->gameLoaded || !host->coreApi.traceBindV1 || !host->coreApi.traceCapabilitiesV1
            || !host->coreApi.debugTargetsV2)
            continue;
        {
            CurrentCoreHostScope scope(host);
            snapshot.supportedEvents |= host->coreApi.traceCapabilitiesV1();
        }
        for (TraceCpuRecord record : readTargets(*host)) {
            const quint32 cpu = record.id();
            // Records whose id isn't one lone bit are left out, as they could not serve as a
            // filter.
            if (!isSingleCpuBit(cpu))
                continue;
            if ((record.capabilities() & kCanStopOnException) && host->coreApi.traceRecentV1)
                snapshot.exceptionStopSupported = true;
            // Replaces the id in the copied record, so id() can be compared directly with
            // cpuFilter: processor 4 of the peer becomes 260.
            const quint32 id = instance * 256 + cpu;
            std::memcpy(record.bytes, &id, 4);
            record.bytes[kTargetRecordSize - 1] = 0;
            snapshot.cpus.append(record);
        }
    }
    snapshot.available = !snapshot.cpus.isEmpty() && snapshot.supportedEvents != 0;
    if (!buffer)
        return snapshot;

    const DebugTraceRing& ring = buffer->m_ring;
    snapshot.capturing = ring.isCapturing();
    snapshot.writerBusy = ring.isWriterBusy();
    snapshot.exceptionStopArmed = buffer->exceptionStopArmed();
    const TraceExceptionArea* area = buffer->m_area.get();
    const bool exceptionShown = area && area->present;
    if (exceptionShown) {
        snapshot.exceptionNumber = area->exceptionNumber;
        snapshot.exceptionSequence = area->exceptionSequence;
        snapshot.exceptionCpu = area->exceptionCpu;
        snapshot.exceptionVector = area->exceptionVector;
        snapshot.exceptionAddress = area->exceptionAddress;
        snapshot.exceptionHandler = area->exceptionHandler;
    }
    snapshot.captureNumber = buffer->m_captureNumber;
    snapshot.capturedCpus = buffer->m_capturedCpus;
    // The link is compared by the presence of a peer, not by which peer it is.
    snapshot.historyMatchesGame = owner.gameLoaded && owner.gamePath == buffer->m_capturedGamePath
        && owner.contentDigest == buffer->m_capturedDigest && (owner.peer != nullptr) == buffer->m_capturedLinked;
    snapshot.recordCount = ring.total();
    // Records pushed out of the ring: a total of 130 with 100 available gives 30.
    snapshot.droppedCount = ring.total() - ring.available();
    snapshot.capacity = quint32(ring.capacity());
    snapshot.epoch = buffer->m_epoch;
    snapshot.message = ring.writerMessage();
    // A message from the file writer hides the binding status.
    if (snapshot.message.isEmpty())
        snapshot.message = buffer->m_statusMessage;
    snapshot.filePath = ring.filePath();
    snapshot.gameName = buffer->m_gameName;
    // Runs last, because for an exception it replaces the capacity and counts set above.
    buffer->fillRows(snapshot, exceptionShown);
    return snapshot;
}

// The newest records, or the exception's history, as decoded rows; reused
// while no record was added, cleared or captured since the last build.
void DebugTraceBuffer::fillRows(TraceSnapshot& snapshot, bool exceptionShown)
{
    if (exceptionShown) {
        snapshot.capacity = TraceRecentBlock::kEntries;
        snapshot.droppedCount = 0;
        // The exception number identifies the cached rows, so repeated snapshots of one exception
        // decode nothing again.
        if (m_cachedException != m_area->exceptionNumber) {
            m_cachedRows = exceptionRows();
            decodeRows(m_cachedRows);
            m_cachedException = m_area->exceptionNumber;
            m_cachedSequence = m_lastSequence;
            m_cachedTotal = m_ring.total();
        }
        snapshot.rows = m_cachedRows;
        snapshot.recordCount = quint64(snapshot.rows.size());
        return;
    }
    // The total is compared too, since clearing the ring changes it without a new sequence. A
    // nonzero m_cachedException means the cache still holds exception rows.
    if (m_cachedSequence != m_lastSequence || m_cachedTotal != m_ring.total() || m_cachedException != 0) {
        m_cachedRows.clear();
        for (const DebugTraceRecord& record : m_ring.newest(DebugTraceRing::kMaxRows)) {
            DebugTraceRow row;
            row.record = record;
            m_cachedRows.append(row);
        }
        decodeRows(m_cachedRows);
        m_cachedException = 0;
        m_cachedSequence = m_lastSequence;
        m_cachedTotal = m_ring.total();
    }
    snapshot.rows = m_cachedRows;
}

// EXEC rows of either console are decoded by the primary console's core.
void DebugTraceBuffer::decodeRows(QList<DebugTraceRow>& rows) const
{
    // Without a decoder the rows are still shown, with their text left empty.
    if (!m_owner.coreApi.traceDecodeV1)
        return;
    for (DebugTraceRow& row : rows) {
        const TraceEvent& event = row.record.event;
        if (event.kind != 1)
            continue;
        quint8 output[192] = {};
        bool decoded = false;
        {
            CurrentCoreHostScope scope(&m_owner);
            // At most 16 instruction bytes are passed on, whatever length the event claims.
            decoded = m_owner.coreApi.traceDecodeV1(event.cpu, event.address, event.instructionBytes,
                                                    qMin<quint32>(event.instructionLength, 16), output, 192);
        }
        if (!decoded)
            continue;
        // Ends the text even if the core filled the whole buffer.
        output[191] = 0;
        row.text = decodeText(output);
        std::memcpy(&row.length, output + 4, 4);
    }
}

// Lets code that knows only a forward declaration destroy a buffer, as delete needs the complete
// type to run the destructor.
void deleteDebugTraceBuffer(DebugTraceBuffer* buffer)
{
    delete buffer;
}
