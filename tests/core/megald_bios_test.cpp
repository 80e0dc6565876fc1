// MegaLD PAC-S images: recognition by digest under any name, the
// verification cache, and the import that never replaces a file and gives
// it an ordinary file's mode.
#include "core/bios_file_write.h"
#include "core/bios_manager.h"
#include "tests/support/bios_images.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The resolver's error and the status text are both compared with this full sentence, so a change
// of wording has to be made here as well.
const QString kMissingJapan = QStringLiteral("Не найден проверенный BIOS MegaLD PAC-S1 Japan v1.02. Импортируйте BIOS "
                                             "через Настройки → Настройки эмулятора… → BIOS → MegaLD.");

// Two temporary folders keep the roles apart: m_data is the emulator's data folder, with the
// installed images in its bios subfolder, and m_source is where imports are read from. The fixture
// does not create bios itself. gtest builds a new fixture for each test, so nothing on disk
// carries over.
class MegaLdBios : public ::testing::Test {
protected:
    QString data() const { return m_data.path(); }
    QString bios() const { return QDir(m_data.path()).filePath(QStringLiteral("bios")); }
    QString biosFile(const QString& name) const { return QDir(bios()).filePath(name); }
    QString source(const QString& name) const { return QDir(m_source.path()).filePath(name); }
    QString sourceFolder() const { return m_source.path(); }

    // Region numbers are 1 for Japan and 2 for the USA, here and in the resolver calls.
    const QByteArray japan = seamedMegaLdBios(1);
    const QByteArray usa = seamedMegaLdBios(2);

private:
    QTemporaryDir m_data;
    QTemporaryDir m_source;
};

TEST_F(MegaLdBios, RegionsResolveByDigestUnderAnyName)
{
    QString error;
    // 0 and 3 are the nearest values on either side of the two valid regions.
    for (int region : {0, 3}) {
        EXPECT_TRUE(BiosManager::resolveMegaLdBios(bios(), region, &error).isEmpty());
        EXPECT_EQ(error, QStringLiteral("Неподдерживаемый регион MegaLD."));
    }
    // None of these files may answer for Japan: the first has the expected name and size but other
    // contents, american.bin is the other region, and the last two miss the size of 131072 by one
    // byte each way. append() also changes longer itself, so the check at the end still sees
    // 131073 bytes.
    ASSERT_TRUE(writeBiosFile(biosFile("bios_LD_J.bin"), QByteArray(131072, 'x')));
    ASSERT_TRUE(writeBiosFile(biosFile("american.bin"), usa));
    QByteArray longer = japan;
    ASSERT_TRUE(writeBiosFile(biosFile("longer.bin"), longer.append('\0')));
    ASSERT_TRUE(writeBiosFile(biosFile("shorter.bin"), japan.left(131071)));
    EXPECT_TRUE(BiosManager::resolveMegaLdBios(bios(), 1, &error).isEmpty());
    EXPECT_EQ(error, kMissingJapan);
    EXPECT_EQ(BiosManager::megaLdStatusText(data(), 1), kMissingJapan);

    // The right image is found under a name of the user's choosing although a wrong file holds the
    // standard one. The error still held the missing-BIOS text from the last lookup, so finding it
    // empty shows that success clears it.
    ASSERT_TRUE(writeBiosFile(biosFile("my pac-s.rom"), japan));
    EXPECT_EQ(BiosManager::resolveMegaLdBios(bios(), 1, &error), biosFile("my pac-s.rom"));
    EXPECT_TRUE(error.isEmpty());
    // The status text takes the data folder, while the resolver takes the bios folder inside it.
    EXPECT_EQ(BiosManager::megaLdStatusText(data(), 2),
              QStringLiteral("BIOS MegaLD установлен: %1").arg(biosFile("american.bin")));
    EXPECT_TRUE(BiosManager::isMegaLdBiosImage(usa));
    EXPECT_FALSE(BiosManager::isMegaLdBiosImage(longer));
}

// The file is looked up while its digest is unknown, and then the digest is made known. The second
// lookup must still fail, because the verdict is remembered for the unchanged file; a new
// modification time makes the file be read again.
TEST_F(MegaLdBios, AnUnrecognisedVerdictStaysCachedUntilTheFileChanges)
{
    QByteArray later(131072, 'y');
    ASSERT_TRUE(writeBiosFile(biosFile("bios_LD_J.bin"), later));
    QString error;
    EXPECT_TRUE(BiosManager::resolveMegaLdBios(bios(), 1, &error).isEmpty());
    // The digest table is reached through a static call, and the test does not take its entry out
    // again. The other tests here fill their unrecognised images with other bytes, so this digest
    // cannot match them.
    BiosManager::addKnownBiosDigest(BiosManager::BiosTable::MegaLd, 1, BiosManager::sha256Hex(later));
    EXPECT_TRUE(BiosManager::resolveMegaLdBios(bios(), 1, &error).isEmpty());
    EXPECT_EQ(error, kMissingJapan);

    QFile file(biosFile("bios_LD_J.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Contents and size stay as they were, so the time alone has to invalidate the verdict. Moving
    // it back by 60 seconds gives a definite difference, which a quick rewrite might not, and
    // shows that an older time counts as a change too.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(BiosManager::resolveMegaLdBios(bios(), 1, &error), biosFile("bios_LD_J.bin"));
}

// The import returns the names of the images it installed and reports the rest through errors, so
// each step checks both. The steps build on the files left by the one before.
TEST_F(MegaLdBios, ImportTakesEachRegionOnceAndReplacesNothing)
{
    QString errors;
    EXPECT_TRUE(BiosManager::importMegaLdBios(source("absent"), data(), &errors).isEmpty());
    EXPECT_EQ(errors, QStringLiteral("Каталог BIOS не найден: %1").arg(source("absent")));

    // One file has the right size with unknown contents and the other has the wrong size. Neither
    // is named in the error; the user gets one message for the folder.
    ASSERT_TRUE(writeBiosFile(source("other.bin"), QByteArray(131072, 'z')));
    ASSERT_TRUE(writeBiosFile(source("small.bin"), QByteArray(10, 'z')));
    EXPECT_TRUE(BiosManager::importMegaLdBios(sourceFolder(), data(), &errors).isEmpty());
    EXPECT_EQ(errors, QStringLiteral("В папке не найдены поддерживаемые BIOS MegaLD: PAC-S1 Japan v1.02 или PAC-S10 "
                                     "USA v1.04."));

    const QByteArray unrecognised(131072, 'u');
    // This file occupies the name the USA image would be installed under. The import has to leave
    // it alone, report it, and still install Japan in the same call.
    ASSERT_TRUE(writeBiosFile(biosFile("bios_LD_U.bin"), unrecognised));
    ASSERT_TRUE(writeBiosFile(source("a-usa.bin"), usa));
    ASSERT_TRUE(writeBiosFile(source("b-japan.bin"), japan));
    // The second copy of Japan must add neither a second entry to the result nor an error.
    ASSERT_TRUE(writeBiosFile(source("c-japan-copy.bin"), japan));
    EXPECT_EQ(BiosManager::importMegaLdBios(sourceFolder(), data(), &errors), QStringList {"PAC-S1 Japan v1.02"});
    EXPECT_EQ(errors, QStringLiteral("Существующий файл сохранён без замены: %1").arg(biosFile("bios_LD_U.bin")));
    QFile kept(biosFile("bios_LD_U.bin"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), unrecognised);
    kept.close();

    // With the name free, the same call installs the USA image. Japan is already there, which is
    // no error and is not listed as imported.
    ASSERT_TRUE(QFile::remove(biosFile("bios_LD_U.bin")));
    EXPECT_EQ(BiosManager::importMegaLdBios(sourceFolder(), data(), &errors), QStringList {"PAC-S10 USA v1.04"});
    EXPECT_TRUE(errors.isEmpty());
    // Nothing new to install gives an empty list with empty errors, unlike a folder without
    // supported images, which gives an empty list and a message.
    EXPECT_TRUE(BiosManager::importMegaLdBios(sourceFolder(), data(), &errors).isEmpty());
    EXPECT_TRUE(errors.isEmpty());
    // Hidden files are listed too, so a temporary file left behind under a dot name would fail the
    // comparison.
    EXPECT_EQ(QDir(bios()).entryList(QDir::Files | QDir::Hidden), (QStringList {"bios_LD_J.bin", "bios_LD_U.bin"}));
}

// The USA image has the earlier file name, so the expected order differs from the order of the
// region numbers and cannot come from a loop over regions.
TEST_F(MegaLdBios, BothRegionsImportInFileNameOrder)
{
    ASSERT_TRUE(writeBiosFile(source("1.bin"), usa));
    ASSERT_TRUE(writeBiosFile(source("2.bin"), japan));
    QString errors;
    EXPECT_EQ(BiosManager::importMegaLdBios(sourceFolder(), data(), &errors),
              (QStringList {"PAC-S10 USA v1.04", "PAC-S1 Japan v1.02"}));
    EXPECT_TRUE(errors.isEmpty());
}

// The name may be taken between the check and the write: the file that
// appeared stays and the temporary file goes.
TEST_F(MegaLdBios, ANewFileNeverReplacesOneThatAppeared)
{
    ASSERT_TRUE(writeBiosFile(biosFile("bios_LD_J.bin"), "first"));
    QString reason;
    // Calling the writer directly puts the collision at the write itself. It has its own result
    // value, so a caller can tell a kept file from a failed write.
    EXPECT_EQ(BiosManager::writeNewBiosFile(bios(), biosFile("bios_LD_J.bin"), japan, &reason),
              BiosManager::NewFileResult::Exists);
    QFile kept(biosFile("bios_LD_J.bin"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("first"));
    EXPECT_EQ(QDir(bios()).entryList(QDir::Files | QDir::Hidden), QStringList {"bios_LD_J.bin"});
}

// An imported BIOS (Sega CD and MegaLD alike) gets the mode of any new file
// under the process's umask, not the private mode of its temporary file.
TEST_F(MegaLdBios, AnImportedFileGetsTheModeOfANewFile)
{
    // Each mode is 0666 with the umask bits removed: 0666 without 022 leaves 0644, and without 077
    // leaves 0600.
    const struct {
        mode_t umask;
        mode_t mode;
    } cases[] = {{022, 0644}, {002, 0664}, {077, 0600}};
    // Just the permission bits are kept. A failed stat gives mode_t(-1), which equals none of the
    // expected modes.
    const auto modeOf = [](const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : mode_t(-1);
    };
    ASSERT_TRUE(QDir().mkpath(bios()));
    for (const auto& c : cases) {
        SCOPED_TRACE("umask " + QString::number(c.umask, 8).toStdString());
        // Each case needs its own destination, since an existing file would give Exists. The umask
        // is written in octal, so 022 becomes mode-22.bin.
        const QString destination = biosFile(QStringLiteral("mode-%1.bin").arg(c.umask, 0, 8));
        // The umask belongs to the whole process, so it is put back straight after the call,
        // before an ASSERT can leave the test.
        const mode_t previous = ::umask(c.umask);
        QString reason;
        const BiosManager::NewFileResult result = BiosManager::writeNewBiosFile(bios(), destination, usa, &reason);
        ::umask(previous);
        ASSERT_EQ(result, BiosManager::NewFileResult::Written) << reason.toStdString();
        EXPECT_EQ(modeOf(destination), c.mode);
    }
    EXPECT_EQ(QDir(bios()).entryList(QDir::Files | QDir::Hidden).size(), 3) << "no temporary file stays";

    // The same rule is checked through the full import, where the file gets its standard name.
    const mode_t previous = ::umask(022);
    ASSERT_TRUE(writeBiosFile(source("japan.bin"), japan));
    QString errors;
    EXPECT_EQ(BiosManager::importMegaLdBios(sourceFolder(), data(), &errors), QStringList {"PAC-S1 Japan v1.02"});
    ::umask(previous);
    EXPECT_EQ(modeOf(biosFile("bios_LD_J.bin")), mode_t(0644));
}

} // namespace
