// State files of the loaded game: slots and files the user chose.
#include "core/state_files.h"

#include "app/failure.h"
#include "app/text_lookup.h"
#include "core/core_host.h"
#include "core/state_file_format.h"
#include "media/slot_file_writer.h"

#include <QFile>
#include <QFileInfo>

namespace {

// First value that no longer fits the 32-bit length field of a block.
constexpr qint64 kU32Limit = qint64(1) << 32;
const char kYm2612Key[] = "genesis_plus_gx_ym2612";
constexpr int kMegaDriveFamilyBit = 0x80;

bool failWith(QString* error, const char* text, const QString& argument)
{
    if (error)
        *error = translateText(QString::fromUtf8(text)).arg(argument);
    return false;
}

// An engine number other than 1 or 2 falls back to the mame value.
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

// Only the slot number is checked here; write does the remaining checks for slots and chosen files
// alike.
bool StateFiles::saveSlot(int slot, QString* error)
{
    if (!m_host.gameLoaded || slot < 0 || slot >= CoreHost::kStateSlotCount)
        return failText(error, "Нет игры или неверный слот сохранения.");
    return write(m_host.stateSlotPath(slot), error, true);
}

bool StateFiles::saveFile(const QString& path, QString* error)
{
    return write(path, error, false);
}

// Wraps the state in the host block first and the script block second, the reverse of the order in
// which loadFile removes them. Nothing reaches the disk until the whole file is built in memory.
bool StateFiles::write(const QString& path, QString* error, bool lockedSlot)
{
    // A game without a content digest has nothing to bind the file to.
    if (!m_host.gameLoaded || m_host.contentDigest.size() != 32 || path.isEmpty())
        return failText(error, "Нет игры или не выбран файл сохранения.");
    // Applies only to disc games whose core offers the eject query; an open drive blocks saving
    // here and loading in loadFile.
    if (!m_host.discs.isEmpty() && m_host.diskControl.get_eject_state && m_host.diskControl.get_eject_state())
        return failText(error, "Закройте привод перед сохранением состояния.");
    QByteArray payload = m_host.serializeState(true, 0, 0);
    if (payload.isEmpty())
        return failText(error, "Ядро не смогло сохранить состояние.");

    if (achievementProgressProvider) {
        const QByteArray progress = achievementProgressProvider();
        // The state, the 16-byte header and the progress together must stay within 64 MiB, because
        // open refuses a larger inner part. A state of 67108748 bytes leaves room for exactly 100
        // bytes of progress.
        if (progress.size() > StateFile::kAchievementLimit
            || payload.size() + progress.size() + StateFile::kBlockHeaderSize > kCoreStateLimit)
            return failText(error, "Прогресс достижений слишком велик для сохранения.");
        if (!progress.isEmpty())
            payload = StateFile::wrapHostBlock(payload, progress);
    }
    if (scriptTimelineProvider) {
        const QByteArray timeline = scriptTimelineProvider();
        // No wrapper is written for an empty timeline, since open would reject one with an empty
        // tail.
        if (!timeline.isEmpty()) {
            if (timeline.size() > StateFile::kScriptLimit || payload.size() >= kU32Limit)
                return failText(error, "Неверный размер сохранения.");
            payload = StateFile::wrapScriptBlock(payload, timeline);
        }
    }

    const QByteArray file = StateFile::fileBytes(m_host.contentDigest, m_host.stateCompatibility(), payload);
    return saveSlotFileLocked(path, file, lockedSlot, error);
}

// Loads through loadFile and replaces its message about a missing path with one that names the
// slot.
bool StateFiles::loadSlot(int slot, QString* error, StateLoadStatus* status)
{
    if (status)
        *status = StateLoadFailed;
    if (!m_host.gameLoaded || slot < 0 || slot >= CoreHost::kStateSlotCount)
        return failText(error, "Нет игры или неверный слот сохранения.");
    // A local status lets the missing-file case be recognised even when the caller passes no
    // status pointer.
    StateLoadStatus fileStatus = StateLoadFailed;
    const QString path = m_host.gameFilePath(QStringLiteral("states"), QStringLiteral(".slot%1.vcs").arg(slot));
    const bool loaded = loadFile(path, error, &fileStatus);
    if (fileStatus == StateFileNotFound)
        failWith(error, "Сохранение в слоте %1 не найдено", QString::number(slot));
    if (status)
        *status = fileStatus;
    return loaded;
}

// The whole file, of a size a state file can have.
bool StateFiles::read(const QString& path, QByteArray* bytes, QString* error, StateLoadStatus* status)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A link whose target is gone does not exist for QFileInfo, yet something is there, so it
        // is reported as unreadable and not as missing.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
            if (status)
                *status = StateFileNotFound;
            return failWith(error, "Файл сохранения не найден: %1", path);
        }
        return failWith(error, "Не удалось прочитать сохранение: %1", file.errorString());
    }
    const qint64 size = file.size();
    // Checked before reading, so an oversized file is never taken into memory.
    if (size - StateFile::kHeaderSize < 0 || size - StateFile::kHeaderSize > StateFile::kPayloadLimit)
        return failText(error, "Неверный размер сохранения.");
    *bytes = file.read(size + 1);
    // The read asks for one byte more than the size, so a file that grew or shrank in the meantime
    // is noticed.
    if (bytes->size() != size)
        return failText(error, "Неверный размер сохранения.");
    return true;
}

// Every check of the file comes before unserializeState, so a bad file can't disturb the running
// game. Status stays at failed until the end, except that read may set it to not found.
bool StateFiles::loadFile(const QString& path, QString* error, StateLoadStatus* status)
{
    if (status)
        *status = StateLoadFailed;
    if (!m_host.gameLoaded || path.isEmpty())
        return failText(error, "Нет игры или не выбран файл сохранения.");
    if (!m_host.discs.isEmpty() && m_host.diskControl.get_eject_state && m_host.diskControl.get_eject_state())
        return failText(error, "Закройте привод перед загрузкой состояния.");
    // Owns the memory that inner, timeline, state and progress point into, so it must stay
    // unchanged until the consumers have their copies.
    QByteArray bytes;
    if (!read(path, &bytes, error, status))
        return false;

    QByteArrayView inner;
    QByteArrayView timeline;
    if (!StateFile::open(bytes, m_host.contentDigest, m_host.stateCompatibility(), &inner, &timeline, error))
        return false;
    // Asked before the restore, because a timeline refused later would leave the machine already
    // changed. Without a validator the timeline is accepted as it is.
    if (!timeline.isEmpty() && scriptTimelineValidator && !scriptTimelineValidator(timeline.toByteArray()))
        return failText(error, "Сохранение повреждено.");
    QByteArrayView state;
    QByteArrayView progress;
    if (!StateFile::splitHostBlock(inner, &state, &progress, error))
        return false;

    if (!m_host.unserializeState(state.data(), state.size(), true))
        return failText(error, "Ядро отклонило сохранение.");
    // The state is in force from here on: a failing engine option is only
    // reported, never turned into a failed load.
    QString engineError;
    if (!applyFmEngine(&engineError) && m_host.notificationHandler)
        m_host.notificationHandler(engineError);
    // Called even when the file holds no progress, then with an empty array; the timeline consumer
    // below works the same way.
    if (achievementProgressConsumer)
        achievementProgressConsumer(progress.toByteArray());
    if (scriptTimelineConsumer)
        scriptTimelineConsumer(timeline.toByteArray());
    if (status)
        *status = StateLoaded;
    // Samples buffered before the restore belong to the old moment of play, so they are dropped.
    m_host.audioBuffer.resize(0);
    return true;
}

// A Mega Drive state carries its FM engine; the option follows the engine
// the restored state reports.
bool StateFiles::applyFmEngine(QString* error)
{
    // Both core functions are optional. Without them, or without the option, there is nothing to
    // adjust and that counts as success.
    if (!m_host.coreApi.ym2612Backend || !m_host.coreApi.systemHw)
        return true;
    const auto current = m_host.coreOptions.constFind(kYm2612Key);
    if (current == m_host.coreOptions.constEnd())
        return true;
    int hardware = 0;
    int engine = 0;
    {
        CurrentCoreHostScope scope(&m_host);
        hardware = m_host.coreApi.systemHw();
        engine = m_host.coreApi.ym2612Backend();
    }
    // Goes on only when bit 0x80 is set and the lowest bit is clear: 0x80 passes, while 0x81 and
    // 0x20 leave the option alone.
    if ((hardware & kMegaDriveFamilyBit) == 0 || (hardware & 1) != 0)
        return true;
    // Engine 0 fits any option value that does not start with "nuked", so the user's choice among
    // those is kept. Only a nuked value is switched to "mame (ym2612)".
    if (engine == 0 && !current->startsWith("nuked"))
        return true;
    const QByteArray target = engineOptionValue(engine);
    if (target == *current)
        return true;
    return m_host.setCoreOption(kYm2612Key, target, error);
}
