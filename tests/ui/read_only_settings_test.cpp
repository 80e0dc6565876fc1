// A window whose settings file takes no writes: the user hears it once a
// run, in a warning box and on stderr, at the first moment the settings
// cannot be kept (at start, at OK in Settings, at a change of the input
// settings, at quit); what was chosen stays in force.
#include "input/input_manager.h"
#include "support/read_only_folder.h"
#include "tests/ui/stderr_capture.h"
#include "tests/ui/window_fixture.h"
#include "ui/settings_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <optional>

namespace {

enum class Step { Start, SettingsOk, InputChange, Quit };

class ReadOnlySettings : public WindowFixture {
protected:
    // One step of a run, with what it told: the boxes and the lines on
    // stderr that name the settings file (the audio back-end may add its own).
    struct Told {
        QStringList boxes;
        int openedBoxes = 0;
        QStringList settingsLines;
    };

    Told run(Step step)
    {
        const qsizetype boxesBefore = prompts.warnings.size();
        const int openedBefore = prompts.openedWarnings;
        Told told;
        const QString text = QString::fromUtf8(stderrOf([&] { perform(step); }));
        for (const QString& line : text.split(u'\n')) {
            if (line.contains(settingsPath()))
                told.settingsLines.append(line);
        }
        told.boxes = prompts.warnings.mid(boxesBefore);
        told.openedBoxes = prompts.openedWarnings - openedBefore;
        return told;
    }

    void perform(Step step)
    {
        switch (step) {
        case Step::Start:
            createWindow();
            QTest::qWait(0);
            break;
        case Step::SettingsOk:
            acceptFastForwardFactor(0);
            break;
        case Step::InputChange: {
            auto* input = window->findChild<InputManager*>();
            input->setMouseCaptureEnabled(!input->mouseCaptureEnabled());
            break;
        }
        case Step::Quit:
            window->close();
            break;
        }
    }

    void acceptFastForwardFactor(int factor)
    {
        prompts.dialogHandler = [factor](QDialog& shown) {
            auto& dialog = static_cast<SettingsDialog&>(shown);
            auto* box = dialog.findChild<QComboBox*>(QStringLiteral("fastForwardFactor"));
            box->setCurrentIndex(box->findData(factor));
            dialog.findChild<QDialogButtonBox*>(QStringLiteral("settingsButtons"))
                ->button(QDialogButtonBox::Ok)
                ->click();
            return dialog.result();
        };
        window->showSettingsDialog(0);
    }

    QString notSaved(const QString& cause) const
    {
        return QStringLiteral("Не удалось сохранить настройки в %1: %2. Изменённые настройки действуют до выхода из "
                              "программы.")
            .arg(settingsPath(), cause);
    }
};

// How the settings stop taking writes.
enum class Lock {
    Folder,      // the data folder and all in it read-only
    File,        // settings.ini alone read-only
    FolderInPlace // a folder where settings.ini belongs (holds for a superuser too)
};

struct Refusal {
    const char* name;
    // Before this step the settings stop taking writes.
    Step lockedBefore;
    Lock lock;
    // The cause the message names.
    const char* cause;
};

class ReadOnlySettingsRuns : public ReadOnlySettings, public ::testing::WithParamInterface<Refusal> {
protected:
    void lock(Lock kind, std::optional<ReadOnlyFolder>& locked)
    {
        switch (kind) {
        case Lock::Folder:
            locked.emplace(data.path());
            if (!locked->refusesWrites())
                GTEST_SKIP() << "a read-only folder takes writes here (a superuser outside without-write-override)";
            break;
        case Lock::File: {
            ASSERT_TRUE(QFile::setPermissions(settingsPath(), QFile::ReadOwner));
            QFile probe(settingsPath());
            if (probe.open(QIODevice::ReadWrite))
                GTEST_SKIP() << "a read-only file takes writes here (a superuser outside without-write-override)";
            break;
        }
        case Lock::FolderInPlace:
            ASSERT_TRUE(QFile::remove(settingsPath()));
            ASSERT_TRUE(QDir().mkdir(settingsPath()));
            break;
        }
    }
};

TEST_P(ReadOnlySettingsRuns, AreToldOnceAtTheFirstStepThatCannotKeepThem)
{
    const Refusal refusal = GetParam();
    writeSettings({{QStringLiteral("emulation/fastForwardFactor"), 4}});
    std::optional<ReadOnlyFolder> locked;
    const QString message = notSaved(QString::fromUtf8(refusal.cause));
    for (const Step step : {Step::Start, Step::SettingsOk, Step::InputChange, Step::Quit}) {
        SCOPED_TRACE(int(step));
        if (step == refusal.lockedBefore) {
            lock(refusal.lock, locked);
            if (IsSkipped() || HasFatalFailure())
                return;
        }
        const Told told = run(step);
        if (step == refusal.lockedBefore) {
            EXPECT_EQ(told.boxes, QStringList {message});
            EXPECT_EQ(told.settingsLines, QStringList {message});
            // The window goes with the close: there the box waits for the user.
            EXPECT_EQ(told.openedBoxes, step == Step::Quit ? 0 : 1);
        } else {
            EXPECT_TRUE(told.boxes.isEmpty()) << told.boxes.join(u'\n').toStdString();
            EXPECT_TRUE(told.settingsLines.isEmpty()) << told.settingsLines.join(u'\n').toStdString();
        }
    }
    EXPECT_EQ(port.calls.count(QStringLiteral("setFastForwardFactor(0)")), 1) << "the choice is in force";
}

INSTANTIATE_TEST_SUITE_P(Refusals, ReadOnlySettingsRuns,
                         ::testing::Values(
                             Refusal {"FolderAtStart", Step::Start, Lock::Folder, "Permission denied"},
                             Refusal {"FileAtStart", Step::Start, Lock::File, "Permission denied"},
                             Refusal {"FolderInTheFilesPlaceAtStart", Step::Start, Lock::FolderInPlace, "Is a directory"},
                             Refusal {"FolderInTheFilesPlaceBeforeSettingsOk", Step::SettingsOk, Lock::FolderInPlace,
                                      "Is a directory"},
                             Refusal {"FolderBeforeSettingsOk", Step::SettingsOk, Lock::Folder, "Permission denied"},
                             Refusal {"FolderBeforeAnInputChange", Step::InputChange, Lock::Folder,
                                      "Permission denied"},
                             Refusal {"FolderBeforeQuit", Step::Quit, Lock::Folder, "Permission denied"}),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// A data folder that takes writes hears nothing, and the check leaves no
// file of its own behind.
TEST_F(ReadOnlySettings, AWritableFolderIsToldNothingAndKeepsTheChoices)
{
    for (const Step step : {Step::Start, Step::SettingsOk, Step::InputChange, Step::Quit}) {
        SCOPED_TRACE(int(step));
        const Told told = run(step);
        EXPECT_TRUE(told.boxes.isEmpty()) << told.boxes.join(u'\n').toStdString();
        EXPECT_TRUE(told.settingsLines.isEmpty()) << told.settingsLines.join(u'\n').toStdString();
    }
    EXPECT_EQ(storedSetting(QStringLiteral("emulation/fastForwardFactor")).toInt(), 0);
    EXPECT_EQ(QDir(data.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("settings.ini")});
}

// A close by a termination signal waits for nobody: the failure at quit
// goes to stderr alone.
TEST_F(ReadOnlySettings, ACloseWithoutQuestionsTellsStderrAlone)
{
    createWindow();
    QTest::qWait(0);
    const ReadOnlyFolder locked(data.path());
    if (!locked.refusesWrites())
        GTEST_SKIP() << "a read-only folder takes writes here (a superuser outside without-write-override)";
    const QString text = QString::fromUtf8(stderrOf([&] { window->closeWithoutQuestions(); }));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(prompts.warnings.isEmpty());
    EXPECT_TRUE(text.contains(notSaved(QStringLiteral("Permission denied")) + u'\n')) << text.toStdString();
}

// The smoke test shows no box; stderr still hears it once.
TEST_F(ReadOnlySettings, TheSmokeTestTellsStderrAlone)
{
    const ReadOnlyFolder locked(data.path());
    if (!locked.refusesWrites())
        GTEST_SKIP() << "a read-only folder takes writes here (a superuser outside without-write-override)";
    const QString text = QString::fromUtf8(stderrOf([&] {
        createWindow(true);
        QTest::qWait(0);
        acceptFastForwardFactor(0);
        window->close();
    }));
    EXPECT_TRUE(prompts.warnings.isEmpty());
    EXPECT_EQ(text.count(settingsPath()), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(notSaved(QStringLiteral("Permission denied")) + u'\n')) << text.toStdString();
}

} // namespace
