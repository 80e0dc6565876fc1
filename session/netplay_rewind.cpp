// Rewind in a network mode: the host's history of frames every peer
// confirmed ("VCRBKRW1", or "VCRBKRW2" with the header of both consoles'
// stacked picture), the previews the host sends while it rewinds, and a
// guest's showing of them.
#include "session/netplay_mode.h"

#include "core/frame_image.h"
#include "platform/monotonic_clock.h"
#include "recording/movie_input.h"
#include "session/console_image_pair.h"
#include "session/emulation_session.h"
#include "session/netplay_payloads.h"
#include "session/session_run_loop.h"

namespace {

constexpr qsizetype kMagicSize = 8;
constexpr qsizetype kLinkedEntryHeader = kMagicSize + ConsoleImagePairHeader::kSize;
constexpr qint64 kPreviewInterval = 100000000;
constexpr int kPreviewWidth = 320;
constexpr int kPreviewHeight = 240;
constexpr int kLinkedPreviewWidth = 160;
constexpr int kLinkedPreviewHeight = 120;
constexpr int kPreviewJpegQuality = 65;
constexpr double kDefaultAspect = 4.0 / 3.0;

// Both marks are kMagicSize characters long and differ only in the last one, so the state of a
// plain entry starts at offset 8.
const QByteArray kPlainMagic = QByteArrayLiteral("VCRBKRW1");
const QByteArray kLinkedMagic = QByteArrayLiteral("VCRBKRW2");

// The picture is fitted into the box, not stretched: 256 x 224 in 320 x 240 becomes 274 x 240. The
// native size is taken from the source, so it still describes the unscaled picture.
QImage scaledKeepingNativeSize(const QImage& image, int width, int height)
{
    QImage scaled = image.scaled(width, height, Qt::KeepAspectRatio, Qt::FastTransformation);
    setImageNativeSize(scaled, readImageNativeSize(image));
    return scaled;
}

} // namespace

// ---- The host's history ---------------------------------------------------------

bool NetplayMode::captureRewindState()
{
    CoreHost& coreHost = m_loop.coreHost;
    ConfirmedRewindState entry;
    while (m_loop.rollbackSession->takeConfirmedRewindState(entry)) {
        QImage picture = entry.image;
        QByteArray header;
        // An entry with inherited images is pushed without a picture. No pair header is built for
        // it, so it gets the plain mark even while two consoles are linked.
        const bool withPicture = !entry.imagesInherited;
        if (withPicture && coreHost.peer) {
            if (entry.linkImage.isNull())
                return false;
            picture = combineConsoleImages(entry.image, entry.aspect, entry.linkImage, entry.linkAspect, header);
            if (picture.isNull())
                return false;
        }
        // The two buffers take turns, so the blob pushed last stays intact while the next one is
        // built.
        QByteArray& blob = m_entries[size_t(m_entryTurn)];
        m_entryTurn ^= 1;
        // resize(0) keeps the memory of an unshared buffer for the next entry, where clear() would
        // free it.
        blob.resize(0);
        blob.append(header.isEmpty() ? kPlainMagic : kLinkedMagic);
        blob.append(header);
        blob.append(entry.state);
        const bool pushed = withPicture
            ? m_loop.rewindHistory.pushWithPicture(blob, picture, entry.aspect, &entry.ports, QByteArray())
            : m_loop.rewindHistory.pushWithoutPicture(blob, entry.aspect, movieInputOf(entry.input), &entry.ports,
                                                      entry.tallVideo, QByteArray());
        // A failed push ends the loop at once, and the confirmed states behind it stay untaken.
        if (!pushed)
            return false;
    }
    return true;
}

bool NetplayMode::isRewindEntry(const QByteArray& blob) const
{
    return blob.startsWith(kPlainMagic) || blob.startsWith(kLinkedMagic);
}

bool NetplayMode::restoreRewindEntry(const QByteArray& blob)
{
    QString error;
    if (blob.startsWith(kPlainMagic)) {
        // A header left by an earlier linked entry would otherwise reach splitCombinedImage
        // through keepRewindPicture, together with a picture it does not describe.
        m_linkHeader.clear();
        const QByteArray state = QByteArray::fromRawData(blob.constData() + kMagicSize, blob.size() - kMagicSize);
        return m_loop.coreHost.movie().loadStartState(state, &error, true);
    }
    ConsoleImagePairHeader parsed;
    const QByteArray header = blob.mid(kMagicSize, ConsoleImagePairHeader::kSize);
    // An entry with a header but no state behind it is refused. The size is tested before the
    // header is parsed, because mid returns fewer bytes when the blob is short.
    if (!blob.startsWith(kLinkedMagic) || blob.size() <= kLinkedEntryHeader
        || !parseConsoleImagePairHeader(header, parsed))
        return false;
    const QByteArray state =
        QByteArray::fromRawData(blob.constData() + kLinkedEntryHeader, blob.size() - kLinkedEntryHeader);
    if (!m_loop.coreHost.movie().loadStartState(state, &error, true))
        return false;
    // Stored only after the state has loaded, so a failed load leaves the earlier header in place.
    // mid made a copy, so the header may outlive blob, unlike the raw view in state.
    m_linkHeader = header;
    return true;
}

QImage NetplayMode::currentPicture(double& aspect, QByteArray& header) const
{
    const CoreHost& coreHost = m_loop.coreHost;
    header.clear();
    aspect = coreHost.consoleAspectRatio(1);
    if (!coreHost.peer)
        return coreHost.frameImage();
    return combineConsoleImages(coreHost.consoleFrameImage(1), aspect, coreHost.consoleFrameImage(2),
                                coreHost.consoleAspectRatio(2), header);
}

QImage NetplayMode::keepRewindPicture(const QImage& picture, double& aspect)
{
    // Keeps the whole picture for previews and snapshots but returns only the part of the shown
    // console. The aspect is stored before splitCombinedImage receives it by reference. The header
    // is the one restoreRewindEntry set last, so the picture must belong to that same entry.
    m_rewindPicture = picture;
    m_rewindAspect = aspect;
    m_rewindHeader = m_linkHeader;
    return splitCombinedImage(picture, m_linkHeader, m_shownConsole, aspect);
}

void NetplayMode::keepRewindStart()
{
    m_rewindPicture = currentPicture(m_rewindAspect, m_rewindHeader);
    m_loop.inputSnapshot = m_loop.coreHost.portInputSnapshot(true);
    // No remaining time of zero or more equals -1, and the zero below is already due, so the first
    // report after this need not wait for the interval.
    m_lastPreviewRemaining = -1;
    m_nextPreviewTime = 0;
}

void NetplayMode::dropRewindPicture()
{
    // A null picture tells snapshotJson and addSnapshotPicture to use the live input and frame
    // again.
    m_rewindPicture = QImage();
    m_rewindHeader.clear();
}

// ---- The host's previews ----------------------------------------------------------

void NetplayMode::reportRewindProgress(qint64 now, qint64 remaining, qint64 total)
{
    if (m_loop.networkMode != 1 || now < m_nextPreviewTime)
        return;
    // The value is stored only when a preview went out, so a refused one is tried again, though
    // not before the next interval: the time below moves on in either case.
    if (remaining != m_lastPreviewRemaining && sendRewindPreview(remaining, total))
        m_lastPreviewRemaining = remaining;
    m_nextPreviewTime = now + kPreviewInterval;
}

// One preview in flight at a time, below the transport's message limit: the
// PNG of the kept picture, else a JPEG of it scaled down, else no picture.
bool NetplayMode::sendRewindPreview(qint64 remaining, qint64 total)
{
    EmulationSession& session = m_loop.session;
    // The exchange must stay last: were it made before the other tests, their early return would
    // leave the flag set with no preview on its way. After a send the flag is still 1 on return.
    if (m_loop.networkMode != 1 || m_roster.size() <= 1 || session.previewInFlight.exchange(1) != 0)
        return false;
    // A copy, since previewPicture replaces it when it scales a linked picture; the JSON takes the
    // header only after that call.
    QByteArray header = m_rewindHeader;
    const QByteArray picture = previewPicture(header);
    QJsonObject json {
        {QStringLiteral("epoch"), QString::number(m_epoch)},
        {QStringLiteral("remaining"), remaining},
        {QStringLiteral("total"), total},
        {QStringLiteral("aspect"), m_rewindAspect},
    };
    writeRunTimerJson(json, m_loop.coreHost.frameCounter, quint64(m_loop.coreHost.emulatedTime));
    writeInputJson(json, m_loop.inputSnapshot);
    if (!header.isEmpty())
        json.insert(QStringLiteral("linkPreview"), QString::fromLatin1(header.toBase64()));
    emit session.networkRewindPreviewReady(writeRewindPreview(json, picture));
    return true;
}

QByteArray NetplayMode::previewPicture(QByteArray& header)
{
    QByteArray bytes = pictureBytes(m_rewindPicture, "png");
    if (bytes.size() <= NetplayPayloads::kPreviewPictureLimit)
        return bytes;
    QImage smaller;
    if (header.isEmpty()) {
        smaller = scaledKeepingNativeSize(m_rewindPicture, kPreviewWidth, kPreviewHeight);
    } else {
        // Each console's picture is scaled alone and the pair is joined anew, which replaces
        // header with one made for the smaller picture.
        double upperAspect = kDefaultAspect;
        double lowerAspect = kDefaultAspect;
        const QImage upper = splitCombinedImage(m_rewindPicture, header, 1, upperAspect);
        const QImage lower = splitCombinedImage(m_rewindPicture, header, 2, lowerAspect);
        smaller = combineConsoleImages(scaledKeepingNativeSize(upper, kLinkedPreviewWidth, kLinkedPreviewHeight),
                                       upperAspect,
                                       scaledKeepingNativeSize(lower, kLinkedPreviewWidth, kLinkedPreviewHeight),
                                       lowerAspect, header);
    }
    bytes = pictureBytes(smaller, "jpeg", kPreviewJpegQuality);
    return bytes.size() <= NetplayPayloads::kPreviewPictureLimit ? bytes : QByteArray();
}

// ---- A guest's showing of them ----------------------------------------------------

void NetplayMode::applyRewindPreview(const QByteArray& bytes)
{
    if (m_loop.networkMode != 2 || !m_loop.coreHost.gameLoaded)
        return;
    RewindPreviewParts preview;
    if (!readRewindPreview(bytes, preview) || preview.epoch != m_epoch)
        return;
    // The rollback is stopped and the audio reset for the first preview only; takeHostState sets
    // the flag again from the next snapshot.
    if (!m_loop.remoteRewinding) {
        m_loop.remoteRewinding = true;
        stopRollback();
        m_loop.resetAudioOutput();
    }
    applyRunTimer(preview.json);
    applySnapshotInputDisplay(preview.json);
    m_loop.showRewinding(true);
    emit m_loop.session.rewindProgress(preview.remaining, preview.total);
    showPreviewPicture(preview);
}

void NetplayMode::showPreviewPicture(const RewindPreviewParts& preview)
{
    // Without picture bytes the last picture stays on screen, while the timer, input and progress
    // have already been updated.
    if (preview.picture.isEmpty())
        return;
    const QImage picture = readBoundedPicture(preview.picture);
    const double aspect = preview.json.value(QStringLiteral("aspect")).toDouble(kDefaultAspect);
    const QByteArray::FromBase64Result header = QByteArray::fromBase64Encoding(
        preview.json.value(QStringLiteral("linkPreview")).toString().toLatin1(),
        QByteArray::AbortOnBase64DecodingErrors);
    publishPicture(picture, aspect, header ? *header : QByteArray());
}
