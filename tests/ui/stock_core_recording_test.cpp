// Input recordings of a Sega CD game on a core without BRAM access, through
// the whole program (stock_core_window.h). Every start of a recording saves
// the state it would go back to, and the state of a Sega CD game holds its
// BRAM: Start recording… cannot save it, and neither can Play… nor Continue
// recording… with a recording made on a core with BRAM access. Each refusal
// is told in the window and on stderr, and no file is written.
#include "support/bios_images.h"
#include "support/file_bytes.h"
#include "testcore/fixture/disc_writer.h"
#include "tests/ui/stderr_capture.h"
#include "tests/ui/stock_core_window.h"

#include <QFileInfo>

namespace {

class StockCoreRecording : public StockCoreWindow {
protected:
    // The recording is made first: one console at a time is the process's
    // primary one, so the full core's session ends before the window's
    // session starts.
    void SetUp() override
    {
        cue = writeDisc(data.path());
        made = recordOnAFullCore(cue);
        StockCoreWindow::SetUp();
        ASSERT_TRUE(writeSegaCdBios(data.filePath(QStringLiteral("bios/dumps/J.bin")), 'J'));
    }

    // A Japanese Sega CD disc with its BIOS in the given data folder.
    QString writeDisc(const QString& folder) const
    {
        const std::vector<uint8_t> track = vcstandin::buildDataTrack({});
        QFile bin(QDir(folder).filePath(QStringLiteral("track01.bin")));
        EXPECT_TRUE(bin.open(QIODevice::WriteOnly));
        bin.write(reinterpret_cast<const char*>(track.data()), qsizetype(track.size()));
        bin.close();
        const QString cue = QDir(folder).filePath(QStringLiteral("disc.cue"));
        QFile sheet(cue);
        EXPECT_TRUE(sheet.open(QIODevice::WriteOnly));
        sheet.write(QByteArray::fromStdString(vcstandin::cueSheetText({{"track01.bin"}}, false)));
        return cue;
    }

    // A recording of the disc made on the stand-in with BRAM access.
    QString recordOnAFullCore(const QString& cue)
    {
        QTemporaryDir full;
        EXPECT_TRUE(writeSegaCdBios(QDir(full.path()).filePath(QStringLiteral("bios/dumps/J.bin")), 'J'));
        EmulationSession recorder(QStringLiteral(VC_CORE_DIR "/vcstandin-bram_libretro.so"), full.path());
        QStringList errors;
        QObject::connect(&recorder, &EmulationSession::errorOccurred, [&](const QString& text) { errors << text; });
        QSignalSpy loaded(&recorder, &EmulationSession::gameLoaded);
        QSignalSpy status(&recorder, &EmulationSession::movieStatusChanged);
        const QString movie = data.filePath(QStringLiteral("full.vcm"));
        EXPECT_TRUE(recorder.openGame(cue, -1, true));
        EXPECT_TRUE(waitFor([&] { return !loaded.isEmpty(); })) << errors.join(u'\n').toStdString();
        EXPECT_TRUE(recorder.startMovieRecording(movie));
        EXPECT_TRUE(waitFor([&] { return !status.isEmpty(); }));
        QTest::qWait(300);
        EXPECT_TRUE(recorder.stopMovie());
        EXPECT_TRUE(waitFor([&] { return QFileInfo(movie).size() > 0 && !recorder.isMovieFileOperationPending(); }));
        recorder.stop();
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        return movie;
    }

    // What the window and stderr say after an entry of the Input menu is
    // chosen with the file answer.
    void expectRefused(const char* entry, const QString& answer, const QString& said)
    {
        SCOPED_TRACE(entry);
        prompts.warnings.clear();
        prompts.fileAnswers.push_back(answer);
        QAction* chosen = action(QString::fromLatin1(entry));
        ASSERT_TRUE(waitFor([&] { return chosen->isEnabled(); }));
        const QByteArray errors = stderrOf([&] {
            chosen->trigger();
            waitFor([&] { return !prompts.warnings.isEmpty(); });
        });
        EXPECT_EQ(prompts.warnings, QStringList {said});
        EXPECT_NE(errors.indexOf(said.toUtf8()), -1) << errors.constData();
        EXPECT_FALSE(session->isMovieFileOperationPending());
    }

    QString cue;
    QString made;
};

TEST_F(StockCoreRecording, ASegaCdGameIsNeitherRecordedNorPlayedBack)
{
    openGame(cue);
    expectRefused("movieRecord", data.filePath(QStringLiteral("new.vcm")),
                  QStringLiteral("Не удалось сохранить текущее состояние перед началом записи."));
    EXPECT_FALSE(QFileInfo::exists(data.filePath(QStringLiteral("new.vcm"))));
    const QByteArray recorded = fileBytes(made);
    const QString loading = QStringLiteral("Не удалось сохранить текущее состояние перед загрузкой записи.");
    expectRefused("moviePlay", made, loading);
    expectRefused("movieResume", made, loading);
    EXPECT_EQ(fileBytes(made), recorded) << "the recording is left as it was";
}

} // namespace
