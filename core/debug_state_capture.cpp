/*
 * Takes snapshots of a console's state through the core's inspection entry points and writes small
 * memory edits back. capture() validates the core's info record first, because its domain list
 * then drives the writable list, the page, the video memories and the watches. Direct calls into a
 * core run inside a CurrentCoreHostScope for the console they address. The machine epoch goes out
 * with the snapshot as its generation and must come back unchanged with a write.
 */
#include "core/debug_state_capture.h"

#include "app/text_lookup.h"
#include "core/core_debug_access.h"
#include "core/core_host.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {

constexpr quint32 kMemoryBit = 1;
constexpr quint32 kVideoBit = 2;
// Request bits above the low four are dropped before the mask reaches the core. Only the memory
// and video bits select extra steps here.
constexpr quint32 kCaptureBits = 0xF;
constexpr quint32 kInfoVersion = 1;

bool isVideoMemory(quint32 id)
{
    return (id >= 4 && id <= 7) || (id >= 14 && id <= 16);
}

// Reads up to length bytes; the bytes the core returned, or nothing when it
// claims more than it was asked.
QByteArray readDomain(CoreHost& console, quint32 domain, quint32 offset, quint32 length)
{
    // The buffer starts unfilled, so the truncation below must drop what the core did not write:
    // 256 bytes asked and 100 returned give an array of 100.
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    quint32 returned = 0;
    {
        CurrentCoreHostScope scope(&console);
        returned = console.coreApi.inspectRead(domain, offset, bytes.data(), length);
    }
    if (returned > length)
        return {};
    bytes.truncate(qsizetype(returned));
    return bytes;
}

// Run only after validInfo(), since domainCount bounds the loop over a fixed array of 32.
void terminateNames(InspectInfoRecord& record)
{
    record.systemName[sizeof record.systemName - 1] = 0;
    for (quint32 i = 0; i < record.domainCount; ++i)
        record.domains[i].name[sizeof record.domains[i].name - 1] = 0;
}

} // namespace

// Null for an index above 1, an absent peer or a console without a game, so callers need a single
// check.
CoreHost* DebugInspection::console(quint32 index) const
{
    CoreHost* const host = index == 0 ? &m_host : index == 1 ? m_host.peer.get() : nullptr;
    return host && host->gameLoaded ? host : nullptr;
}

// The counts are bounded because later loops index fixed arrays by them. checkFields is false for
// a query whose fields are not read, where a bad fieldCount does no harm.
bool DebugInspection::validInfo(const InspectInfoRecord& record, bool checkFields)
{
    return record.version == InspectInfoRecord::kVersion && record.size == InspectInfoRecord::kSize
        && record.domainCount <= InspectInfoRecord::kMaxDomains
        && (!checkFields || record.fieldCount <= InspectInfoRecord::kMaxFields);
}

// The request id, generation and frame number are filled in before anything can fail, so a
// snapshot that carries only an error text can still be matched to its request.
DebugInspectionSnapshot DebugInspection::capture(const DebugInspectionRequest& request) const
{
    DebugInspectionSnapshot snapshot;
    snapshot.requestId = request.requestId;
    snapshot.captureMask = request.captureMask & kCaptureBits;
    snapshot.generation = m_host.machineEpoch;
    snapshot.frameNumber = m_host.frameCounter;
    snapshot.consoleIndex = request.console;
    // Counts a peer even when it has no game; console() filters that case out later.
    snapshot.consoleCount = m_host.peer ? 2 : 1;
    if (!m_host.gameLoaded) {
        snapshot.errorText = translateText(QStringLiteral("Игра не загружена"));
        return snapshot;
    }
    snapshot.identityText = m_host.gamePath + QLatin1Char('\n') + QFileInfo(m_host.gamePath).fileName();
    CoreHost* const captured = console(request.console);
    if (!captured) {
        snapshot.errorText = translateText(QStringLiteral("Выбранная консоль недоступна."));
        return snapshot;
    }
    // Kept on the heap and shared with the snapshot, as the record takes 39024 bytes. Its version
    // starts at 0, so a core that claims success without filling it fails validInfo().
    auto info = QSharedPointer<InspectInfoRecord>::create();
    bool answered = false;
    if (captured->coreApi.inspectInfo && captured->coreApi.inspectRead) {
        CurrentCoreHostScope scope(captured);
        answered = captured->coreApi.inspectInfo(kInfoVersion, snapshot.captureMask, info.data(), sizeof *info);
    }
    if (!answered || !validInfo(*info, true)) {
        snapshot.errorText = translateText(QStringLiteral("Ядро не поддерживает просмотр состояния."));
        return snapshot;
    }
    terminateNames(*info);
    for (quint32 i = 0; i < info->fieldCount; ++i) {
        InspectStateField& field = info->fields[i];
        // A 64-bit value has at most 16 hex digits.
        field.digits = std::min<quint32>(field.digits, 16);
        field.device[sizeof field.device - 1] = 0;
        field.name[sizeof field.name - 1] = 0;
    }
    snapshot.info = info;
    if (snapshot.captureMask & kMemoryBit) {
        addWritableDomains(snapshot, *captured, *info);
        addPage(snapshot, *captured, *info, request);
    }
    if (snapshot.captureMask & kVideoBit)
        addVideoMemories(snapshot, *captured, *info);
    // Independent of the capture mask: a request with mask 0 still gets its directory and watch
    // values.
    if (request.directoryWanted || !request.userWatches.isEmpty() || !request.scriptWatches.isEmpty())
        addDirectoryAndWatches(snapshot, request.console, *info, request);
    return snapshot;
}

void DebugInspection::addWritableDomains(DebugInspectionSnapshot& snapshot, CoreHost& console,
                                         const InspectInfoRecord& info) const
{
    // Without a write entry point no domain is listed, whatever the core would say about it.
    if (!console.coreApi.inspectWrite || !console.coreApi.inspectWritable)
        return;
    CurrentCoreHostScope scope(&console);
    for (quint32 i = 0; i < info.domainCount; ++i) {
        if (console.coreApi.inspectWritable(info.domains[i].id))
            snapshot.writableDomains.append(info.domains[i].id);
    }
}

void DebugInspection::addPage(DebugInspectionSnapshot& snapshot, CoreHost& console, const InspectInfoRecord& info,
                              const DebugInspectionRequest& request) const
{
    // Should two domains share an id, the last one is taken.
    const InspectDomainDescriptor* domain = nullptr;
    for (quint32 i = 0; i < info.domainCount; ++i) {
        if (info.domains[i].id == request.pageDomain)
            domain = &info.domains[i];
    }
    if (!domain)
        return;
    snapshot.pageDomain = domain->id;
    snapshot.pageOffset = request.pageOffset;
    const quint32 length = std::min(request.pageLength, kMaxPageLength);
    // Also keeps the subtraction below from wrapping. With a domain of 65536 bytes, offset 65520
    // and length 256, the read is cut to 16 bytes; an offset of 65536 leaves the page empty.
    if (request.pageOffset >= domain->size || length == 0)
        return;
    snapshot.pageBytes = readDomain(console, domain->id, request.pageOffset,
                                    std::min(length, domain->size - request.pageOffset));
}

void DebugInspection::addVideoMemories(DebugInspectionSnapshot& snapshot, CoreHost& console,
                                       const InspectInfoRecord& info) const
{
    for (quint32 i = 0; i < info.domainCount; ++i) {
        const InspectDomainDescriptor& domain = info.domains[i];
        // An oversized memory gets no entry at all, while one of size 0 gets an empty entry
        // without a call to the core.
        if (!isVideoMemory(domain.id) || domain.size > kMaxCaptureSize)
            continue;
        snapshot.domainCaptures.insert(domain.id,
                                       domain.size == 0 ? QByteArray() : readDomain(console, domain.id, 0, domain.size));
    }
}

// Fills the domain directory and the watch values in one pass over both consoles. The captured
// console's record is reused; the other one is queried here, and is passed over if it does not
// answer properly.
void DebugInspection::addDirectoryAndWatches(DebugInspectionSnapshot& snapshot, quint32 captured,
                                             const InspectInfoRecord& info, const DebugInspectionRequest& request) const
{
    QList<const DebugWatchEntry*> watches;
    for (qsizetype i = 0; i < std::min<qsizetype>(request.userWatches.size(), kMaxUserWatches); ++i)
        watches.append(&request.userWatches[i]);
    for (qsizetype i = 0; i < std::min<qsizetype>(request.scriptWatches.size(), kMaxScriptWatches); ++i)
        watches.append(&request.scriptWatches[i]);
    // Values are laid out in the order of watches, user entries first, so index j below addresses
    // both lists. A watch that cannot be read keeps its id with empty bytes.
    for (const DebugWatchEntry* watch : watches)
        snapshot.watchValues.append(DebugWatchValue {watch->id, {}, false});

    InspectInfoRecord other;
    for (quint32 c = 0; c < snapshot.consoleCount; ++c) {
        CoreHost* const host = console(c);
        if (!host || !host->coreApi.inspectRead)
            continue;
        const InspectInfoRecord* record = &info;
        if (c != captured) {
            // Cleared so that a core which reports success but writes nothing leaves version 0 and
            // is rejected.
            std::memset(static_cast<void*>(&other), 0, sizeof other);
            bool answered = false;
            if (host->coreApi.inspectInfo) {
                CurrentCoreHostScope scope(host);
                answered = host->coreApi.inspectInfo(kInfoVersion, kMemoryBit, &other, sizeof other);
            }
            if (!answered || !validInfo(other, false))
                continue;
            record = &other;
        }
        for (quint32 d = 0; d < record->domainCount; ++d) {
            // A copy, because the captured record is const here. The name is ended again since the
            // other console's record never went through terminateNames().
            InspectDomainDescriptor domain = record->domains[d];
            domain.name[sizeof domain.name - 1] = 0;
            if (request.directoryWanted)
                snapshot.directory.append(DebugDomainEntry {c, domain});
            for (qsizetype j = 0; j < watches.size(); ++j) {
                const DebugWatchEntry& watch = *watches[j];
                // The offset is checked against the size before the subtraction, which could wrap
                // otherwise. In a domain of 0x100 bytes a 4-byte watch fits at 0xFC, but at 0xFD
                // only 3 bytes remain and it is not read. A watch with id 0 is never read.
                const bool fits = watch.instance == c && watch.domain == domain.id && watch.id != 0
                    && (watch.width == 1 || watch.width == 2 || watch.width == 4) && watch.offset < domain.size
                    && domain.size - watch.offset >= watch.width;
                if (!fits)
                    continue;
                quint8 bytes[4] = {};
                quint32 returned = 0;
                {
                    CurrentCoreHostScope scope(host);
                    returned = host->coreApi.inspectRead(domain.id, watch.offset, bytes, watch.width);
                }
                // A short read counts as no value, so a partial number is not shown.
                if (returned == watch.width) {
                    DebugWatchValue& value = snapshot.watchValues[j];
                    value.bytes = QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(watch.width));
                    value.bigEndian = domain.byteOrder != 0;
                }
            }
        }
    }
}

// Works as compare and write: the edit goes through only if the memory still holds the bytes the
// caller expects. Each refusal sets its own message and returns before anything is written.
bool DebugInspection::applyMemoryWrite(const DebugMemoryWrite& write, QString& error) const
{
    error.clear();
    // A changed epoch means the snapshot behind this edit belongs to an earlier machine state.
    if (!m_host.gameLoaded || m_host.debugger().isFrameSuspended() || write.generation != m_host.machineEpoch) {
        error = translateText(QStringLiteral("Обновите снимок памяти перед записью."));
        return false;
    }
    CoreHost* const target = console(write.console);
    if (!target) {
        error = translateText(QStringLiteral("Выбранная консоль недоступна."));
        return false;
    }
    const qsizetype length = write.newBytes.size();
    // The limit of 4 also protects the current buffer below, and equal lengths keep the comparison
    // inside expectedBytes.
    bool writable = length >= 1 && length <= 4 && write.expectedBytes.size() == length
        && target->coreApi.inspectWritable && target->coreApi.inspectRead && target->coreApi.inspectWrite;
    if (writable) {
        CurrentCoreHostScope scope(target);
        writable = target->coreApi.inspectWritable(write.domain);
    }
    if (!writable) {
        error = translateText(QStringLiteral("Эта область памяти доступна только для чтения."));
        return false;
    }
    quint8 current[4] = {};
    quint32 returned = 0;
    {
        CurrentCoreHostScope scope(target);
        returned = target->coreApi.inspectRead(write.domain, write.offset, current, quint32(length));
    }
    // A short read is treated like changed bytes, as the comparison would otherwise cover bytes
    // the core never supplied.
    if (returned != quint32(length) || std::memcmp(current, write.expectedBytes.constData(), size_t(length)) != 0) {
        error = translateText(QStringLiteral("Байты памяти изменились. Обновите снимок."));
        return false;
    }
    // The write goes through the primary host's debug access, which takes the console index rather
    // than the target host.
    if (!m_host.debugAccess().inspectWrite(write.console, write.domain, write.offset, write.newBytes.constData(),
                                           quint32(length))) {
        error = translateText(QStringLiteral("Значение не подходит для выбранной области памяти."));
        return false;
    }
    return true;
}
