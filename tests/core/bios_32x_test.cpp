// 32X BIOS parts: recognition by digest under any name, and their import.
#include "core/bios_manager.h"
#include "tests/support/bios_images.h"
#include "tests/support/file_bytes.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Parts are numbered 0 for the 68000, 1 for the Master SH2 and 2 for the Slave SH2. The array, the
// resolver and the import table share this order.
class Bios32x : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int kind = 0; kind < 3; ++kind)
            parts[size_t(kind)] = seamed32xPart(kind);
    }
    QString data() const { return m_data.path(); }
    // The bios folder lies inside the data folder. The resolver takes this inner path, whereas the
    // import, the set check and the status text take the data folder itself.
    QString bios() const { return QDir(m_data.path()).filePath(QStringLiteral("bios")); }
    QString biosFile(const QString& name) const { return QDir(bios()).filePath(name); }

    std::array<QByteArray, 3> parts;

private:
    QTemporaryDir m_data;
};

TEST_F(Bios32x, PartsResolveUnderAnyName)
{
    QString error;
    EXPECT_TRUE(BiosManager::resolve32xBios(bios(), 1, &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("Не найден BIOS 32X: %1.").arg(biosFile("32X_M_BIOS.BIN")));

    // A canonical file of the right size but another digest alone.
    ASSERT_TRUE(writeBiosFile(biosFile("32X_M_BIOS.BIN"), QByteArray(2048, 'x')));
    EXPECT_TRUE(BiosManager::resolve32xBios(bios(), 1, &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("BIOS %1 не распознан: контрольная сумма не соответствует поддерживаемому образу "
                                    "Master SH2.")
                         .arg(biosFile("32X_M_BIOS.BIN")));

    // Two files with the right content and neither under the canonical name, beside the
    // unrecognised canonical file. Zmaster.bin wins because the capital Z sorts before the small
    // m; a comparison without regard to case would pick the other.
    ASSERT_TRUE(writeBiosFile(biosFile("master-copy.bin"), parts[1]));
    ASSERT_TRUE(writeBiosFile(biosFile("Zmaster.bin"), parts[1]));
    EXPECT_EQ(BiosManager::resolve32xBios(bios(), 1, &error), biosFile("Zmaster.bin"));
    // The unrecognised canonical file is still there, but once a matching file is found it no
    // longer counts as an error.
    EXPECT_TRUE(error.isEmpty());

    ASSERT_TRUE(writeBiosFile(biosFile("32X_G_BIOS.BIN"), parts[0]));
    EXPECT_EQ(BiosManager::resolve32xBios(bios(), 0, &error), biosFile("32X_G_BIOS.BIN"));
    // The values on either side of the valid range 0 to 2.
    for (int kind : {3, -1}) {
        EXPECT_TRUE(BiosManager::resolve32xBios(bios(), kind, &error).isEmpty());
        EXPECT_EQ(error, QStringLiteral("Неизвестная часть BIOS 32X."));
    }
    // The size is checked against the part asked for, so a good 68000 image fails as the Slave SH2
    // with a size error and not a digest error.
    EXPECT_FALSE(BiosManager::verify32xBiosFile(biosFile("32X_G_BIOS.BIN"), 2, &error));
    EXPECT_EQ(error, QStringLiteral("Неверный размер BIOS %1: требуется 1024 байт.").arg(biosFile("32X_G_BIOS.BIN")));
    EXPECT_TRUE(BiosManager::verify32xBiosFile(biosFile("32X_G_BIOS.BIN"), 0, &error));
    // The Master SH2 passes through Zmaster.bin although its canonical file is wrong, so the first
    // part reported as missing is the Slave SH2.
    EXPECT_FALSE(BiosManager::check32xBiosSet(data(), &error));
    EXPECT_EQ(error, QStringLiteral("Не найден BIOS 32X: %1.").arg(biosFile("32X_S_BIOS.BIN")));
}

TEST_F(Bios32x, ImportInTableOrderOnce)
{
    QTemporaryDir source;
    // The names sort in the opposite order to the table, so the list returned below shows that the
    // table decides. The noise file has the size of a Slave SH2 image but another digest and is
    // passed over without an error.
    ASSERT_TRUE(writeBiosFile(QDir(source.path()).filePath("a-slave"), parts[2]));
    ASSERT_TRUE(writeBiosFile(QDir(source.path()).filePath("b-master"), parts[1]));
    ASSERT_TRUE(writeBiosFile(QDir(source.path()).filePath("c-68k"), parts[0]));
    ASSERT_TRUE(writeBiosFile(QDir(source.path()).filePath("d-noise"), QByteArray(1024, 'n')));
    QString errors;
    EXPECT_EQ(BiosManager::import32xBios(source.path(), data(), &errors),
              QStringList({"68000", "Master SH2", "Slave SH2"}));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(fileBytes(biosFile("32X_S_BIOS.BIN")), parts[2]);
    EXPECT_EQ(BiosManager::bios32xStatusText(data()), QStringLiteral("BIOS 32X установлены: 68000, Master SH2, Slave SH2."));
    // With the parts already installed, a second import reports nothing as new and does not treat
    // that as an error.
    EXPECT_TRUE(BiosManager::import32xBios(source.path(), data(), &errors).isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Bios32x, ImportKeepsAnUnrecognisedCanonicalFile)
{
    QTemporaryDir source;
    // The source has no Master SH2; an import takes the parts it finds and does not insist on a
    // full set.
    ASSERT_TRUE(writeBiosFile(QDir(source.path()).filePath("g"), parts[0]));
    ASSERT_TRUE(writeBiosFile(QDir(source.path()).filePath("s"), parts[2]));
    // The right size for the 68000 part with foreign content. The import must not overwrite it, as
    // it could be a user's file, and the refusal for this part does not keep the Slave SH2 from
    // being installed.
    ASSERT_TRUE(writeBiosFile(biosFile("32X_G_BIOS.BIN"), QByteArray(256, 'g')));
    QString errors;
    EXPECT_EQ(BiosManager::import32xBios(source.path(), data(), &errors), QStringList({"Slave SH2"}));
    EXPECT_EQ(errors, QStringLiteral("Существующий файл сохранён без замены. BIOS %1 не распознан: контрольная сумма не "
                                     "соответствует поддерживаемому образу 68000.")
                          .arg(biosFile("32X_G_BIOS.BIN")));
    EXPECT_EQ(fileBytes(biosFile("32X_G_BIOS.BIN")), QByteArray(256, 'g'));

    QTemporaryDir unrelated;
    ASSERT_TRUE(writeBiosFile(QDir(unrelated.path()).filePath("x"), QByteArray(2048, 'x')));
    EXPECT_TRUE(BiosManager::import32xBios(unrelated.path(), data(), &errors).isEmpty());
    // An unrecognised file is silent beside recognised ones, but a folder without a single
    // supported image is an error that names the folder by its absolute path.
    EXPECT_EQ(errors, QStringLiteral("В каталоге %1 не найдены поддерживаемые оригинальные BIOS 32X (256, 2048 и 1024 "
                                     "байта).")
                          .arg(QDir(unrelated.path()).absolutePath()));
}

} // namespace
