// The report of a failed earlier update. This program has a folder of its
// own, so the report file beside it concerns no other test.
#include "app/text_lookup.h"
#include "app/update_failure_report.h"

#include "platform/executable_path.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Built from the executable's directory, not the working directory, so the tests find the same
// file wherever they are started from.
QString reportPath()
{
    return QDir(QString::fromStdString(vc::platform::executableDirectory()))
        .filePath(QStringLiteral(".vimo-update-error.txt"));
}

void writeReport(const QString& text)
{
    // The file closes when this function returns, so the whole text is on disk before the dialog
    // code reads it.
    QFile file(reportPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

class UpdateFailureReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both folders are empty, so the texts expected below do not depend on translations
        // present on the machine.
        const QTemporaryDir empty;
        loadTranslations(empty.path(), empty.path());
    }
    // Runs after a failed assertion too, so a leftover report can't reach the next test.
    void TearDown() override { QFile::remove(reportPath()); }

    QWidget mainWindow;
};

TEST_F(UpdateFailureReport, ShowsHeaderBlankLineAndTheFirst8192CharactersAsPlainText)
{
    // Markup stays as it is: the box shows plain text.
    QString failure = QStringLiteral("<b>failed</b> ");
    // The prefix has 14 characters and 19986 digits follow, so the text is exactly 20000 long,
    // well past the 8192 limit.
    for (int i = 0; failure.size() < 20000; ++i)
        failure += QString::number(i % 10);
    // The blanks around the text must go before the cut: if the leading three characters counted,
    // 8189 characters of the failure would remain, not 8192.
    writeReport(QStringLiteral("  \n") + failure + QStringLiteral("\n"));

    showUpdateFailureDialog(&mainWindow);
    auto* box = mainWindow.findChild<QMessageBox*>(QStringLiteral("updateFailureDialog"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("The previous update encountered an error.\n\n") + failure.left(8192));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Vimo Corvisio update"));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());
    EXPECT_TRUE(box->testAttribute(Qt::WA_DeleteOnClose));
    // The report is used up once shown, so a later start won't show it again.
    EXPECT_FALSE(QFile::exists(reportPath()));
    box->close();
}

TEST_F(UpdateFailureReport, ShowsNothingWithoutAReportOrForBlankText)
{
    // The first call finds no file, the second a file of white space, which must be removed
    // although no box appears.
    showUpdateFailureDialog(&mainWindow);
    writeReport(QStringLiteral(" \n\t "));
    showUpdateFailureDialog(&mainWindow);
    EXPECT_EQ(mainWindow.findChild<QMessageBox*>(), nullptr);
    EXPECT_FALSE(QFile::exists(reportPath()));
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
