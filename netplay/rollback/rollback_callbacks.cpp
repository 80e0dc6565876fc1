/*
 * Implements what the RBK library calls back: saving and loading states, replaying frames, taking
 * events and moving datagrams. The session callbacks get no user pointer and find their session in
 * a thread-local that CurrentRollbackSessionScope sets; the transport hooks receive theirs as an
 * argument. In a rollback, loadGameState puts console and frame counter back, and each
 * advanceFrame then replays one frame with corrected input.
 */
#include "netplay/rollback/rollback_callbacks.h"

#include "lib/rbk/rbk.h"
#include "netplay/rollback/rollback_session.h"

#include <QtEndian>

#include <algorithm>
#include <stdexcept>

namespace {

// One value per thread, so sessions driven on different threads do not see each other.
thread_local RollbackSession* currentSession = nullptr;

constexpr int kMaxLibraryDatagram = 8192;
constexpr qsizetype kEpochSize = 8;

// For callbacks that cannot work without a session; freeBuffer and onEvent ask current() instead
// and do nothing when it is null.
RollbackSession& requireCurrent()
{
    RollbackSession* session = RollbackCallbacks::current();
    if (!session)
        throw std::runtime_error("RBK callback outside a rollback session");
    return *session;
}

} // namespace

// Keeping the previous pointer lets scopes nest. They have to end in reverse order, as local
// variables do.
CurrentRollbackSessionScope::CurrentRollbackSessionScope(RollbackSession* session)
    : m_saved(currentSession)
{
    currentSession = session;
}

CurrentRollbackSessionScope::~CurrentRollbackSessionScope()
{
    currentSession = m_saved;
}

RollbackSession* RollbackCallbacks::current()
{
    return currentSession;
}

rbk::SessionCallbacks RollbackCallbacks::callbacks()
{
    rbk::SessionCallbacks record;
    record.beginGame = &beginGame;
    record.saveGameState = &saveGameState;
    record.loadGameState = &loadGameState;
    record.logGameState = &logGameState;
    record.freeBuffer = &freeBuffer;
    record.advanceFrame = &advanceFrame;
    record.onEvent = &onEvent;
    record.onUserMessage = nullptr;
    return record;
}

rbk::TransportHooks RollbackCallbacks::transportHooks(RollbackSession& session)
{
    // The hooks hold a plain pointer, so the session must outlive the library's use of them.
    return rbk::TransportHooks {&session, &sendDatagram, &receiveDatagram};
}

bool RollbackCallbacks::beginGame(const char*)
{
    return true;
}

bool RollbackCallbacks::saveGameState(uint8_t** buffer, int* length, int* checksum, int frame)
{
    RollbackSession::State& state = *requireCurrent().m_state;
    // The library gets a pointer into the slot's own bytes, not a copy. They must stay in place
    // until freeBuffer returns them, and loadGameState finds the slot again by this address.
    StatePoolSlot& slot = state.pool.store(state.machine->saveState(), frame);
    // Includes the condition under which advanceFrame renders video, so replayed frames have a
    // picture to keep.
    if (state.rewindCapture && state.localId == 0 && frame > state.captureStartFrame)
        keepPreview(requireCurrent(), frame, slot);
    *buffer = reinterpret_cast<uint8_t*>(slot.state.data());
    *length = int(slot.state.size());
    *checksum = 0;
    return true;
}

void RollbackCallbacks::keepPreview(RollbackSession& session, int frame, StatePoolSlot& slot)
{
    RollbackSession::State& state = *session.m_state;
    RollbackMachine& console = *state.machine;
    const StatePoolSlot* previous = state.pool.withFrame(frame - 1);
    // If the frame before has a preview, this slot is marked as inheriting and takes no images,
    // even when that frame inherited its own.
    if (previous && previous->hasPreview) {
        slot.hasPreview = true;
        slot.imagesInherited = true;
    } else {
        const bool linked = console.linked();
        const QImage& image = console.frameImage(1);
        const QImage& linkImage = console.frameImage(2);
        // A linked console needs both images; with one missing, the slot's remaining preview
        // fields are not filled either.
        if (image.isNull() || (linked && linkImage.isNull()))
            return;
        state.pool.keepImages(slot, image, linked ? linkImage : QImage());
    }
    slot.input = state.mergedInput;
    slot.ports = console.portInputs();
    slot.aspect = console.aspectRatio(1);
    slot.linkAspect = console.aspectRatio(2);
    slot.tallVideo = console.tallVideo();
}

bool RollbackCallbacks::loadGameState(const uint8_t* buffer, int length)
{
    RollbackSession::State& state = *requireCurrent().m_state;
    // The replay counts on from the slot's frame: after loading frame 40, the first advanceFrame
    // raises the counter to 41 and reports 40 as the frame run.
    if (const StatePoolSlot* slot = state.pool.lastHolding(buffer))
        state.emulatedFrame = slot->frame;
    QString error;
    // Wraps the library's memory without copying, so the view is good only while that buffer
    // lives.
    const QByteArray view = QByteArray::fromRawData(reinterpret_cast<const char*>(buffer), length);
    if (!state.machine->loadState(view, error))
        throw std::runtime_error(error.toStdString());
    ++state.rollbackEvents;
    // Restarts the length of this rollback, from which advanceFrame keeps the maximum.
    state.currentRollbackLength = 0;
    return true;
}

bool RollbackCallbacks::logGameState(const char*, const uint8_t*, int)
{
    return true;
}

void RollbackCallbacks::freeBuffer(void* buffer)
{
    if (RollbackSession* session = current())
        session->m_state->pool.release(buffer);
}

bool RollbackCallbacks::advanceFrame(int)
{
    RollbackSession& session = requireCurrent();
    RollbackSession::State& state = *session.m_state;
    // The order matters: the library supplies the corrected inputs, they are merged and run, and
    // only then is the library told that the frame is done.
    if (session.synchronizeLibraryInput() != rbk::Ok)
        throw std::runtime_error("RBK input synchronization failed during rollback");
    state.mergedInput = session.mergeLibraryInput();
    ++state.emulatedFrame;
    ++state.rollbackFrames;
    ++state.currentRollbackLength;
    state.maxRollbackFrames = std::max(state.maxRollbackFrames, state.currentRollbackLength);
    state.machine->runHiddenFrame(state.mergedInput, state.rewindCapture && state.localId == 0);
    // The counter was raised before the run, so the frame just run is one less.
    if (state.confirmed.tracking())
        state.confirmed.snapshot(state.emulatedFrame - 1, *state.machine);
    if (state.replayWatcher)
        state.replayWatcher(state.emulatedFrame - 1);
    if (rbk::rbkAdvanceFrame(state.library) != rbk::Ok)
        throw std::runtime_error("RBK rollback advance failed");
    return true;
}

bool RollbackCallbacks::onEvent(rbk::SessionEvent* event)
{
    RollbackSession* session = current();
    if (!session || !event)
        return true;
    // Either event ends the handshake with that peer. Both still go on to linkEvent below.
    if (event->code == rbk::EventSynchronizedWithPeer || event->code == rbk::EventDisconnectedFromPeer)
        session->handshakeEnded(event->data[0]);
    if (event->code == rbk::EventRunning)
        session->m_state->running = true;
    else
        session->linkEvent(*event);
    return true;
}

int RollbackCallbacks::sendDatagram(void* user, uint32_t address, uint16_t, const char* data, int size)
{
    RollbackSession::State& state = *static_cast<RollbackSession*>(user)->m_state;
    if (size < 1 || size > kMaxLibraryDatagram)
        throw std::runtime_error("Invalid RBK datagram size");
    // The address stands for a participant of the lineup; the sink gets that participant's id and
    // does the actual sending.
    const RollbackParticipant* participant = state.lineup.participantAt(address);
    if (!participant)
        throw std::runtime_error("Unknown RBK endpoint");
    QByteArray datagram(kEpochSize + size, Qt::Uninitialized);
    // The epoch goes in front, so 100 library bytes travel as 108, while the return value counts
    // the library's 100 alone.
    qToBigEndian(state.epoch, datagram.data());
    std::copy(data, data + size, datagram.data() + kEpochSize);
    if (state.datagramSink)
        state.datagramSink(participant->id, datagram);
    return size;
}

int RollbackCallbacks::receiveDatagram(void* user, uint32_t* address, uint16_t* port, char* buffer, int capacity)
{
    RollbackSession::State& state = *static_cast<RollbackSession*>(user)->m_state;
    quint32 from = 0;
    const int size = state.inbound.pop(from, buffer, capacity);
    // With nothing received, address and port stay untouched. The port is the same for every
    // sender, since the address alone tells them apart.
    if (size > 0) {
        *address = from;
        *port = RollbackLineup::kPort;
    }
    return size;
}
