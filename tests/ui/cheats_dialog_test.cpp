// The cheats window on its own: display order, apply, new rows, the row
// numbers of errors, the import merge and its report, and export.
#include "ui/cheats_dialog.h"

#include "cheats/cheat_codes.h"
#include "media/qt_printers.h"
#include "support/file_bytes.h"
#include "tests/ui/scripted_prompts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Exercises CheatsDialog without its owner: lists go in through the constructor, edits go through
// the real table and buttons, and cheats() gives the outcome. The file prompts are scripted, so
// import and export run on real files in a temporary folder. Two orders matter throughout. The
// table shows enabled rows first, while the returned and exported lists keep the order of
// creation. The edits reach cheats() only through a successful Save.
const CheatEntry kA {QStringLiteral("AAAA-AAAA"), QStringLiteral("A"), false};
// Enabled, while the entry before it is not, so the list {kA, kB} is shown as B, A. A test that
// mixed up the two orders would fail.
const CheatEntry kB {QStringLiteral("BBBB-BBBB"), QStringLiteral("B"), true};

class CheatsDialogTest : public ::testing::Test {
protected:
    // Serves as the dialog's start directory and holds the imported and exported files. The folder
    // and the prompts are declared before the dialog, so they are destroyed after it.
    QTemporaryDir folder;
    ScriptedPrompts prompts;
    std::unique_ptr<CheatsDialog> dialog;

    // The reference is good only until the next call, which replaces the dialog.
    CheatsDialog& open(const CheatList& cheats, const QString& game = QStringLiteral("Game"))
    {
        dialog = std::make_unique<CheatsDialog>(cheats, kCheatSystemMegaDrive, game, nullptr, folder.path(), prompts);
        return *dialog;
    }

    QTableWidget* table() const { return dialog->findChild<QTableWidget*>(QStringLiteral("cheatsTable")); }
    QPushButton* button(const QString& name) const { return dialog->findChild<QPushButton*>(name); }
    QLabel* message() const { return dialog->findChild<QLabel*>(QStringLiteral("cheatsMessage")); }

    // Reads column 1 from top to bottom, so the result is the display order; column 0 holds the
    // check box.
    QStringList shownCodes() const
    {
        QStringList codes;
        for (int row = 0; row < table()->rowCount(); ++row)
            codes << table()->item(row, 1)->text();
        return codes;
    }

    // The result code of a dialog starts as Rejected, so a Save that fails validation and leaves
    // the window open reads as false.
    bool apply()
    {
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
        return dialog->result() == QDialog::Accepted;
    }

    // Imports a .cht file with the given bytes through the import button.
    void importBytes(const QByteArray& bytes)
    {
        const QString path = folder.filePath(QStringLiteral("import.cht"));
        ASSERT_TRUE(writeBytes(path, bytes));
        // The answer must be queued before the click, because the prompt is asked while click()
        // runs.
        prompts.fileAnswers.push_back(path);
        button(QStringLiteral("importChtButton"))->click();
    }

    // Numbers the entries from 0 and marks them enabled; {"X"} gives a count of 1 and then
    // cheat0_desc "d0", cheat0_code "X" and cheat0_enable true.
    static QByteArray chtFile(const QList<QByteArray>& codes)
    {
        QByteArray file = "cheats = " + QByteArray::number(codes.size()) + "\n";
        for (qsizetype i = 0; i < codes.size(); ++i) {
            const QByteArray key = "cheat" + QByteArray::number(i);
            file += key + "_desc = \"d" + QByteArray::number(i) + "\"\n" + key + "_code = \"" + codes[i] + "\"\n"
                + key + "_enable = true\n";
        }
        return file;
    }
};

TEST_F(CheatsDialogTest, EnabledRowsShowFirstAndApplyReturnsCreationOrder)
{
    open({kA, kB});
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Читы — Game"));
    EXPECT_EQ(shownCodes(), (QStringList {kB.code, kA.code}));
    ASSERT_TRUE(apply());
    EXPECT_EQ(dialog->cheats(), (CheatList {kA, kB}));
}

// The new row goes below the enabled rows and above the disabled ones, here to index 1, although
// it is the last in order of creation.
TEST_F(CheatsDialogTest, ANewRowStartsCheckedWithItsEditorOpen)
{
    open({kA, kB});
    button(QStringLiteral("addCheatButton"))->click();
    EXPECT_EQ(shownCodes(), (QStringList {kB.code, QString(), kA.code}));
    EXPECT_EQ(table()->item(1, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(table()->currentRow(), 1);
    EXPECT_EQ(table()->currentColumn(), 1);
    // An item view creates its editors as children of the viewport, which is how the open one is
    // found.
    const auto* editor = table()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr) << "the code editor is open";
    EXPECT_EQ(editor->maxLength(), kMaxCheatCodeLength);

    // The empty row is the second one shown, whatever its place in the list.
    EXPECT_FALSE(apply());
    // The dialog itself is never shown, so isVisible() would be false here; isVisibleTo() asks
    // only whether the label would appear with it.
    EXPECT_TRUE(message()->isVisibleTo(dialog.get()));
    // The number is the table row counted from 1. By order of creation the empty entry would be
    // number 3.
    EXPECT_EQ(message()->text(), QStringLiteral("Строка 2: неверный формат кода."));
    EXPECT_EQ(message()->styleSheet(), QStringLiteral("color: #c84a3a;"));
    EXPECT_EQ(dialog->cheats(), (CheatList {kA, kB}));

    // Saving trims the code and puts it in upper case. The entry then comes last in the returned
    // list, though it is shown second.
    table()->item(1, 1)->setText(QStringLiteral(" cccc-cccc "));
    ASSERT_TRUE(apply());
    EXPECT_EQ(dialog->cheats(), (CheatList {kA, kB, {QStringLiteral("CCCC-CCCC"), QString(), true}}));
}

TEST_F(CheatsDialogTest, TogglesResortOnceAndListActionsFollowTheTable)
{
    open({kA, kB});
    // Row 1 is A and row 0 is B. Sorting right after the first toggle would move the rows, and the
    // second toggle could then hit the wrong one.
    table()->item(1, 0)->setCheckState(Qt::Checked);
    table()->item(0, 0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(shownCodes(), (QStringList {kB.code, kA.code})) << "the order waits for the event loop";
    QApplication::processEvents();
    EXPECT_EQ(shownCodes(), (QStringList {kA.code, kB.code}));

    button(QStringLiteral("disableAllCheatsButton"))->click();
    EXPECT_EQ(table()->item(0, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(shownCodes(), (QStringList {kA.code, kB.code}));
    EXPECT_FALSE(button(QStringLiteral("disableAllCheatsButton"))->isEnabled());

    // The order is now A, B, so row 1 removes B.
    table()->selectRow(1);
    button(QStringLiteral("removeCheatButton"))->click();
    EXPECT_EQ(shownCodes(), QStringList {kA.code});
    button(QStringLiteral("clearAllCheatsButton"))->click();
    EXPECT_EQ(table()->rowCount(), 0);
    EXPECT_FALSE(button(QStringLiteral("clearAllCheatsButton"))->isEnabled());
    dialog->reject();
    EXPECT_EQ(dialog->cheats(), (CheatList {kA, kB})) << "cancel keeps the given list";
}

// The existing entry matches cheat0 once spaces and case are evened out. cheat1 has the same two
// parts in the other order and counts as a different code.
TEST_F(CheatsDialogTest, ImportMergesDisabledAndReports)
{
    open({{QStringLiteral("ABCD-EFGH+1234-5678"), QStringLiteral("x"), true}});
    importBytes("cheats = 5\n"
                "cheat0_desc = \"same\"\ncheat0_code = \" abcd-efgh + 1234-5678 \"\n"
                "cheat1_desc = \"swapped\"\ncheat1_code = \"1234-5678+ABCD-EFGH\"\n"
                "cheat2_desc = \"new\"\ncheat2_code = \"FF0000:0001\"\ncheat2_enable = true\n"
                "cheat3_code = \"\"\n"
                "cheat4_code = \"FF0000:0002\"\ncheat4_handler = 1\n"
                "cheat5_code = \"\"\n");
    EXPECT_EQ(shownCodes(), (QStringList {QStringLiteral("ABCD-EFGH+1234-5678"), QStringLiteral("1234-5678+ABCD-EFGH"),
                                          QStringLiteral("FF0000:0001")}));
    // cheat2 is marked enabled in the file, yet imported entries start switched off.
    EXPECT_EQ(table()->item(2, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(message()->styleSheet(), QString());
    // Of six entries, 1 and 2 are added; 0, 3, 4 and 5 are skipped, so the duplicate is counted
    // under both headings. The label shows the first two warnings and the number of the rest, and
    // the tooltip goes on to the last one.
    EXPECT_EQ(message()->text(), QStringLiteral("Импортировано: 2; пропущено: 4. Уже в списке: 1.\n"
                                                "В файле указано 5 читов, найдено 6.\n"
                                                "Чит 3: код отсутствует.\n"
                                                "Ещё предупреждений: 2."));
    EXPECT_TRUE(message()->toolTip().endsWith(QStringLiteral("Чит 5: код отсутствует.")));
    EXPECT_EQ(prompts.fileRequests.last().title, QStringLiteral("Загрузить RetroArch CHT"));
    EXPECT_EQ(prompts.fileRequests.last().directory, folder.path());
    EXPECT_EQ(prompts.fileRequests.last().filter, QStringLiteral("Файлы RetroArch CHT (*.cht);;Все файлы (*)"));
}

TEST_F(CheatsDialogTest, AnImportThatDoesNotFitAddsNothing)
{
    CheatList full;
    // Gives distinct codes at even offsets: FF0000:0001 for 0, FF0002:0001 for 1, and so on up to
    // the limit.
    for (int i = 0; i < kMaxCheatEntries; ++i)
        full.append({QStringLiteral("FF%1:0001").arg(i * 2, 4, 16, QLatin1Char('0')).toUpper(), QString(), false});
    open(full);
    EXPECT_FALSE(button(QStringLiteral("addCheatButton"))->isEnabled());
    // The first code is already in the list and needs no room; only the second is new, hence the 1
    // in the message. An import is taken whole or not at all.
    importBytes(chtFile({"FF0000:0001", "ABCD-EFGH"}));
    EXPECT_EQ(message()->text(),
              QStringLiteral("Импорт не выполнен: 1 новых записей не помещаются в список из 4096."));
    EXPECT_EQ(message()->styleSheet(), QStringLiteral("color: #c84a3a;"));
    EXPECT_EQ(table()->rowCount(), kMaxCheatEntries);

    // A count line without a single cheat entry is not enough for a file to be accepted.
    importBytes("cheats = 2\n");
    EXPECT_EQ(message()->text(), QStringLiteral("Файл не похож на RetroArch .cht: отсутствуют записи cheats."));
}

TEST_F(CheatsDialogTest, ExportWritesTheValidatedListUnderTheGamesName)
{
    open({kA, kB}, QStringLiteral(" A/B:C "));
    const QString target = folder.filePath(QStringLiteral("chosen.cht"));
    prompts.fileAnswers.push_back(target);
    button(QStringLiteral("exportChtButton"))->click();
    EXPECT_EQ(prompts.fileRequests.last().title, QStringLiteral("Сохранить RetroArch CHT"));
    // The suggested name goes along in the directory argument. Outer spaces are dropped, and the
    // slash and colon become underscores.
    EXPECT_EQ(prompts.fileRequests.last().directory, QDir(folder.path()).filePath(QStringLiteral("A_B_C.cht")));
    EXPECT_EQ(message()->text(), QStringLiteral("CHT сохранён: %1").arg(target));
    // A is written first although B stands on top in the table, so the file follows the order of
    // creation.
    EXPECT_TRUE(fileBytes(target).startsWith("cheats = 2\n\ncheat0_desc = \"A\"\n"));

    // Nothing chosen: no message change, no file.
    button(QStringLiteral("exportChtButton"))->click();
    EXPECT_EQ(message()->text(), QStringLiteral("CHT сохранён: %1").arg(target));
}

// Each character that can't stand in a file name becomes one underscore, the tab included. A blank
// name falls back to cheats, and a long one is cut to 80 characters before the extension is added.
TEST(CheatsDialogNames, DefaultExportNames)
{
    EXPECT_EQ(CheatsDialog::defaultExportName(QStringLiteral("A/B:C")), QStringLiteral("A_B_C.cht"));
    EXPECT_EQ(CheatsDialog::defaultExportName(QStringLiteral("  ")), QStringLiteral("cheats.cht"));
    EXPECT_EQ(CheatsDialog::defaultExportName(QStringLiteral("a\tb*?\"<>|\\")), QStringLiteral("a_b_______.cht"));
    EXPECT_EQ(CheatsDialog::defaultExportName(QString(90, u'x')), QString(80, u'x') + QStringLiteral(".cht"));
}

} // namespace
