// Posting into the command queue: the common path of postCommand and the
// posters that append under their own rules.
#include "session/emulation_session.h"

#include "app/text_lookup.h"
#include "recording/tas_command.h"
#include "scripting/script_command.h"
#include "session/command_kind_sets.h"

#include <QMutexLocker>

#include <algorithm>
#include <utility>

namespace {

constexpr size_t kDatagramQueueLimit = 256;
constexpr qsizetype kDatagramMinimumSize = 9;
constexpr qsizetype kDatagramMaximumSize = 8200;
constexpr qsizetype kRewindPreviewMinimumSize = 4;
constexpr qsizetype kRewindPreviewMaximumSize = 65536;
constexpr quint32 kChannelCount = 40;
constexpr quint32 kMaximumGain = 100;

constexpr qsizetype kScriptSourceLimit = 262144;
constexpr qsizetype kScriptImageCountLimit = 16;
constexpr qint64 kScriptImageBytesLimit = 8388608;
constexpr int kQueuedScriptLimit = 16;
constexpr qint64 kQueuedScriptBytesLimit = 33554432;

constexpr qsizetype kTasTextLimit = 4096;
constexpr quint64 kTasOperandLimit = 1000000000;
constexpr size_t kTasQueueLimit = 512;

constexpr size_t kScriptUiEventLimit = 64;
constexpr qsizetype kScriptUiControlLimit = 64;
constexpr qsizetype kScriptUiStringLimit = 1024;

// Estimates the queue payload of a cheat list: 56 per entry plus two bytes for each unit of code
// and description. Two cheats with 18 units each give 112 + 72 = 184.
qint64 cheatListPayload(const CheatList& cheats)
{
    qint64 units = 0;
    for (const CheatEntry& entry : cheats)
        units += entry.code.size() + entry.description.size();
    return 56 * qint64(cheats.size()) + 2 * units;
}

qint64 scriptImageBytes(const ScriptCommand& command)
{
    qint64 bytes = 0;
    for (const QImage& image : command.images)
        bytes += image.sizeInBytes();
    return bytes;
}

qint64 scriptCommandBytes(const ScriptCommand& command)
{
    return command.source.size() + scriptImageBytes(command);
}

// Whether a queued script command gives way to the new one: a stop-all
// removes every queued script command, a stop those of its script.
bool scriptCommandSupersedes(const ScriptCommand& newCommand, const SessionCommand& queued)
{
    // A start displaces nothing, so a stop queued before it for the same script still runs first.
    if (newCommand.kind == ScriptCommand::Start)
        return false;
    if (newCommand.kind == ScriptCommand::StopAll)
        return true;
    // A record without its payload has no script id to compare and is kept.
    return queued.script && queued.script->scriptId == newCommand.scriptId;
}

bool isValidScriptUiValue(const ScriptUiEvent& event)
{
    // Close and click must come without a value; only a change may carry one.
    if (event.kind == ScriptUiEvent::Close || event.kind == ScriptUiEvent::Click)
        return !event.value.isValid();
    if (event.kind != ScriptUiEvent::Change)
        return false;
    switch (event.value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::Double:
        return true;
    case QMetaType::QString: {
        const QString text = event.value.toString();
        // The limit holds for units and for UTF-8 bytes, and the cheaper test comes first so that
        // an overlong text is not converted. 600 Cyrillic letters pass the first test but take
        // 1200 bytes and are refused.
        return text.size() <= kScriptUiStringLimit && text.toUtf8().size() <= kScriptUiStringLimit;
    }
    default:
        return false;
    }
}

bool isSamePanelChange(const ScriptUiEvent& queued, const ScriptUiEvent& event)
{
    // The sequence must grow: a repeated or older event is not merged into the queued one.
    return queued.kind == ScriptUiEvent::Change && event.kind == ScriptUiEvent::Change
        && queued.scriptId == event.scriptId && queued.scriptSerial == event.scriptSerial
        && queued.panelId == event.panelId && queued.epoch == event.epoch && queued.control == event.control
        && queued.sequence < event.sequence;
}

} // namespace

bool EmulationSession::isNetworkForwardedKind(qint32 kind)
{
    return CommandKindSets::networkForwarded.contains(kind);
}

// In a network mode a local command of a forwarded kind leaves as an encoded signal and is not
// queued here, so true means sent or queued, not executed. A command that came from the network
// skips this branch and is queued, which keeps it from being sent round again.
bool EmulationSession::postCommand(SessionCommand command)
{
    // Read once, so that the loading signal and the forwarding decision work from the same mode.
    const qint32 mode = networkMode.load();
    if (command.kind == CommandKind::OpenGame && mode != 0)
        emit networkGameLoading(command.path, command.intArg);
    if (mode != 0 && !command.fromNetwork && isNetworkForwardedKind(command.kind)) {
        const QByteArray encoding = encodeNetworkCommand(command);
        if (encoding.size() > kNetworkCommandLimit) {
            emit errorOccurred(translateText(QStringLiteral("Файл читов превышает 2 МиБ.")));
            return false;
        }
        emit networkCommandRequested(encoding);
        return true;
    }

    const qint32 kind = command.kind;
    // Counted here for cheat lists, before the lock is taken; other kinds keep the payload size
    // their poster set.
    if (kind == CommandKind::Cheats)
        command.payloadBytes = cheatListPayload(command.cheats);

    // A cheat list or a search step replaces the same kind at the tail, but
    // only once the new record is sure to be appended: the limits are tested
    // as if the tail were already gone.
    SessionCommand replaced;
    bool queued = false;
    {
        const QMutexLocker locker(&queueLock);
        // Only the tail may be replaced. Replacing an earlier record would move the new list ahead
        // of commands posted in between.
        const bool replacesTail = (kind == CommandKind::Cheats || kind == CommandKind::CheatSearchStep)
            && !commandQueue.empty() && commandQueue.back().kind == kind;
        const qint64 tailPayload = replacesTail ? commandQueue.back().payloadBytes : 0;
        // With a full queue whose tail is a cheat list, a new list counts one record less and is
        // still accepted.
        const size_t records = commandQueue.size() - (replacesTail ? 1 : 0);
        // A server answer is never dropped: its call would wait for ever. The
        // runtime bounds them (32 pending calls).
        queued = kind == CommandKind::AchievementsResponse
            || (records < size_t(kQueueRecordLimit)
                && queuedPayloadBytes - tailPayload + command.payloadBytes <= kQueuePayloadLimit);
        if (queued) {
            if (replacesTail) {
                // Moved to the outer variable so that the old contents are destroyed after the
                // lock is released.
                replaced = std::move(commandQueue.back());
                commandQueue.pop_back();
                queuedPayloadBytes -= tailPayload;
            }
            queuedPayloadBytes += command.payloadBytes;
            commandQueue.push_back(std::move(command));
        }
    }
    // Both calls stay outside the lock, because the error signal may run a connected slot directly
    // and that slot may post again.
    if (queued)
        commandAccepted();
    else
        reportDroppedCommand();
    return queued;
}

// Called after postCommand has queued a record; it re-arms the overflow report, so a later
// overflow is announced again. The relaxed read avoids a write on each ordinary command.
void EmulationSession::commandAccepted()
{
    if (dropReported.load(std::memory_order_relaxed))
        dropReported.store(false);
}

void EmulationSession::reportDroppedCommand()
{
    // The exchange lets one caller through: a hundred drops in a row give one error, until a
    // command is accepted again.
    if (!dropReported.exchange(true))
        emit errorOccurred(translateText(QStringLiteral("Очередь команд эмуляции переполнена: команда отброшена.")));
}

// Datagrams that do not fit are discarded silently, without touching the overflow report.
void EmulationSession::deliverNetworkDatagram(quint64 peer, const QByteArray& packet)
{
    if (networkMode.load() == 0 || packet.size() < kDatagramMinimumSize || packet.size() > kDatagramMaximumSize)
        return;
    SessionCommand command;
    command.kind = CommandKind::NetDatagram;
    command.wideArg = peer;
    command.bytes = packet;
    const QMutexLocker locker(&queueLock);
    // The limit is compared with the length of the whole queue, so other waiting commands also use
    // up the room for datagrams.
    if (commandQueue.size() < kDatagramQueueLimit)
        commandQueue.push_back(std::move(command));
}

// Accepted on the guest side only. At most one preview waits in the queue: a newer one takes over
// the bytes of the queued record and keeps its place. Since that bounds the previews, no record
// limit is tested.
void EmulationSession::applyNetworkRewindPreview(const QByteArray& preview)
{
    if (networkMode.load() != 2 || preview.size() < kRewindPreviewMinimumSize
        || preview.size() > kRewindPreviewMaximumSize)
        return;
    // Declared before the locker and so destroyed after it, which releases the old bytes outside
    // the lock.
    QByteArray superseded;
    const QMutexLocker locker(&queueLock);
    for (SessionCommand& queued : commandQueue) {
        if (queued.kind == CommandKind::NetRewindPreview) {
            superseded = std::exchange(queued.bytes, preview);
            return;
        }
    }
    SessionCommand command;
    command.kind = CommandKind::NetRewindPreview;
    command.bytes = preview;
    commandQueue.push_back(std::move(command));
}

void EmulationSession::setNetworkLinkCable(bool on)
{
    const quint8 value = on ? 1 : 0;
    // The generation moves only when the requested state flips: starting from off, the calls on,
    // on, off raise it by two.
    if (bool(linkCableRequested.exchange(value)) != on)
        linkCableGeneration.fetch_add(1);

    bool dropped = false;
    {
        const QMutexLocker locker(&queueLock);
        // Searches from the newest record back and stops at a game change. A cable command queued
        // before an OpenGame belongs to the earlier game, so it is left alone and a new record
        // goes behind the OpenGame.
        for (auto queued = commandQueue.rbegin(); queued != commandQueue.rend(); ++queued) {
            if (queued->kind == CommandKind::OpenGame || queued->kind == CommandKind::CloseGame
                || queued->kind == CommandKind::NetplayStart)
                break;
            if (queued->kind == CommandKind::NetLinkCable) {
                queued->intArg = value;
                return;
            }
        }
        dropped = commandQueue.size() >= size_t(kQueueRecordLimit);
        if (!dropped) {
            SessionCommand command;
            command.kind = CommandKind::NetLinkCable;
            command.intArg = value;
            commandQueue.push_back(std::move(command));
        }
    }
    if (dropped)
        reportDroppedCommand();
}

void EmulationSession::setDebugChannelGain(quint32 channel, quint32 gain)
{
    if (channel >= kChannelCount)
        return;
    // Excess gain is clamped, not refused: 250 becomes 100. A channel of 40 or more is ignored
    // altogether.
    gain = std::min(gain, kMaximumGain);

    bool dropped = false;
    {
        const QMutexLocker locker(&queueLock);
        // A slider that moves quickly updates its queued record instead of filling the queue. The
        // search stops at opening or closing a game, so a gain meant for the next game is not
        // written into a record that runs before it.
        for (auto queued = commandQueue.rbegin(); queued != commandQueue.rend(); ++queued) {
            if (queued->kind == CommandKind::OpenGame || queued->kind == CommandKind::CloseGame)
                break;
            if (queued->kind == CommandKind::DebugChannelGain && queued->intArg == qint32(channel)) {
                queued->wideArg = gain;
                return;
            }
        }
        dropped = commandQueue.size() >= size_t(kQueueRecordLimit);
        if (!dropped) {
            SessionCommand command;
            command.kind = CommandKind::DebugChannelGain;
            command.intArg = qint32(channel);
            command.wideArg = gain;
            commandQueue.push_back(std::move(command));
        }
    }
    if (dropped)
        reportDroppedCommand();
}

// Returns false without a message when a limit is exceeded. The size tests come before the copy,
// and the copy before the lock, so a large command does not hold up the queue.
bool EmulationSession::postScriptCommand(const ScriptCommand& command)
{
    if (command.source.size() > kScriptSourceLimit || command.images.size() > kScriptImageCountLimit)
        return false;
    const qint64 newBytes = scriptCommandBytes(command);
    if (scriptImageBytes(command) > kScriptImageBytesLimit)
        return false;

    SessionCommand record;
    record.kind = CommandKind::Script;
    record.script = std::make_shared<const ScriptCommand>(command);
    // A command that names its context generation keeps it; 0 means the one current at posting
    // time.
    record.wideArg = command.contextGeneration != 0 ? command.contextGeneration : scriptContextGeneration.load();

    // Superseded commands are removed only when the new one is appended, so
    // that a refused stop leaves the queue as it was.
    std::deque<SessionCommand> kept;
    // Declared before the locker, like kept, so superseded scripts and their images are freed once
    // the lock is gone.
    std::deque<SessionCommand> removed;
    const QMutexLocker locker(&queueLock);
    // Only the script commands that would remain are counted. With 16 queued, three of them for
    // script 5, a stop for script 5 counts 13 and fits, while another start counts 16 and is
    // refused.
    int counted = 0;
    size_t removable = 0;
    qint64 countedBytes = 0;
    for (const SessionCommand& queued : commandQueue) {
        if (queued.kind != CommandKind::Script)
            continue;
        if (scriptCommandSupersedes(command, queued)) {
            ++removable;
            continue;
        }
        ++counted;
        if (queued.script)
            countedBytes += scriptCommandBytes(*queued.script);
    }
    // A stop-all leaves no script command to count, so only the length of the rest of the queue
    // can refuse it here.
    if (counted >= kQueuedScriptLimit || commandQueue.size() - removable >= size_t(kQueueRecordLimit)
        || countedBytes + newBytes > kQueuedScriptBytesLimit)
        return false;
    if (removable > 0) {
        // Splits the queue in its existing order, so the commands that stay keep their sequence.
        for (SessionCommand& queued : commandQueue) {
            const bool supersede = queued.kind == CommandKind::Script && scriptCommandSupersedes(command, queued);
            (supersede ? removed : kept).push_back(std::move(queued));
        }
        commandQueue.swap(kept);
    }
    commandQueue.push_back(std::move(record));
    return true;
}

bool EmulationSession::postTasCommand(const TasCommand& command)
{
    if (command.text.size() > kTasTextLimit || command.frame > kTasOperandLimit || command.count > kTasOperandLimit)
        return false;
    SessionCommand record;
    record.kind = CommandKind::Tas;
    record.tas = std::make_shared<TasCommand>(command);
    // For these two kinds the latest request replaces the one before; other TAS commands are all
    // kept, since each has its own effect.
    const bool coalesces = command.kind == TasCommand::ViewWindow || command.kind == TasCommand::Seek;

    SessionCommand replaced;
    const QMutexLocker locker(&queueLock);
    // Only a directly preceding command of the same kind gives way: seek, play, seek stays three
    // records.
    const bool replacesTail = coalesces && !commandQueue.empty() && commandQueue.back().kind == CommandKind::Tas
        && commandQueue.back().tas && commandQueue.back().tas->kind == command.kind;
    // Measured against the whole queue, not just its TAS records, and as if the replaced tail were
    // already gone.
    if (commandQueue.size() - (replacesTail ? 1 : 0) >= kTasQueueLimit)
        return false;
    if (replacesTail) {
        replaced = std::move(commandQueue.back());
        commandQueue.pop_back();
    }
    commandQueue.push_back(std::move(record));
    return true;
}

// Script panel events have their own queue under scriptResultsLock and do not pass through
// commandQueue. Ids and sequence numbers start above zero, so an event with a zero in one of them
// is refused.
bool EmulationSession::postScriptUiEvent(const ScriptUiEvent& event)
{
    if (event.scriptId == 0 || event.scriptSerial == 0 || event.panelId == 0 || event.sequence == 0
        || event.control.size() > kScriptUiControlLimit || !isValidScriptUiValue(event))
        return false;

    const QMutexLocker locker(&scriptResultsLock);
    // Tested before the limit, so a value that keeps changing is still taken when the queue is
    // full. A click in between ends the merging, which keeps it after the value it followed.
    if (!scriptUiEvents.empty() && isSamePanelChange(scriptUiEvents.back(), event)) {
        ScriptUiEvent& queued = scriptUiEvents.back();
        queued.sequence = event.sequence;
        queued.epoch = event.epoch;
        queued.control = event.control;
        queued.kind = event.kind;
        queued.value = event.value;
        return true;
    }
    if (scriptUiEvents.size() >= kScriptUiEventLimit)
        return false;
    scriptUiEvents.push_back(event);
    // Set under the lock and after the push, so the event is already in place when the flag goes
    // up.
    scriptUiEventsPending.store(1);
    return true;
}
