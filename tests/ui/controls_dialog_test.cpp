// The least controls dialog: OK applies only a valid page, Cancel writes
// nothing, and the view state is kept for the next opening.
#include "input/input_manager.h"
#include "ui/controls_dialog.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ControlsDialogTest : public ::testing::Test {
protected:
    // The order of these three members matters: the path is built from the directory and the input
    // manager from the path, and members are initialised in the order they are declared.
    QTemporaryDir data;
    QString settingsPath = QDir(data.path()).filePath(QStringLiteral("settings.ini"));
    InputManager input {settingsPath};

    // Gives an empty array when the file does not exist yet, so a first write shows up as a
    // difference too.
    QByteArray settingsBytes() const
    {
        QFile file(settingsPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Finds a button by its visible text, the first match winning. It returns null when there is
    // none, and startKeyCapture uses the result unchecked.
    static QPushButton* button(QWidget& parent, const QString& text)
    {
        for (QPushButton* candidate : parent.findChildren<QPushButton*>()) {
            if (candidate->text() == text)
                return candidate;
        }
        return nullptr;
    }

    // Starts a key capture of the first row's keyboard cell.
    static void startKeyCapture(ControlsDialog& dialog)
    {
        auto* table = dialog.page()->findChild<QTableWidget*>(QStringLiteral("gameMappingTable"));
        // The assign button works on the current cell, so the cell is selected before the click.
        table->setCurrentCell(0, 1);
        button(*dialog.page(), QStringLiteral("Назначить"))->click();
    }
};

TEST_F(ControlsDialogTest, CancelWritesNothingAndOkWaitsForAValidPage)
{
    const QByteArray before = settingsBytes();
    {
        ControlsDialog dialog(&input, false, {}, nullptr);
        dialog.show();
        startKeyCapture(dialog);
        // This completes the capture, so the page holds a real change when the dialog is rejected.
        QTest::keyClick(dialog.page(), Qt::Key_T);
        dialog.reject();
    }
    EXPECT_EQ(settingsBytes(), before);

    ControlsDialog dialog(&input, false, {}, nullptr);
    dialog.show();
    startKeyCapture(dialog);
    // The capture is still waiting for a key, so OK must neither close the dialog nor store
    // anything; the next key press completes the page and the second OK goes through.
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible()) << "a pending capture keeps the dialog open";
    EXPECT_EQ(dialog.messageLabel()->text(), QStringLiteral("Завершите или отмените текущее назначение."));
    QTest::keyClick(dialog.page(), Qt::Key_T);
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_NE(settingsBytes(), before);
}

TEST_F(ControlsDialogTest, ViewStateAndHardwareLockReachThePage)
{
    ControlsDialog::Memory memory;
    {
        ControlsDialog dialog(&input, false, memory, nullptr);
        auto* tabs = dialog.page()->findChild<QTabBar*>(QStringLiteral("mappingTabs"));
        // The last tab is the one that the page reports as commandTab.
        tabs->setCurrentIndex(tabs->count() - 1);
        // Copied out before the dialog goes out of scope, then handed to the second one as its
        // starting state.
        memory = dialog.memory();
    }
    // The second argument is the hardware lock: with it the adapter box is disabled.
    ControlsDialog dialog(&input, true, memory, nullptr);
    EXPECT_TRUE(dialog.page()->viewState().commandTab);
    EXPECT_FALSE(dialog.page()->findChild<QWidget*>(QStringLiteral("adapterBox"))->isEnabled());
}

} // namespace
