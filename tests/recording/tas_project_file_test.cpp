/*
 * Checks that a TAS project survives saving and loading, and that files breaking the format are
 * refused. Some tests take a project from openProject through freeze, saveProject and loadProject,
 * then compare the loaded editor with the source. Others write bytes by hand with a correct
 * digest, so that a refusal comes from the content rather than from the checksum. The fixture
 * gives each test its own temporary directory and one error string, which holds the message of the
 * latest call that set it.
 */
#include "recording/tas_input_editor.h"
#include "tas_test_support.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <sys/resource.h>

using namespace tas_test;

namespace {

// 96 MiB (96 * 1048576), passed to each editor in these tests.
constexpr qint64 kBudget = 100663296;
// Russian for "Damaged or too large TAS project." The tests compare it exactly, so a change of the
// loader's wording has to be repeated here.
const QString kDamaged = QStringLiteral("Повреждённый или слишком большой проект TAS.");

// A file that can't be opened gives an empty array, so a comparison with expected contents fails
// instead of passing.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    // The QFile closes when it leaves scope, so the bytes are in the file before the caller loads
    // it.
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

void putBytes(QDataStream& out, const QByteArray& bytes)
{
    // The length is written by hand because QDataStream's own operator stores a null QByteArray as
    // length 0xFFFFFFFF. Here QByteArray() gives a plain 0, which oneBlockProject needs for its
    // unnamed first record.
    out << quint32(bytes.size());
    out.writeRawData(bytes.constData(), int(bytes.size()));
}

// One run takes 81 bytes: 8 for the length, 16 for eight words, 24 for three 64-bit values and 33
// single bytes. Only the first word is set. The widths must match what loadProject reads, or all
// later fields shift.
void putRun(QDataStream& out, quint16 word, qint64 length)
{
    out << length;
    for (int i = 0; i < 8; ++i)
        out << qint16(i == 0 ? word : 0);
    for (int i = 0; i < 3; ++i)
        out << qint64(0);
    for (int i = 0; i < 33; ++i)
        out << qint8(0);
}

// A hand-made project: the header, then what body writes, then the digest.
QByteArray handMade(const std::function<void(QDataStream&)>& body)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // QDataStream is big-endian by default, so this has to come before the first number is
    // written.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("VCTAS001", 8);
    putBytes(out, "{}");
    putBytes(out, "state");
    body(out);
    // The digest covers everything before it and adds 32 raw bytes. It is taken after body has
    // run, so it matches even when the content is deliberately invalid.
    return bytes + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// One block of one run and the given snapshot records over it.
QByteArray oneBlockProject(quint32 records, const std::vector<qint64>& markFrames = {})
{
    return handMade([&](QDataStream& out) {
        // The block count, then the run count of that block.
        out << quint32(1) << quint32(1);
        putRun(out, 1, 50);
        out << records;
        for (quint32 r = 0; r < records; ++r) {
            // A record is its frame, its name, the number of blocks with their indexes, then the
            // number of marks with a frame and a text each. All records point at block 0, so each
            // covers the same 50 frames.
            out << qint64(0);
            putBytes(out, r == 0 ? QByteArray() : QByteArray("v"));
            out << quint32(1) << quint32(0);
            out << quint32(r == 0 ? markFrames.size() : 0);
            if (r == 0) {
                for (const qint64 frame : markFrames) {
                    out << frame;
                    putBytes(out, "m");
                }
            }
        }
    });
}

struct ProjectFixture : ::testing::Test {
    QTemporaryDir dir;
    QString error;

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    bool load(const QString& file, quint64* frame = nullptr)
    {
        // A new editor for each load, so a refused file can't affect the next check.
        TasInputEditor editor(kBudget, 256);
        quint64 current = 0;
        const bool loaded = editor.loadProject(file, current, &error);
        if (frame)
            *frame = current;
        return loaded;
    }

    bool loadBytes(const QByteArray& bytes)
    {
        const QString file = path("made.vctas");
        writeAll(file, bytes);
        return load(file);
    }
};

} // namespace

TEST_F(ProjectFixture, ARoundTripKeepsInputMarkersVariantsAndTheFrame)
{
    TasInputEditor editor(kBudget, 256);
    openProject(editor, alternating(3000));
    ASSERT_TRUE(editor.setMark(12, QStringLiteral("start"), &error));
    ASSERT_TRUE(editor.setMark(12, QStringLiteral("again"), &error));
    ASSERT_TRUE(editor.setMark(900, QStringLiteral("mid"), &error));
    ASSERT_TRUE(editor.createVariant(QStringLiteral("first"), 40, &error));
    ASSERT_TRUE(editor.createVariant(QStringLiteral("second"), 41, &error));
    ASSERT_TRUE(editor.deleteVariant(1));
    ASSERT_TRUE(editor.setButtons(2000, 5, 3, 0x80, true, &error));
    ASSERT_TRUE(editor.createVariant(QStringLiteral("third"), 7, &error));
    // The upper-case extension is deliberate: saving must accept it as it accepts .vctas.
    const QString file = path("run.VCTAS");
    ASSERT_TRUE(TasInputEditor::saveProject(editor.freeze(1234), file, &error)) << error.toStdString();

    TasInputEditor loaded(kBudget, 256);
    quint64 frame = 0;
    ASSERT_TRUE(loaded.loadProject(file, frame, &error)) << error.toStdString();
    EXPECT_EQ(frame, 1234u);
    EXPECT_EQ(words(loaded), words(editor));
    // alternating fills only pad 0, so this second comparison covers the pad index that was given
    // to setButtons.
    EXPECT_EQ(words(loaded, 3), words(editor, 3));
    EXPECT_EQ(loaded.marks(), editor.marks());
    EXPECT_EQ(loaded.description(), editor.description());
    EXPECT_EQ(loaded.startState(), editor.startState());
    const QList<TasVariantInfo> variants = loaded.variants();
    ASSERT_EQ(variants.size(), 2);
    // With "first" deleted, the two variants left load in order as ids 1 and 2.
    EXPECT_EQ(variants[0].id, 1u);
    EXPECT_EQ(variants[0].name, QStringLiteral("second"));
    EXPECT_EQ(variants[1].id, 2u);
    EXPECT_EQ(variants[1].frame, 7u);
    EXPECT_FALSE(loaded.canUndo());
    // Three versions share most blocks: loading creates each block once.
    TasInputEditor single(kBudget, 256);
    openProject(single, alternating(3000));
    EXPECT_LT(loaded.memoryUsage(), single.memoryUsage() + 4 * TasInputEditor::blockCharge);
}

TEST_F(ProjectFixture, VariantsThatDifferInOneFrameStaySmall)
{
    TasInputEditor editor(kBudget, 256);
    openProject(editor, alternating(100000));
    const QString single = path("single.vctas");
    ASSERT_TRUE(TasInputEditor::saveProject(editor.freeze(0), single, &error));
    for (int v = 0; v < 5; ++v) {
        // The edits land on frames 11, 20011, 40011, 60011 and 80011 and add up from one variant
        // to the next.
        ASSERT_TRUE(editor.setButtons(quint64(v) * 20000 + 11, 1, 2, 1, true, &error));
        ASSERT_TRUE(editor.createVariant(QStringLiteral("v%1").arg(v), 0, &error));
    }
    const QString many = path("many.vctas");
    ASSERT_TRUE(TasInputEditor::saveProject(editor.freeze(0), many, &error));
    // The file holds six versions of 100000 frames. Stored as full copies they would take about
    // six times the single file, so a limit of 1.2 holds only if unchanged blocks are shared.
    EXPECT_LT(double(QFileInfo(many).size()), 1.2 * double(QFileInfo(single).size()));
    EXPECT_TRUE(load(many)) << error.toStdString();
}

TEST_F(ProjectFixture, DamagedFilesAreRefused)
{
    TasInputEditor editor(kBudget, 256);
    openProject(editor, alternating(300));
    ASSERT_TRUE(editor.setMark(3, QStringLiteral("m"), &error));
    ASSERT_TRUE(editor.createVariant(QStringLiteral("v"), 3, &error));
    const QString file = path("good.vctas");
    ASSERT_TRUE(TasInputEditor::saveProject(editor.freeze(5), file, &error));
    const QByteArray good = readAll(file);
    ASSERT_TRUE(loadBytes(good));

    // Offset 0 is in the signature and 9 in the description's length, which follows the 8
    // signature bytes. The last offset is the final byte before the 32-byte digest.
    for (const qsizetype at : {qsizetype(0), qsizetype(9), qsizetype(20), good.size() / 2, good.size() - 33}) {
        QByteArray flipped = good;
        flipped[at] = char(flipped[at] ^ 0x20);
        EXPECT_FALSE(loadBytes(flipped)) << at;
        EXPECT_EQ(error, kDamaged);
    }
    // One byte more or less moves the digest away from the last 32 bytes. 51 bytes is one short of
    // the smallest layout: 8 for the signature, 4 + 4 for two lengths, 4 for the block count and
    // 32 for the digest.
    EXPECT_FALSE(loadBytes(good + '\0'));
    EXPECT_FALSE(loadBytes(good.left(51)));
    EXPECT_FALSE(loadBytes(good.left(good.size() - 1)));

    // The limit is 33 records: the unnamed first one and 32 named variants. No record at all is
    // refused too.
    EXPECT_TRUE(loadBytes(oneBlockProject(33)));
    EXPECT_FALSE(loadBytes(oneBlockProject(34)));
    EXPECT_FALSE(loadBytes(oneBlockProject(0)));
    // Marks may share a frame but must not go backwards, and frame 51 lies beyond the 50 frames of
    // the run.
    EXPECT_TRUE(loadBytes(oneBlockProject(1, {3, 3, 9})));
    EXPECT_FALSE(loadBytes(oneBlockProject(1, {9, 3})));
    EXPECT_FALSE(loadBytes(oneBlockProject(1, {51})));
}

TEST_F(ProjectFixture, HeaderAndCountRulesHoldBeforeAnythingIsBuilt)
{
    // The body ends right after the count, so no block data backs either number.
    const auto withBlocks = [](quint32 count) {
        return handMade([count](QDataStream& out) { out << count; });
    };
    EXPECT_FALSE(loadBytes(withBlocks(8887)));
    EXPECT_EQ(error, kDamaged);
    EXPECT_FALSE(loadBytes(withBlocks(8886)));

    // Repeats the layout of handMade, which fixes the description and state that have to vary
    // here. The rest is a valid project of one run and one record, so only these two fields can
    // cause a refusal.
    const auto header = [](const QByteArray& description, const QByteArray& state) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setByteOrder(QDataStream::LittleEndian);
        out.writeRawData("VCTAS001", 8);
        putBytes(out, description);
        putBytes(out, state);
        out << quint32(1) << quint32(1);
        putRun(out, 1, 5);
        out << quint32(1) << qint64(0) << quint32(0) << quint32(1) << quint32(0) << quint32(0);
        return bytes + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    };
    EXPECT_TRUE(loadBytes(header("{}", "s")));
    // The description must be a JSON object, so an array is refused although it is valid JSON. The
    // start state must not be empty.
    EXPECT_FALSE(loadBytes(header("[]", "s")));
    EXPECT_FALSE(loadBytes(header("{}", "")));
    // A variant named only with spaces.
    EXPECT_FALSE(loadBytes(handMade([](QDataStream& out) {
        out << quint32(1) << quint32(1);
        putRun(out, 1, 5);
        out << quint32(2);
        for (const QByteArray name : {QByteArray("ignored"), QByteArray("   ")}) {
            out << qint64(0);
            putBytes(out, name);
            out << quint32(1) << quint32(0) << quint32(0);
        }
    })));
}

TEST_F(ProjectFixture, SavingNeedsTheExtensionAndAFailedSaveKeepsTheOldFile)
{
    TasInputEditor editor(kBudget, 256);
    // The limit below takes effect only if the project needs more than 65536 bytes, so a much
    // shorter recording could let the save succeed.
    openProject(editor, alternating(100000));
    EXPECT_FALSE(TasInputEditor::saveProject(editor.freeze(0), path("run.vcm"), &error));
    EXPECT_EQ(error, QStringLiteral("Для проекта нужен файл .vctas."));
    EXPECT_FALSE(TasInputEditor::saveProject(nullptr, path("run.vctas"), &error));

    const QString file = path("kept.vctas");
    writeAll(file, "old contents");
    // Writes beyond 64 KiB fail, as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous {};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be put back
    // without privileges.
    small.rlim_cur = 65536;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = TasInputEditor::saveProject(editor.freeze(0), file, &error);
    // Restored before any check, so that the test's own output and later files aren't limited.
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, QStringLiteral("Не удалось сохранить проект TAS."));
    EXPECT_EQ(readAll(file), QByteArray("old contents"));
}
