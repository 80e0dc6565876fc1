// What the update dialog shows in each state.
#include "update/update_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>

namespace {

// The dialog is shown before the test body runs because isVisible() on a child is true only while
// its parents are shown too. The helpers look their widget up by object name on each call and use
// the result unchecked, so renaming a widget in the dialog makes status() dereference null.
class UpdateDialogTest : public ::testing::Test {
protected:
    UpdateDialogTest() { dialog->show(); }
    ~UpdateDialogTest() override { delete dialog; }

    QString status() const { return dialog->findChild<QLabel*>(QStringLiteral("updateStatus"))->text(); }
    QPushButton* primary() const { return dialog->findChild<QPushButton*>(QStringLiteral("updatePrimaryButton")); }
    QProgressBar* bar() const { return dialog->findChild<QProgressBar*>(QStringLiteral("updateProgress")); }
    QPlainTextEdit* notes() const { return dialog->findChild<QPlainTextEdit*>(QStringLiteral("updateReleaseNotes")); }

    // Has no parent widget, so the destructor has to delete it.
    UpdateDialog* dialog = new UpdateDialog;
};

TEST_F(UpdateDialogTest, ProgressInMebibytes)
{
    dialog->showRelease(QStringLiteral("1.10.0"), QStringLiteral("n"));
    // 5242880 is 5 × 1048576 and 10485760 is 10 × 1048576, hence 5.0 of 10.0 in the text and 50 on
    // the bar.
    dialog->showProgress(5242880, 10485760);
    EXPECT_EQ(status(), QStringLiteral("Загрузка: 5.0 / 10.0 МиБ"));
    EXPECT_EQ(bar()->value(), 50);
    EXPECT_EQ(bar()->maximum(), 100);
    EXPECT_FALSE(primary()->isEnabled());
    // More received than the total would be 200 percent; the bar stops at its maximum.
    dialog->showProgress(20, 10);
    EXPECT_EQ(bar()->value(), 100);
    // With a total of zero there is no percentage to give, so the text drops its numbers. A
    // QProgressBar whose minimum and maximum are both 0 draws the moving busy indicator.
    dialog->showProgress(0, 0);
    EXPECT_EQ(status(), QStringLiteral("Загрузка обновления…"));
    EXPECT_EQ(bar()->maximum(), 0) << "busy";
}

TEST_F(UpdateDialogTest, StatesAndThePrimaryButton)
{
    EXPECT_EQ(dialog->objectName(), QStringLiteral("updateDialog"));
    // Checking is the state of a new dialog, before any show call.
    EXPECT_EQ(status(), QStringLiteral("Проверка обновлений…"));
    EXPECT_FALSE(primary()->isEnabled());
    QSignalSpy install(dialog, &UpdateDialog::installRequested);
    QSignalSpy check(dialog, &UpdateDialog::checkRequested);

    dialog->showUpToDate();
    EXPECT_EQ(status(), QStringLiteral("Установлена последняя версия."));
    // click() does nothing on a disabled button, so the count also proves that this state enabled
    // it again. One button serves both signals, and the state decides which of them a click emits.
    primary()->click();
    EXPECT_EQ(check.size(), 1);

    // Empty notes are replaced by a placeholder text instead of leaving the field blank.
    dialog->showRelease(QStringLiteral("1.10.0"), QString());
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("updateNewVersion"))->text(), QStringLiteral("Новая версия: 1.10.0"));
    EXPECT_EQ(notes()->toPlainText(), QStringLiteral("Описание выпуска отсутствует."));
    EXPECT_EQ(primary()->text(), QStringLiteral("Скачать и установить"));
    primary()->click();
    EXPECT_EQ(install.size(), 1);

    // With true the release stays on offer after the failure: the notes remain and the button
    // installs. With false below, the notes go and the button checks again, which brings the count
    // of check to 2 since the spy has run from the start.
    dialog->showFailure(QStringLiteral("Не удалось установить обновление.\ndetail"), true);
    EXPECT_EQ(status(), QStringLiteral("Не удалось установить обновление.\ndetail"));
    EXPECT_EQ(primary()->text(), QStringLiteral("Скачать и установить"));
    EXPECT_TRUE(notes()->isVisible());
    dialog->showFailure(QStringLiteral("x"), false);
    EXPECT_EQ(primary()->text(), QStringLiteral("Проверить снова"));
    EXPECT_FALSE(notes()->isVisible());
    primary()->click();
    EXPECT_EQ(check.size(), 2);

    dialog->showRestarting();
    EXPECT_EQ(status(), QStringLiteral("Обновление подготовлено. Перезапуск…"));
    EXPECT_FALSE(primary()->isEnabled());
}

// Without the release notes nothing takes spare height: each text keeps the
// height it needs, with no empty band around it; the notes get the rest.
TEST_F(UpdateDialogTest, TextsKeepTheirHeightWhateverIsHidden)
{
    // The 400 letters hold no space to break at, the hard case for a label that has to fit its
    // text into the dialog's width.
    const QString longFailure = QStringLiteral("Не удалось связаться с GitHub.\n") + QString(400, QLatin1Char('x'));
    // The release comes last because the height checks after the loop measure the state the loop
    // leaves behind.
    const std::function<void()> states[] = {
        [&] { dialog->showChecking(); },
        [&] { dialog->showUpToDate(); },
        [&] { dialog->showFailure(longFailure, false); },
        [&] { dialog->showProgress(1048576, 4194304); },
        [&] { dialog->showRestarting(); },
        [&] { dialog->showRelease(QStringLiteral("1.10.0"), QStringLiteral("Fixes.")); },
    };
    for (std::size_t index = 0; index < std::size(states); ++index) {
        SCOPED_TRACE(index);
        states[index]();
        // Layout changes are posted as events; without this the labels would still have the
        // heights of the previous state.
        QCoreApplication::processEvents();
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            // A hidden label is not laid out, so its height says nothing about this state.
            if (label->isHidden())
                continue;
            // The height of a wrapping label depends on its width, so it is asked for at the width
            // the label really has; sizeHint() would assume a width of its own.
            const int needed = label->hasHeightForWidth() ? label->heightForWidth(label->width())
                                                          : label->sizeHint().height();
            EXPECT_LE(label->height(), needed) << label->objectName().toStdString();
        }
    }
    EXPECT_GE(notes()->height(), 100);
    EXPECT_GE(dialog->height(), 340) << "the release opens at the release height";
}

TEST_F(UpdateDialogTest, NotesAreCutAndKeptWhenShownAgain)
{
    // 400 lines of 99 letters and a newline make 40000 characters. Trimming drops the last
    // newline, and the cut at 32768 then falls 68 letters into the 328th line.
    QString long40k;
    for (int line = 0; line < 400; ++line)
        long40k += QString(99, QLatin1Char('a' + line % 26)) + QLatin1Char('\n');
    dialog->showRelease(QStringLiteral("2.0.0"), long40k);
    EXPECT_EQ(notes()->toPlainText(), long40k.trimmed().left(32768));
    // Halfway down, a jump to either end would show. Were the text short enough to fit, the
    // position would be 0 and the comparison below would prove nothing, hence the assertion.
    notes()->verticalScrollBar()->setValue(notes()->verticalScrollBar()->maximum() / 2);
    const int position = notes()->verticalScrollBar()->value();
    ASSERT_GT(position, 0);
    dialog->showRelease(QStringLiteral("2.0.0"), long40k);
    EXPECT_EQ(notes()->verticalScrollBar()->value(), position);
}

TEST_F(UpdateDialogTest, ReturnInstallsEvenWhenCloseHasTheFocus)
{
    QSignalSpy install(dialog, &UpdateDialog::installRequested);
    dialog->showRelease(QStringLiteral("1.10.0"), QString());
    QPushButton* close = nullptr;
    // Close is found as the button that is not the primary one; with a third button in the dialog
    // the last one found would be taken.
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button != primary())
            close = button;
    }
    ASSERT_NE(close, nullptr);
    close->setFocus();
    // The key goes to Close itself. One install request and a dialog still visible show that
    // Return did not press the focused button.
    QTest::keyClick(close, Qt::Key_Return);
    EXPECT_EQ(install.size(), 1);
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(UpdateDialogTest, CheckBoxEmitsOnlyForTheUser)
{
    QSignalSpy changed(dialog, &UpdateDialog::checkOnStartupChanged);
    // Setting the box from code must stay silent. It also fixes the start at off, so the click
    // turns it on and the signal carries true.
    dialog->setCheckOnStartup(false);
    EXPECT_TRUE(changed.isEmpty());
    dialog->findChild<QCheckBox*>(QStringLiteral("updateCheckOnStartup"))->click();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_TRUE(changed.first().first().toBool());
}

} // namespace
