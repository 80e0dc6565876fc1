// State files: the "VCSTATE1" container of slots and chosen files, its
// checks on load, the slot writer's backup and lock, the host block and
// script wrapper, and the FM engine option that follows a loaded state.
#include "state_test_console.h"
#include "support/lock_holder.h"

#include <QFileInfo>
#include <QtEndian>

namespace {

const QString kNoGameOrSlot = QStringLiteral("Нет игры или неверный слот сохранения.");
const QString kBadSize = QStringLiteral("Неверный размер сохранения.");
const QString kDamaged = QStringLiteral("Сохранение повреждено.");
const QString kOtherGame = QStringLiteral("Сохранение относится к другой игре или сборке ядра.");
const QString kBadProgress = QStringLiteral("Повреждён прогресс достижений в сохранении.");

QByteArray sha256(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QByteArray u32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The file's header over a new payload, with a matching digest and length.
QByteArray resealed(const QByteArray& file, const QByteArray& payload)
{
    // A state file has a 108-byte header: the tag and the two compatibility digests up to 72, the
    // payload's SHA-256 at 72 and its length at 104. Keeping the first 72 bytes and renewing the
    // rest gets a bad payload past the outer checks to the code that reads its blocks.
    return file.left(72) + sha256(payload) + u32(quint32(payload.size())) + payload;
}

// Both payload wrappers have this shape: an eight-byte tag, the inner length at 8, the tail length
// at 12, the inner bytes at 16 and the tail behind them. With a 1000-byte state and a 5-byte tail
// the block is 1021 bytes long.
QByteArray block(const char* magic, const QByteArray& inner, const QByteArray& tail)
{
    return QByteArray(magic) + u32(quint32(inner.size())) + u32(quint32(tail.size())) + inner + tail;
}

class StateFiles : public StateTest {
protected:
    // The name comes from the default game, so this path fits only tests that open game() without
    // arguments.
    QString slotPath(int slot) const { return states() + QStringLiteral("/Racer.slot%1.vcs").arg(slot); }
};

TEST_F(StateFiles, SlotRoundTripRestoresTheMachineFromTheContainer)
{
    const QString path = game();
    runOnEmulationThread([&] {
        auto host = console();
        open(*host, path);
        run(*host, 30);
        const MachineMark saved = markOf(*host);
        QString error;
        ASSERT_TRUE(host->stateFiles().saveSlot(3, &error)) << error.toStdString();

        const QByteArray file = fileBytes(slotPath(3));
        ASSERT_GT(file.size(), 108);
        EXPECT_EQ(file.left(8), "VCSTATE1");
        EXPECT_EQ(file.mid(8, 32), host->contentDigest);
        EXPECT_EQ(file.mid(40, 32), host->stateCompatibility());
        // The digest covers the payload alone and not the header, so a changed length field does
        // not disturb it and needs a check of its own.
        EXPECT_EQ(file.mid(72, 32), sha256(QByteArrayView(file).sliced(108)));
        EXPECT_EQ(qFromBigEndian<quint32>(file.constData() + 104), quint32(file.size() - 108));
        EXPECT_EQ(file.size() - 108, host->linkedStateSize() + 24) << "the plain payload is the core state";
        EXPECT_EQ(host->occupiedStateSlots(), 1u << 3);

        run(*host, 20);
        // Without a changed machine the comparison after the load would hold even if nothing had
        // been restored.
        ASSERT_FALSE(markOf(*host) == saved);
        // Set to the opposite of the expected result, so that a call that leaves it alone fails
        // the check.
        StateLoadStatus status = StateLoadFailed;
        ASSERT_TRUE(host->stateFiles().loadSlot(3, &error, &status)) << error.toStdString();
        EXPECT_EQ(status, StateLoaded);
        EXPECT_EQ(markOf(*host), saved);
    });
}

TEST_F(StateFiles, DamagedOrForeignFilesAreRefusedWithTheirMessage)
{
    const QString path = game();
    runOnEmulationThread([&] {
        auto host = console();
        open(*host, path);
        run(*host, 10);
        QString error;
        const QString file = states() + QStringLiteral("/chosen.vcs");
        ASSERT_TRUE(host->stateFiles().saveFile(file, &error)) << error.toStdString();
        const QByteArray good = fileBytes(file);
        const QByteArray state = good.mid(108);

        QByteArray shortLength = good;
        // Digest and payload stay right here; only the length field disagrees with the bytes that
        // follow it.
        qToBigEndian(quint32(good.size() - 108 - 1), shortLength.data() + 104);
        QByteArray flipped = good;
        flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 0x01);
        QByteArray otherGame = good;
        // Byte 8 begins the content digest and byte 40, changed below, the state compatibility
        // digest. The payload is sound in both files, so the refusal rests on those fields.
        otherGame[8] = char(otherGame[8] ^ 0x80);
        QByteArray otherCore = good;
        otherCore[40] = char(otherCore[40] ^ 0x80);
        QByteArray badMagic = good;
        badMagic[7] = '2';

        // The rows up to the changed tag break the outer header. From the empty payload on, the
        // files are resealed, so digest and length hold and the payload itself has to be refused.
        // The blocks of 15 bytes are one short of a block header, and those with an added x are
        // one byte longer than their lengths say. A bad script wrapper counts as damage, a bad
        // host block as broken progress.
        const struct {
            const char* name;
            QByteArray bytes;
            QString message;
        } cases[] = {
            {"107 bytes", good.left(107), kBadSize},
            {"length one short", shortLength, kDamaged},
            {"payload byte flipped", flipped, kDamaged},
            {"another game", otherGame, kOtherGame},
            {"another state layout", otherCore, kOtherGame},
            {"another magic", badMagic, kOtherGame},
            {"empty payload", resealed(good, QByteArray()), kDamaged},
            {"script wrapper with a zero-length script", resealed(good, block("VCSCPT01", state, {})), kDamaged},
            {"script wrapper one byte long", resealed(good, block("VCSCPT01", state, "t") + "x"), kDamaged},
            {"script wrapper of 15 bytes", resealed(good, QByteArray("VCSCPT01").leftJustified(15, '\0')), kDamaged},
            {"host block with an empty state", resealed(good, block("VCHOST01", {}, "progress")), kBadProgress},
            {"host block one byte long", resealed(good, block("VCHOST01", state, "p") + "x"), kBadProgress},
            {"host block of 15 bytes", resealed(good, QByteArray("VCHOST01").leftJustified(15, '\0')), kBadProgress},
            {"core state one byte short", resealed(good, state.left(state.size() - 1)),
             QStringLiteral("Ядро отклонило сохранение.")},
        };
        const MachineMark before = markOf(*host);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(writeBytes(file, c.bytes));
            StateLoadStatus status = StateLoaded;
            EXPECT_FALSE(host->stateFiles().loadFile(file, &error, &status));
            EXPECT_EQ(error, c.message);
            EXPECT_EQ(status, StateLoadFailed);
            EXPECT_EQ(fileBytes(file), c.bytes) << "a load never changes the file";
            EXPECT_EQ(markOf(*host), before);
        }
    });
}

TEST_F(StateFiles, StateOfAnotherGameIsRefused)
{
    const QString racer = game();
    const QString saver = game({"Saver.md", vcstandin::ToyHeader::kSaveRam});
    runOnEmulationThread([&] {
        auto host = console();
        open(*host, racer);
        QString error;
        const QString file = states() + QStringLiteral("/racer.vcs");
        ASSERT_TRUE(host->stateFiles().saveFile(file, &error)) << error.toStdString();
        // The same console changes its game, so the core build stays the same and the refusal is
        // due to the game.
        open(*host, saver);
        StateLoadStatus status = StateLoaded;
        EXPECT_FALSE(host->stateFiles().loadFile(file, &error, &status));
        EXPECT_EQ(error, kOtherGame);
    });
}

TEST_F(StateFiles, SlotNumbersMissingSlotsAndMissingGames)
{
    const QString path = game();
    runOnEmulationThread([&] {
        auto host = console();
        QString error;
        StateLoadStatus status = StateLoaded;
        EXPECT_FALSE(host->stateFiles().saveSlot(0, &error));
        EXPECT_EQ(error, kNoGameOrSlot);
        EXPECT_FALSE(host->stateFiles().loadFile(QStringLiteral("/tmp/x.vcs"), &error, &status));
        EXPECT_EQ(error, QStringLiteral("Нет игры или не выбран файл сохранения."));

        open(*host, path);
        // Numbers outside the slots are refused before any file is looked for: the status is
        // StateLoadFailed, while the valid but empty slot 4 below gives StateFileNotFound.
        for (const int slot : {10, -1}) {
            EXPECT_FALSE(host->stateFiles().saveSlot(slot, &error));
            EXPECT_EQ(error, kNoGameOrSlot);
            EXPECT_FALSE(host->stateFiles().loadSlot(slot, &error, &status));
            EXPECT_EQ(error, kNoGameOrSlot);
            EXPECT_EQ(status, StateLoadFailed);
        }
        EXPECT_FALSE(host->stateFiles().saveFile(QString(), &error));
        EXPECT_EQ(error, QStringLiteral("Нет игры или не выбран файл сохранения."));
        EXPECT_FALSE(host->stateFiles().loadSlot(4, &error, &status));
        EXPECT_EQ(error, QStringLiteral("Сохранение в слоте 4 не найдено"));
        EXPECT_EQ(status, StateFileNotFound);
        const QString missing = states() + QStringLiteral("/missing.vcs");
        EXPECT_FALSE(host->stateFiles().loadFile(missing, &error, &status));
        EXPECT_EQ(error, QStringLiteral("Файл сохранения не найден: %1").arg(missing));
        EXPECT_EQ(status, StateFileNotFound);
    });
}

TEST_F(StateFiles, SavingOverASlotKeepsABackupAndAHeldLockRefusesTheSave)
{
    const QString path = game();
    const QString slot = slotPath(3);
    QByteArray first;
    QByteArray second;
    runOnEmulationThread([&] {
        auto host = console();
        open(*host, path);
        QString error;
        ASSERT_TRUE(host->stateFiles().saveSlot(3, &error)) << error.toStdString();
        first = fileBytes(slot);
        // The frames between the saves make the two files differ, so the backup can be told from
        // the new file.
        run(*host, 5);
        ASSERT_TRUE(host->stateFiles().saveSlot(3, &error)) << error.toStdString();
        second = fileBytes(slot);
    });
    // An ASSERT inside the lambda leaves just the lambda. Had the first save failed there, both
    // arrays would still be empty, and this line stops the test.
    ASSERT_NE(first, second);
    EXPECT_EQ(fileBytes(slot + ".bak"), first);
    EXPECT_FALSE(QFileInfo::exists(slot + ".lock"));

    LockHolder holder(slot + ".lock");
    ASSERT_TRUE(holder.held());
    runOnEmulationThread([&] {
        auto host = console();
        open(*host, path);
        // The state now differs from both files, so a save that went through in spite of the lock
        // would show in the comparisons below.
        run(*host, 9);
        QString error;
        EXPECT_FALSE(host->stateFiles().saveSlot(3, &error));
        EXPECT_EQ(error, QStringLiteral("Не удалось заблокировать слот для записи: %1").arg(slot));
    });
    EXPECT_EQ(fileBytes(slot), second);
    EXPECT_EQ(fileBytes(slot + ".bak"), first);
}

TEST_F(StateFiles, DirectoryInPlaceOfTheSlotFileCannotBeReadOrReplaced)
{
    const QString path = game();
    runOnEmulationThread([&] {
        auto host = console();
        open(*host, path);
        // A directory exists under the slot's name, so the slot is not missing but unreadable: the
        // status is StateLoadFailed rather than StateFileNotFound. A save cannot replace it
        // either, and must neither remove it nor make a backup.
        ASSERT_TRUE(QDir().mkpath(slotPath(2)));
        QString error;
        StateLoadStatus status = StateLoaded;
        EXPECT_FALSE(host->stateFiles().loadSlot(2, &error, &status));
        EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось прочитать сохранение: "))) << error.toStdString();
        EXPECT_EQ(status, StateLoadFailed);
        EXPECT_FALSE(host->stateFiles().saveSlot(2, &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось сохранить %1: ").arg(slotPath(2))))
            << error.toStdString();
        EXPECT_TRUE(QFileInfo(slotPath(2)).isDir());
        EXPECT_FALSE(QFileInfo::exists(slotPath(2) + ".bak"));
    });
}

TEST_F(StateFiles, AchievementProgressAndScriptTimelineTravelWithTheState)
{
    const QString path = game();
    runOnEmulationThread([&] {
        auto host = console();
        open(*host, path);
        const qint64 stateLength = host->linkedStateSize() + 24;
        QByteArray progress = "achievement progress";
        QByteArray timeline;
        // The providers capture the variables by reference, so changing progress or timeline below
        // decides what the next save stores. An empty array stands for nothing to store, and its
        // block is left out.
        host->stateFiles().achievementProgressProvider = [&] { return progress; };
        host->stateFiles().scriptTimelineProvider = [&] { return timeline; };
        // No file here holds "unset", so the marker shows whether a consumer was called. A load
        // without the block still calls it with an empty array, which lets the receiver drop old
        // values.
        QByteArray progressIn = "unset";
        QByteArray timelineIn = "unset";
        host->stateFiles().achievementProgressConsumer = [&](const QByteArray& bytes) { progressIn = bytes; };
        host->stateFiles().scriptTimelineConsumer = [&](const QByteArray& bytes) { timelineIn = bytes; };
        const QString file = states() + QStringLiteral("/chosen.vcs");
        QString error;
        StateLoadStatus status = StateLoadFailed;

        ASSERT_TRUE(host->stateFiles().saveFile(file, &error)) << error.toStdString();
        QByteArray payload = fileBytes(file).mid(108);
        EXPECT_EQ(payload.left(8), "VCHOST01");
        EXPECT_EQ(qFromBigEndian<quint32>(payload.constData() + 8), quint32(stateLength));
        // The inner state starts at byte 16 of the block, so the progress begins at 16 +
        // stateLength and runs to the end of the payload.
        EXPECT_EQ(payload.mid(16 + stateLength), progress);
        ASSERT_TRUE(host->stateFiles().loadFile(file, &error, &status)) << error.toStdString();
        EXPECT_EQ(progressIn, progress);
        EXPECT_EQ(timelineIn, QByteArray()) << "no timeline in the file";

        timeline = "timeline values";
        ASSERT_TRUE(host->stateFiles().saveFile(file, &error)) << error.toStdString();
        payload = fileBytes(file).mid(108);
        EXPECT_EQ(payload.left(8), "VCSCPT01");
        // With both present the script wrapper is the outer one: its header, then at 16 the whole
        // host block, then the timeline. A load has to unwrap them in that order.
        EXPECT_EQ(payload.mid(16, 8), "VCHOST01");
        EXPECT_TRUE(payload.endsWith(timeline));
        ASSERT_TRUE(host->stateFiles().loadFile(file, &error, &status)) << error.toStdString();
        EXPECT_EQ(timelineIn, timeline);

        progress.clear();
        ASSERT_TRUE(host->stateFiles().saveFile(file, &error)) << error.toStdString();
        payload = fileBytes(file).mid(108);
        EXPECT_EQ(payload.left(8), "VCSCPT01");
        EXPECT_EQ(qFromBigEndian<quint32>(payload.constData() + 8), quint32(stateLength))
            << "the wrapper holds the plain state";
        EXPECT_EQ(payload.mid(16 + stateLength), timeline);
        ASSERT_TRUE(host->stateFiles().loadFile(file, &error, &status));
        EXPECT_EQ(progressIn, QByteArray());

        // Both markers are set anew because earlier loads replaced them. The validator has to be
        // asked before either consumer is called, or progress from a refused file would already be
        // in use.
        progressIn = timelineIn = "unset";
        host->stateFiles().scriptTimelineValidator = [](const QByteArray&) { return false; };
        EXPECT_FALSE(host->stateFiles().loadFile(file, &error, &status));
        EXPECT_EQ(error, kDamaged);
        EXPECT_EQ(progressIn, "unset") << "nothing handed over from a refused file";
    });
}

TEST_F(StateFiles, OversizedBlocksPreventSaving)
{
    const QString path = game();
    runOnEmulationThread([&] {
        auto host = console();
        open(*host, path);
        const QString file = states() + QStringLiteral("/chosen.vcs");
        QString error;
        // Progress may have up to 2097152 bytes, 2 MiB, and the save with exactly that many
        // succeeds. One byte more is refused rather than cut.
        host->stateFiles().achievementProgressProvider = [] { return QByteArray(2097153, 'a'); };
        EXPECT_FALSE(host->stateFiles().saveFile(file, &error));
        EXPECT_EQ(error, QStringLiteral("Прогресс достижений слишком велик для сохранения."));
        host->stateFiles().achievementProgressProvider = [] { return QByteArray(2097152, 'a'); };
        EXPECT_TRUE(host->stateFiles().saveFile(file, &error)) << error.toStdString();

        // 262145 is one byte above 256 KiB. The refusal comes before the file of the save above is
        // replaced, so no backup of it appears.
        host->stateFiles().scriptTimelineProvider = [] { return QByteArray(262145, 's'); };
        EXPECT_FALSE(host->stateFiles().saveFile(file, &error));
        EXPECT_EQ(error, kBadSize);
        EXPECT_FALSE(QFileInfo::exists(file + ".bak"));
    });
}

// The FM engine is chosen by the state; when its option cannot follow, the
// load has still taken effect and says so through a notification.
TEST_F(StateFiles, FmEngineOptionFollowsTheLoadedState)
{
    const QString path = game();
    runOnEmulationThread([&] {
        auto host = console();
        // Set before the game is opened, so that the option already reads nuked when the state is
        // saved.
        host->ym2612Nuked = true;
        open(*host, path);
        const QByteArray key = "genesis_plus_gx_ym2612";
        ASSERT_EQ(host->coreOptions.value(key), "nuked (ym2612)");
        QString error;
        ASSERT_TRUE(host->stateFiles().saveSlot(1, &error)) << error.toStdString();
        QStringList notices;
        host->notificationHandler = [&](const QString& text) { notices << text; };
        QByteArray progressIn = "unset";
        host->stateFiles().achievementProgressConsumer = [&](const QByteArray& bytes) { progressIn = bytes; };
        StateLoadStatus status = StateLoadFailed;

        // The option now names another engine than the state, so the nuked value read after the
        // load was set by the load. This succeeds silently, and no notice is sent.
        host->coreOptions.insert(key, "mame (ym2612)");
        ASSERT_TRUE(host->stateFiles().loadSlot(1, &error, &status)) << error.toStdString();
        EXPECT_EQ(host->coreOptions.value(key), "nuked (ym2612)");
        EXPECT_TRUE(notices.isEmpty());

        host->coreOptions.insert(key, "mame (ym2612)");
        // With the value gone from the declared ones the option cannot follow. The load still
        // returns true with an empty error; the sole sign is one notice that names the option's
        // key.
        host->declaredOptions[key].removeAll("nuked (ym2612)");
        error.clear();
        EXPECT_TRUE(host->stateFiles().loadSlot(1, &error, &status));
        EXPECT_EQ(status, StateLoaded);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices[0].contains(QString::fromUtf8(key))) << notices[0].toStdString();
        EXPECT_EQ(progressIn, QByteArray()) << "the hand-over happened";
    });
}

} // namespace
