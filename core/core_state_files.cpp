// State files ("VCSTATE1"): a 108-byte header that binds the file to the
// game and to the core's state layout, a SHA-256 over the payload, and the
// payload: the core state, optionally inside a host block with achievement
// progress ("VCHOST01"), optionally inside a script wrapper with the
// scripts' timeline ("VCSCPT01").
#include "core/core_host.h"

#include "app/failure.h"
#include "app/text_lookup.h"
#include "core/state_blob_format.h"
#include "media/slot_file_writer.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr qint64 kFileHeaderSize = 108;
constexpr qint64 kBlockHeaderSize = 16;
constexpr qint64 kAchievementLimit = 2097152; // 2 MiB
constexpr qint64 kScriptLimit = 262144; // 256 KiB
constexpr qint64 kPayloadLimit = kBlockHeaderSize + kCoreStateLimit + kScriptLimit;
constexpr qint64 kU32Limit = qint64(1) << 32;
const char kFileMagic[] = "VCSTATE1";
const char kHostMagic[] = "VCHOST01";
const char kScriptMagic[] = "VCSCPT01";
const char kYm2612Key[] = "genesis_plus_gx_ym2612";
constexpr int kMegaDriveFamilyBit = 0x80;

bool failWith(QString* error, const char* text, const QString& argument)
{
    if (error)
        *error = translateText(QString::fromUtf8(text)).arg(argument);
    return false;
}

// magic, u32 inner length, u32 tail length, inner, tail.
QByteArray wrapBlock(const char* magic, const QByteArray& inner, const QByteArray& tail)
{
    QByteArray block;
    block.reserve(kBlockHeaderSize + inner.size() + tail.size());
    block.append(magic, kBlobMagicSize);
    appendBigEndian32(block, quint32(inner.size()));
    appendBigEndian32(block, quint32(tail.size()));
    block.append(inner);
    block.append(tail);
    return block;
}

// A block's two parts, or false when its lengths do not add up.
bool splitBlock(QByteArrayView block, qint64 innerLimit, qint64 tailLimit, QByteArrayView* inner,
                QByteArrayView* tail)
{
    const qint64 innerLength = bigEndian32(block.data() + 8);
    const qint64 tailLength = bigEndian32(block.data() + 12);
    if (innerLength > innerLimit || tailLength > tailLimit || block.size() != kBlockHeaderSize + innerLength + tailLength)
        return false;
    *inner = block.sliced(kBlockHeaderSize, innerLength);
    *tail = block.sliced(kBlockHeaderSize + innerLength, tailLength);
    return true;
}

QByteArray engineOptionValue(int engine)
{
    switch (engine) {
    case 2:
        return QByteArrayLiteral("nuked (ym3438)");
    case 1:
        return QByteArrayLiteral("nuked (ym2612)");
    default:
        return QByteArrayLiteral("mame (ym2612)");
    }
}

} // namespace

bool CoreHost::saveStateSlot(int slot, QString* error)
{
    if (!gameLoaded || slot < 0 || slot >= kStateSlotCount)
        return failText(error, "Нет игры или неверный слот сохранения.");
    return writeStateFile(stateSlotPath(slot), error, true);
}

bool CoreHost::saveStateFile(const QString& path, QString* error)
{
    return writeStateFile(path, error, false);
}

bool CoreHost::writeStateFile(const QString& path, QString* error, bool lockedSlot)
{
    // A game without a content digest has nothing to bind the file to.
    if (!gameLoaded || contentDigest.size() != 32 || path.isEmpty())
        return failText(error, "Нет игры или не выбран файл сохранения.");
    if (!discs.isEmpty() && diskControl.get_eject_state && diskControl.get_eject_state())
        return failText(error, "Закройте привод перед сохранением состояния.");
    QByteArray payload = serializeState(true, 0, 0);
    if (payload.isEmpty())
        return failText(error, "Ядро не смогло сохранить состояние.");

    if (achievementProgressProvider) {
        const QByteArray progress = achievementProgressProvider();
        if (progress.size() > kAchievementLimit || payload.size() + progress.size() + kBlockHeaderSize > kCoreStateLimit)
            return failText(error, "Прогресс достижений слишком велик для сохранения.");
        if (!progress.isEmpty())
            payload = wrapBlock(kHostMagic, payload, progress);
    }
    if (scriptTimelineProvider) {
        const QByteArray timeline = scriptTimelineProvider();
        if (!timeline.isEmpty()) {
            if (timeline.size() > kScriptLimit || payload.size() >= kU32Limit)
                return failText(error, "Неверный размер сохранения.");
            payload = wrapBlock(kScriptMagic, payload, timeline);
        }
    }

    QByteArray file;
    file.reserve(kFileHeaderSize + payload.size());
    file.append(kFileMagic, kBlobMagicSize);
    file.append(contentDigest);
    file.append(stateCompatibility());
    file.append(blobSha256(payload));
    appendBigEndian32(file, quint32(payload.size()));
    file.append(payload);
    return saveSlotFileLocked(path, file, lockedSlot, error);
}

bool CoreHost::loadStateSlot(int slot, QString* error, StateLoadStatus* status)
{
    if (status)
        *status = StateLoadFailed;
    if (!gameLoaded || slot < 0 || slot >= kStateSlotCount)
        return failText(error, "Нет игры или неверный слот сохранения.");
    StateLoadStatus fileStatus = StateLoadFailed;
    const QString path = gameFilePath(QStringLiteral("states"), QStringLiteral(".slot%1.vcs").arg(slot));
    const bool loaded = loadStateFile(path, error, &fileStatus);
    if (fileStatus == StateFileNotFound)
        failWith(error, "Сохранение в слоте %1 не найдено", QString::number(slot));
    if (status)
        *status = fileStatus;
    return loaded;
}

// The whole file, of a size a state file can have.
bool CoreHost::readStateFile(const QString& path, QByteArray* bytes, QString* error, StateLoadStatus* status)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
            if (status)
                *status = StateFileNotFound;
            return failWith(error, "Файл сохранения не найден: %1", path);
        }
        return failWith(error, "Не удалось прочитать сохранение: %1", file.errorString());
    }
    const qint64 size = file.size();
    if (size - kFileHeaderSize < 0 || size - kFileHeaderSize > kPayloadLimit)
        return failText(error, "Неверный размер сохранения.");
    *bytes = file.read(size + 1);
    if (bytes->size() != size)
        return failText(error, "Неверный размер сохранения.");
    return true;
}

bool CoreHost::loadStateFile(const QString& path, QString* error, StateLoadStatus* status)
{
    if (status)
        *status = StateLoadFailed;
    if (!gameLoaded || path.isEmpty())
        return failText(error, "Нет игры или не выбран файл сохранения.");
    if (!discs.isEmpty() && diskControl.get_eject_state && diskControl.get_eject_state())
        return failText(error, "Закройте привод перед загрузкой состояния.");
    QByteArray bytes;
    if (!readStateFile(path, &bytes, error, status))
        return false;

    const char* at = bytes.constData();
    if (!hasMagic(at, kFileMagic) || QByteArrayView(at + 8, 32) != contentDigest
        || QByteArrayView(at + 40, 32) != stateCompatibility())
        return failText(error, "Сохранение относится к другой игре или сборке ядра.");
    const QByteArrayView payload = QByteArrayView(bytes).sliced(kFileHeaderSize);
    if (bigEndian32(at + 104) != quint64(payload.size()) || payload.isEmpty()
        || QByteArrayView(at + 72, 32) != blobSha256(payload))
        return failText(error, "Сохранение повреждено.");

    QByteArrayView inner = payload;
    QByteArrayView timeline;
    if (payload.startsWith(kScriptMagic)) {
        if (payload.size() <= 15 || !splitBlock(payload, kPayloadLimit, kScriptLimit, &inner, &timeline)
            || inner.isEmpty() || timeline.isEmpty())
            return failText(error, "Сохранение повреждено.");
    }
    if (inner.size() > kCoreStateLimit
        || (!timeline.isEmpty() && scriptTimelineValidator && !scriptTimelineValidator(timeline.toByteArray())))
        return failText(error, "Сохранение повреждено.");
    QByteArrayView state = inner;
    QByteArrayView progress;
    if (inner.startsWith(kHostMagic)) {
        if (inner.size() < kBlockHeaderSize || !splitBlock(inner, kCoreStateLimit, kAchievementLimit, &state, &progress)
            || state.isEmpty())
            return failText(error, "Повреждён прогресс достижений в сохранении.");
    }

    if (!unserializeState(state.data(), state.size(), true))
        return failText(error, "Ядро отклонило сохранение.");
    // The state is in force from here on: a failing engine option is only
    // reported, never turned into a failed load.
    QString engineError;
    if (!applyFmEngineOfState(&engineError) && notificationHandler)
        notificationHandler(engineError);
    if (achievementProgressConsumer)
        achievementProgressConsumer(progress.toByteArray());
    if (scriptTimelineConsumer)
        scriptTimelineConsumer(timeline.toByteArray());
    if (status)
        *status = StateLoaded;
    audioBuffer.resize(0);
    return true;
}

// A Mega Drive state carries its FM engine; the option follows the engine
// the restored state reports.
bool CoreHost::applyFmEngineOfState(QString* error)
{
    if (!coreApi.ym2612Backend || !coreApi.systemHw)
        return true;
    const auto current = coreOptions.constFind(kYm2612Key);
    if (current == coreOptions.constEnd())
        return true;
    int hardware = 0;
    int engine = 0;
    {
        CurrentCoreHostScope scope(this);
        hardware = coreApi.systemHw();
        engine = coreApi.ym2612Backend();
    }
    if ((hardware & kMegaDriveFamilyBit) == 0 || (hardware & 1) != 0)
        return true;
    if (engine == 0 && !current->startsWith("nuked"))
        return true;
    const QByteArray target = engineOptionValue(engine);
    if (target == *current)
        return true;
    return setCoreOption(kYm2612Key, target, error);
}
