/*
 * Turns a tape into its file and checkpoint bytes and back, and saves and loads the file. Both
 * forms are little-endian: a fixed header, the data, and a SHA-256 of everything before it at the
 * end. They share one run encoding, whose record size depends on the version. Readers check sizes
 * and digest, decode into local values and change the tape only when nothing more can fail. A
 * checkpoint carries the UUID and start digest instead of the description and state, so it can be
 * applied only to the recording it came from.
 */
#include "recording/movie_file.h"
#include "recording/movie_tape.h"

#include "app/text_lookup.h"
#include "platform/file_commit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace {

QString text(const char* source)
{
    return translateText(QString::fromUtf8(source));
}

quint32 u32At(QByteArrayView bytes, qsizetype offset)
{
    return qFromLittleEndian<quint32>(bytes.data() + offset);
}

quint64 u64At(QByteArrayView bytes, qsizetype offset)
{
    return qFromLittleEndian<quint64>(bytes.data() + offset);
}

// Writes at the cursor and moves it on without a bounds check, so the buffer must already be large
// enough. The argument's type sets the width of the field, which is why callers cast sizes to
// quint32.
template <typename T> void put(char*& out, T value)
{
    qToLittleEndian(value, out);
    out += sizeof(T);
}

void putBytes(char*& out, QByteArrayView bytes)
{
    // An empty view may hold a null pointer, which memcpy must not be given even for 0 bytes.
    if (!bytes.isEmpty())
        std::memcpy(out, bytes.data(), size_t(bytes.size()));
    out += bytes.size();
}

// OpenSSL's SHA-256: large files and checkpoints are hashed whole.
QByteArray sha256(QByteArrayView bytes)
{
    QByteArray digest(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), size_t(bytes.size()),
           reinterpret_cast<unsigned char*>(digest.data()));
    return digest;
}

} // namespace

// The start digest over the description and start state, without joining them.
QByteArray MovieTape::startDigestOf(QByteArrayView first, QByteArrayView second)
{
    QByteArray digest(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned int length = 0;
    const bool done = context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1
        && EVP_DigestUpdate(context, first.data(), size_t(first.size())) == 1
        && EVP_DigestUpdate(context, second.data(), size_t(second.size())) == 1
        && EVP_DigestFinal_ex(context, reinterpret_cast<unsigned char*>(digest.data()), &length) == 1;
    // Accepts null, so a failed allocation needs no branch of its own. Any failed step gives an
    // empty digest.
    EVP_MD_CTX_free(context);
    return done ? digest : QByteArray();
}

namespace {

// Must be the last step of building a file or checkpoint, since the digest covers all bytes
// present at this point.
void appendDigest(QByteArray& bytes)
{
    bytes.append(sha256(bytes));
}

// Version 1 records hold three pads, later ones eight.
int padCount(quint32 version)
{
    return version == 1 ? 3 : 8;
}

// Picks the smallest version that keeps the input: 3 adds the extension bytes. Version 1 is still
// read, but fileBytes and checkpoint do not write it.
quint32 versionFor(bool extendedInput)
{
    return extendedInput ? 3 : 2;
}

// Runs overlapping frames [0, frames).
qsizetype runsCovering(const std::deque<MovieInputRun>& runs, quint64 frames)
{
    if (frames == 0)
        return 0;
    const auto holding = std::upper_bound(runs.begin(), runs.end(), frames - 1,
                                          [](quint64 value, const MovieInputRun& run) { return value < run.end; });
    return qsizetype(holding - runs.begin()) + 1;
}

} // namespace

// Bytes of one record: a 4-byte length, 2 for each pad, 24 of device words and 1 of events. That
// is 4 + 6 + 24 + 1 = 35 for version 1, 4 + 16 + 24 + 1 = 45 for version 2, and 32 extension bytes
// more, 77, for version 3. An unknown version gives 0, which readers take as unsupported.
qsizetype MovieFile::runSize(quint32 version)
{
    switch (version) {
    case 1: return 35;
    case 2: return 45;
    case 3: return 77;
    default: return 0;
    }
}

bool hasValidDigestTrailer(QByteArrayView bytes)
{
    if (bytes.size() < MovieFile::digestSize)
        return false;
    const QByteArrayView body = bytes.first(bytes.size() - MovieFile::digestSize);
    return sha256(body) == bytes.last(MovieFile::digestSize);
}

// Tells whether the sizes in the header fit the limits and each other, and whether the digest
// matches. load reads the header again and slices by these sizes, so it must not go on without
// this check.
bool MovieFile::checkHeader(QByteArrayView file)
{
    // Comes before the fixed offsets are read, which need a file of at least this size.
    if (file.size() < smallestFile || file.size() > largestFile)
        return false;
    if (std::memcmp(file.data(), magic, 8) != 0)
        return false;
    const quint32 version = u32At(file, 8);
    const qsizetype size = runSize(version);
    if (size == 0)
        return false;
    const quint64 descriptionBytes = u32At(file, 12);
    const quint64 stateBytes = u32At(file, 16);
    const quint64 runCount = u32At(file, 20);
    const quint64 frames = u64At(file, 24);
    const quint64 continuationBytes = u32At(file, 48);
    const quint64 continuationFrame = u64At(file, 52);
    if (stateBytes == 0 || stateBytes > quint64(MovieTape::stateLimit))
        return false;
    if (descriptionBytes > quint64(MovieTape::descriptionLimit) || continuationBytes > quint64(MovieTape::stateLimit))
        return false;
    // A continuation frame means nothing without its state; fileBytes writes 0 in that case.
    if (continuationBytes == 0 && continuationFrame != 0)
        return false;
    if (frames > MovieTape::frameLimit || frames < continuationFrame)
        return false;
    // A 32-bit count times at most 77 cannot overflow 64 bits.
    const quint64 runBytes = runCount * quint64(size);
    if (runBytes > quint64(runBytesLimit) || (runCount == 0) != (frames == 0))
        return false;
    // An exact match means that the sections fill the space between header and digest, with no gap
    // and no rest.
    if (quint64(file.size()) != quint64(smallestFile) + descriptionBytes + stateBytes + continuationBytes + runBytes)
        return false;
    // Left to the end because it hashes the whole file; the cheap checks have sorted out the rest
    // by then.
    return hasValidDigestTrailer(file);
}

// Appends the records of the first frames to out, clipping the last run. Lengths are stored, not
// ends: with ends 10 and 25, 15 frames give lengths 10 and 5. The version must be one that runSize
// knows, as the room for the records comes from it. Version 2 leaves out the extension bytes, so
// callers choose the version from extendedInput.
void MovieTape::encodeRuns(QByteArray& out, quint64 frames, quint32 version) const
{
    const qsizetype size = MovieFile::runSize(version);
    const qsizetype count = runsCovering(runs, std::min(frames, frameCount));
    const qsizetype start = out.size();
    out.resize(start + count * size);
    // Taken after the resize, which may move the buffer.
    char* cursor = out.data() + start;
    quint64 previousEnd = 0;
    auto next = runs.begin();
    for (qsizetype i = 0; i < count; ++i, ++next) {
        const MovieInputRun& run = *next;
        const quint64 end = std::min(run.end, frames);
        put(cursor, quint32(end - previousEnd));
        for (int pad = 0; pad < padCount(version); ++pad)
            put(cursor, run.input.buttons[size_t(pad)]);
        for (quint64 word : run.input.devices)
            put(cursor, word);
        put(cursor, run.input.events);
        if (version == 3)
            putBytes(cursor, QByteArrayView(reinterpret_cast<const char*>(run.input.extension.data()), 32));
        previousEnd = end;
    }
}

// Rebuilds the runs with running totals as their ends: lengths 10 and 5 become ends 10 and 15.
// Only a lower bound is set on the size of encoded, so callers check the exact size. The output is
// assigned on success only.
bool MovieTape::decodeRuns(QByteArrayView encoded, quint32 runCount, quint64 frames, quint32 version,
                           std::deque<MovieInputRun>& out, QString& error)
{
    error.clear();
    if (runCount > storedRunLimit || frames > frameLimit || (runCount == 0) != (frames == 0)) {
        error = text("Превышен предел длины записи.");
        return false;
    }
    const qsizetype size = MovieFile::runSize(version);
    if (size == 0 || encoded.size() < qsizetype(runCount) * size) {
        error = text("Повреждённые данные ввода в записи.");
        return false;
    }
    std::deque<MovieInputRun> decoded;
    quint64 total = 0;
    const char* cursor = encoded.data();
    for (quint32 i = 0; i < runCount; ++i, cursor += size) {
        const quint32 length = qFromLittleEndian<quint32>(cursor);
        MovieInputRun run;
        const char* field = cursor + 4;
        // For version 1 the other pads keep what a fresh MovieInputRun holds.
        for (int pad = 0; pad < padCount(version); ++pad, field += 2)
            run.input.buttons[size_t(pad)] = qFromLittleEndian<quint16>(field);
        for (quint64& word : run.input.devices) {
            word = qFromLittleEndian<quint64>(field);
            field += 8;
        }
        run.input.events = quint8(*field++);
        if (version == 3)
            std::memcpy(run.input.extension.data(), field, 32);
        // Equal neighbours are refused because a tape merges them, and hasPrefix compares runs one
        // to one.
        const bool repeats = !decoded.empty() && decoded.back().input == run.input;
        // The total is at most frameLimit here and the length has 32 bits, so the 64-bit sum
        // cannot wrap.
        if (length == 0 || total + length > frameLimit || !run.input.isValid() || repeats) {
            error = text("Повреждённые данные ввода в записи.");
            return false;
        }
        total += length;
        run.end = total;
        decoded.push_back(run);
    }
    if (total != frames) {
        error = text("Число кадров записи не совпадает с данными ввода.");
        return false;
    }
    out = std::move(decoded);
    return true;
}

// Needs a tape that holds a recording: the UUID is written as it is, and the fields after it sit
// at their offsets only when it has 16 bytes. The sections follow in the order in which load
// slices them.
QByteArray MovieTape::fileBytes() const
{
    const quint32 version = versionFor(extendedInput);
    const qsizetype runBytes = qsizetype(runs.size()) * MovieFile::runSize(version);
    QByteArray file;
    file.reserve(MovieFile::smallestFile + descriptionJson.size() + startState.size() + continuationState.size()
                 + runBytes);
    file.resize(MovieFile::headerSize);
    char* cursor = file.data();
    putBytes(cursor, QByteArrayView(MovieFile::magic, 8));
    put(cursor, version);
    put(cursor, quint32(descriptionJson.size()));
    put(cursor, quint32(startState.size()));
    put(cursor, quint32(runs.size()));
    put(cursor, frameCount);
    putBytes(cursor, uuid);
    put(cursor, quint32(continuationState.size()));
    // checkHeader refuses a frame without a continuation state, so 0 is written then.
    put(cursor, continuationState.isEmpty() ? quint64(0) : continuationFrame);
    file.append(descriptionJson);
    file.append(startState);
    file.append(continuationState);
    encodeRuns(file, frameCount, version);
    appendDigest(file);
    return file;
}

namespace {

bool saveAsNewFile(const QString& path, const QByteArray& bytes, QString& error)
{
    const QString target = QFileInfo(path).absoluteFilePath();
    const auto failed = [&](const QString& reason) {
        error = text("Не удалось сохранить запись %1: %2").arg(path, reason);
        return false;
    };
    // Created in the target's own directory, so that the commit stays within one file system. The
    // file removes itself on each failed return below.
    QTemporaryFile temporary(QFileInfo(target).absolutePath() + QStringLiteral("/.vimo-movie-XXXXXX"));
    if (!temporary.open())
        return failed(temporary.errorString());
    // The flush hands over buffered bytes before the file gets its final name.
    if (temporary.write(bytes) != bytes.size() || !temporary.flush())
        return failed(temporary.errorString());
    // Temporary files start out readable by the owner only; this gives the usual rights of a saved
    // document.
    temporary.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    std::string reason;
    switch (vc::platform::commitWithoutReplacing(QFile::encodeName(temporary.fileName()).toStdString(),
                                                 QFile::encodeName(target).toStdString(), &reason)) {
    case vc::platform::CommitResult::Committed:
        // The content now belongs to the target, so the destructor must not remove it.
        temporary.setAutoRemove(false);
        return true;
    case vc::platform::CommitResult::DestinationExists:
        return failed(QString::fromLocal8Bit(std::strerror(EEXIST)));
    case vc::platform::CommitResult::Failed:
        break;
    }
    return failed(QString::fromStdString(reason));
}

// Compares the file already at path with the new bytes; true and
// unchanged = true when nothing needs to be written.
bool checkPreviousFile(const QString& path, const QByteArray& bytes, QByteArrayView uuid, bool replaceOther,
                       bool& unchanged, QString& error)
{
    unchanged = false;
    QFile previous(path);
    if (!previous.open(QIODevice::ReadOnly) || previous.size() > MovieFile::largestFile) {
        error = text("Не удалось проверить прежний файл записи: %1").arg(path);
        return false;
    }
    const qint64 size = previous.size();
    const QByteArray old = previous.read(size);
    // A damaged file is kept even when replacing another recording is allowed.
    if (old.size() != size || !MovieFile::checkHeader(old)) {
        error = text("Прежний файл записи повреждён; он оставлен без изменений: %1").arg(path);
        return false;
    }
    // Bytes 32 to 47 hold the UUID. After branchAt it differs, so saving over the file of the
    // former branch needs replaceOther.
    if (!replaceOther && QByteArrayView(old).sliced(32, 16) != uuid) {
        error = text("Файл содержит другую запись; выберите новое имя: %1").arg(path);
        return false;
    }
    unchanged = old == bytes;
    return true;
}

// QSaveFile writes beside the target and swaps the new file in on commit; until then the old one
// remains, also after a failed write.
bool replaceFile(const QString& path, const QByteArray& bytes, QString& error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = text("Не удалось сохранить запись %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

bool MovieTape::save(const QString& path, QString& error, bool createNew, bool replaceOtherRecording) const
{
    error.clear();
    if (isEmpty() || !path.endsWith(QStringLiteral(".vcm"), Qt::CaseInsensitive)) {
        error = text("Для записи нужен путь файла .vcm.");
        return false;
    }
    const QByteArray bytes = fileBytes();
    // A new file never replaces an existing one, so there is no old recording to compare and
    // replaceOtherRecording has no effect.
    if (createNew)
        return saveAsNewFile(path, bytes, error);
    if (QFileInfo::exists(path)) {
        bool unchanged = false;
        if (!checkPreviousFile(path, bytes, uuid, replaceOtherRecording, unchanged, error))
            return false;
        if (unchanged)
            return true;
    }
    return replaceFile(path, bytes, error);
}

bool MovieTape::load(const QString& path, QString& error)
{
    error.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < MovieFile::smallestFile
        || file.size() > MovieFile::largestFile) {
        error = text("Не удалось прочитать файл записи или превышен предел размера: %1").arg(path);
        return false;
    }
    const qint64 size = file.size();
    const QByteArray bytes = file.read(size);
    // A short read, for instance of a file that shrank meanwhile, is refused along with a bad
    // header.
    if (bytes.size() != size || !MovieFile::checkHeader(bytes)) {
        error = text("Повреждённый или неподдерживаемый файл записи: %1").arg(path);
        return false;
    }
    const quint32 version = u32At(bytes, 8);
    const qsizetype descriptionBytes = u32At(bytes, 12);
    const qsizetype stateBytes = u32At(bytes, 16);
    const quint32 runCount = u32At(bytes, 20);
    const quint64 frames = u64At(bytes, 24);
    const qsizetype continuationBytes = u32At(bytes, 48);
    const quint64 frameOfContinuation = u64At(bytes, 52);
    // checkHeader limits the bytes of the runs; this limits their number.
    if (runCount > storedRunLimit) {
        error = text("Превышен предел объёма ввода записи.");
        return false;
    }
    const QByteArrayView all(bytes);
    qsizetype offset = MovieFile::headerSize;
    const QByteArray json = all.sliced(offset, descriptionBytes).toByteArray();
    offset += descriptionBytes;
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject()) {
        error = text("Повреждено описание записи.");
        return false;
    }
    const QByteArray state = all.sliced(offset, stateBytes).toByteArray();
    offset += stateBytes;
    const QByteArray continuation = all.sliced(offset, continuationBytes).toByteArray();
    offset += continuationBytes;
    std::deque<MovieInputRun> decoded;
    if (!decodeRuns(all.sliced(offset, bytes.size() - offset - MovieFile::digestSize), runCount, frames, version,
                    decoded, error))
        return false;

    // Everything that can be refused has been checked, so a failed load leaves the former
    // recording in place.
    clear();
    description = document.object();
    // Keeps the bytes as read instead of writing the JSON anew: the start digest covers them
    // exactly, and other spacing or key order would make existing checkpoints look foreign.
    descriptionJson = json;
    startState = state;
    continuationState = continuation;
    continuationFrame = frameOfContinuation;
    startDigest = startDigestOf(descriptionJson, startState);
    uuid = all.sliced(32, 16).toByteArray();
    runs = std::move(decoded);
    frameCount = frames;
    // A version 1 file leaves this off, so the next save writes it as version 2.
    extendedInput = version == 3;
    return true;
}

// Frame 0 is allowed and gives a checkpoint without runs. A negative budget means no budget;
// otherwise it is compared with the full size, header and digest included, before anything is
// allocated.
QByteArray MovieTape::checkpoint(quint64 frame, QString& error, qint64 byteBudget) const
{
    error.clear();
    if (isEmpty() || frame > frameCount) {
        error = text("Недопустимая позиция записи.");
        return {};
    }
    const quint32 version = versionFor(extendedInput);
    const qint64 runBytes = qint64(runsCovering(runs, frame)) * MovieFile::runSize(version);
    if (runBytes > MovieFile::runBytesLimit || (byteBudget >= 0 && MovieFile::smallestCheckpoint + runBytes > byteBudget)) {
        error = text("Превышен предел контрольной точки записи.");
        return {};
    }
    QByteArray bytes;
    bytes.reserve(MovieFile::smallestCheckpoint + runBytes);
    bytes.resize(MovieFile::checkpointHeaderSize);
    char* cursor = bytes.data();
    putBytes(cursor, QByteArrayView(MovieFile::checkpointMagic, 8));
    put(cursor, version);
    put(cursor, frame);
    putBytes(cursor, uuid);
    putBytes(cursor, startDigest);
    // Dividing gives back the number of runs counted above.
    put(cursor, quint32(runBytes / MovieFile::runSize(version)));
    encodeRuns(bytes, frame, version);
    appendDigest(bytes);
    return bytes;
}

// With verifyOnly the tape stays as it is and must begin with the checkpoint's runs. Otherwise its
// runs are replaced, and frames past the checkpoint are gone. The frame is set on success only.
bool MovieTape::applyCheckpoint(const QByteArray& bytes, quint64& frame, bool verifyOnly, QString& error,
                                const CheckpointCallback& callback)
{
    error.clear();
    const QByteArrayView all(bytes);
    // Too short a buffer counts as version 0, whose run size is 0, so it is refused without
    // reading past its end.
    const quint32 version = all.size() >= MovieFile::smallestCheckpoint ? u32At(all, 8) : 0;
    if (isEmpty() || all.size() < MovieFile::smallestCheckpoint || all.size() > MovieFile::largestCheckpoint
        || std::memcmp(all.data(), MovieFile::checkpointMagic, 8) != 0 || MovieFile::runSize(version) == 0
        || !hasValidDigestTrailer(all)) {
        error = text("Повреждена контрольная точка записи.");
        return false;
    }
    // The UUID and start digest must both match, which is why applying leaves the description,
    // start state and UUID alone.
    if (all.sliced(20, 16) != QByteArrayView(uuid) || all.sliced(36, 32) != QByteArrayView(startDigest)) {
        error = text("Контрольная точка относится к другой записи или игре.");
        return false;
    }
    const quint64 checkpointFrame = u64At(all, 12);
    const quint32 runCount = u32At(all, 68);
    const qsizetype size = MovieFile::runSize(version);
    if (runCount > storedRunLimit || checkpointFrame > frameLimit
        || quint64(all.size()) != quint64(MovieFile::smallestCheckpoint) + quint64(runCount) * quint64(size)) {
        error = text("Превышен предел контрольной точки записи.");
        return false;
    }
    std::deque<MovieInputRun> decoded;
    if (!decodeRuns(all.sliced(MovieFile::checkpointHeaderSize, qsizetype(runCount) * size), runCount, checkpointFrame,
                    version, decoded, error))
        return false;
    if (verifyOnly) {
        // Decoding alone proves only that the checkpoint is well formed; this compares it with the
        // current input.
        if (!hasPrefix(decoded, checkpointFrame)) {
            error = text("Контрольная точка не совпадает с текущей веткой воспроизведения.");
            return false;
        }
        if (callback && !callback())
            return false;
    } else {
        // Called after the last check and before the first change, so a callback that returns
        // false stops the call with the tape intact. No error text is set here in that case.
        if (callback && !callback())
            return false;
        runs = std::move(decoded);
        frameCount = checkpointFrame;
        extendedInput = version == 3;
        // The continuation belonged to the replaced input.
        clearContinuation();
    }
    frame = checkpointFrame;
    return true;
}
