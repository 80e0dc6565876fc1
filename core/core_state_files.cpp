// State files of the loaded game: slots and files the user chose.
#include "core/core_host.h"

#include "app/failure.h"
#include "app/text_lookup.h"
#include "core/state_file_format.h"
#include "media/slot_file_writer.h"

#include <QFile>
#include <QFileInfo>

namespace {

// 4294967296, one more than the largest 32-bit size; a payload that is to get a script block must
// be smaller than this.
constexpr qint64 kU32Limit = qint64(1) << 32;
const char kYm2612Key[] = "genesis_plus_gx_ym2612";
constexpr int kMegaDriveFamilyBit = 0x80;

// The result is false in every case, so a caller can report and fail in one return statement. A
// null error just drops the text.
bool failWith(QString* error, const char* text, const QString& argument)
{
    if (error)
        *error = translateText(QString::fromUtf8(text)).arg(argument);
    return false;
}

QByteArray engineOptionValue(int engine)
{
    switch (engine) {
    case 2:
        return QByteArrayLiteral("nuked (ym3438)");
    case 1:
        return QByteArrayLiteral("nuked (ym2612)");
    // Engine 0 and unlisted numbers both end up here.
    default:
        return QByteArrayLiteral("mame (ym2612)");
    }
}

} // namespace

bool CoreHost::saveStateSlot(int slot, QString* error)
{
    if (!gameLoaded || slot < 0 || slot >= kStateSlotCount)
        return failText(error, "Нет игры или неверный слот сохранения.");
    // The last argument is the only difference from saving to a chosen file: it reaches
    // saveSlotFileLocked as lockedSlot.
    return writeStateFile(stateSlotPath(slot), error, true);
}

bool CoreHost::saveStateFile(const QString& path, QString* error)
{
    return writeStateFile(path, error, false);
}

// Builds the payload from the inside out: the core state, then the achievement block around it,
// then the script block around both. loadStateFile takes the layers off in the reverse order, so a
// change to the nesting has to be made in both methods.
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
        // The sum counts the block header even when there is no progress, so a bare state must
        // also leave room for kBlockHeaderSize. Empty progress adds no block.
        if (progress.size() > StateFile::kAchievementLimit
            || payload.size() + progress.size() + StateFile::kBlockHeaderSize > kCoreStateLimit)
            return failText(error, "Прогресс достижений слишком велик для сохранения.");
        if (!progress.isEmpty())
            payload = StateFile::wrapHostBlock(payload, progress);
    }
    if (scriptTimelineProvider) {
        const QByteArray timeline = scriptTimelineProvider();
        if (!timeline.isEmpty()) {
            // The payload measured here already includes the achievement block, if one was added.
            if (timeline.size() > StateFile::kScriptLimit || payload.size() >= kU32Limit)
                return failText(error, "Неверный размер сохранения.");
            payload = StateFile::wrapScriptBlock(payload, timeline);
        }
    }

    // The digest is taken at the moment of saving; loading computes it afresh and hands it to
    // StateFile::open together with the content digest.
    return saveSlotFileLocked(path, StateFile::fileBytes(contentDigest, stateCompatibility(), payload), lockedSlot, error);
}

bool CoreHost::loadStateSlot(int slot, QString* error, StateLoadStatus* status)
{
    if (status)
        *status = StateLoadFailed;
    if (!gameLoaded || slot < 0 || slot >= kStateSlotCount)
        return failText(error, "Нет игры или неверный слот сохранения.");
    // A local status is used because the caller may pass null, while the missing-file case must
    // still be recognised below.
    StateLoadStatus fileStatus = StateLoadFailed;
    const QString path = gameFilePath(QStringLiteral("states"), QStringLiteral(".slot%1.vcs").arg(slot));
    const bool loaded = loadStateFile(path, error, &fileStatus);
    // Replaces the message naming the path, set by readStateFile, with one naming the slot.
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
        // QFileInfo::exists follows links, so a link to a missing target looks absent; the
        // isSymLink test makes it a read error instead of StateFileNotFound.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
            if (status)
                *status = StateFileNotFound;
            return failWith(error, "Файл сохранения не найден: %1", path);
        }
        return failWith(error, "Не удалось прочитать сохранение: %1", file.errorString());
    }
    const qint64 size = file.size();
    // Accepts sizes from a bare header up to the header plus kPayloadLimit, both included.
    if (size - StateFile::kHeaderSize < 0 || size - StateFile::kHeaderSize > StateFile::kPayloadLimit)
        return failText(error, "Неверный размер сохранения.");
    *bytes = file.read(size + 1);
    // One byte more than the size was requested, so a change in between shows up: with a size of
    // 1000, a file that grew yields 1001 bytes and one that shrank yields fewer.
    if (bytes->size() != size)
        return failText(error, "Неверный размер сохранения.");
    return true;
}

// Every check that can refuse the file comes before unserializeState, and the consumers are called
// only after it succeeds. A refused file therefore leaves the running game, the achievements and
// the scripts as they were.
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

    // Views own no data, so bytes has to stay alive and unchanged until the consumers have
    // received their copies.
    QByteArrayView inner;
    QByteArrayView timeline;
    if (!StateFile::open(bytes, contentDigest, stateCompatibility(), &inner, &timeline, error))
        return false;
    // The timeline is validated before the core state is replaced, because its consumer runs when
    // the load can no longer be refused.
    if (!timeline.isEmpty() && scriptTimelineValidator && !scriptTimelineValidator(timeline.toByteArray()))
        return failText(error, "Сохранение повреждено.");
    QByteArrayView state;
    QByteArrayView progress;
    if (!StateFile::splitHostBlock(inner, &state, &progress, error))
        return false;

    if (!unserializeState(state.data(), state.size(), true))
        return failText(error, "Ядро отклонило сохранение.");
    // The state is in force from here on: a failing engine option is only
    // reported, never turned into a failed load.
    QString engineError;
    if (!applyFmEngineOfState(&engineError) && notificationHandler)
        notificationHandler(engineError);
    // Also called with an empty array when the file holds no progress, so the consumer learns that
    // too.
    if (achievementProgressConsumer)
        achievementProgressConsumer(progress.toByteArray());
    if (scriptTimelineConsumer)
        scriptTimelineConsumer(timeline.toByteArray());
    if (status)
        *status = StateLoaded;
    // Drops samples buffered before the load, which do not belong to the restored moment.
    audioBuffer.resize(0);
    return true;
}

// A Mega Drive state carries its FM engine; the option follows the engine
// the restored state reports.
bool CoreHost::applyFmEngineOfState(QString* error)
{
    // True here and in the early returns below means there was nothing to change, not that the
    // option was set.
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
    // The family bit must be set and bit 0 clear: 0x80 goes on, 0x81 and 0x01 stop here.
    if ((hardware & kMegaDriveFamilyBit) == 0 || (hardware & 1) != 0)
        return true;
    // Engine 0 is compatible with any option value that does not begin with "nuked", so such a
    // value is kept instead of being rewritten to the one engineOptionValue gives. With "nuked
    // (ym3438)" set, engine 0 does switch the option.
    if (engine == 0 && !current->startsWith("nuked"))
        return true;
    const QByteArray target = engineOptionValue(engine);
    if (target == *current)
        return true;
    return setCoreOption(kYm2612Key, target, error);
}
