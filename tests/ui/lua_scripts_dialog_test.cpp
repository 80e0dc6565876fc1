// The scripts window on its own, offscreen: rows and their states, the
// commands it sends, the log, the editor's saving and the exit guard. The
// file dialog and the questions are answered by scripted prompts.
#include "app/text_lookup.h"
#include "tests/ui/scripted_prompts.h"
#include "ui/lua_scripts_dialog.h"
#include "ui/lua_source_editor.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Expected texts go through the same kind of lookup by Russian source text as the interface, so
// they are not tied to one language.
QString tr(const char* source)
{
    return translateText(QString::fromUtf8(source));
}

ScriptMessage message(quint64 id, const QString& path, qint32 kind, const QString& text, qint32 line = 0)
{
    ScriptMessage made;
    made.scriptId = id;
    made.path = path;
    made.kind = kind;
    made.text = text;
    made.line = line;
    return made;
}

// No Lua runs behind the dialog. Commands it sends are just recorded by the spy, and the tests
// answer in the engine's place through applyScriptStates() and commandRejected().
class LuaScriptsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialog = std::make_unique<LuaScriptsDialog>(prompts, nullptr);
        commands = std::make_unique<QSignalSpy>(dialog.get(), &LuaScriptsDialog::commandRequested);
        // The lambda reads the member when called, so the dialog gets the fixture's current value,
        // which comes back as contextGeneration in its commands.
        dialog->setScriptsContextProvider([this] { return context; });
        dialog->setScriptingAvailable(true);
        // Shown because the tests ask isVisible(), which is false for children of a hidden window.
        dialog->show();
    }

    // Replaces an existing file, which lets a test change a script behind the dialog's back. The
    // file is closed on return, so the bytes are there for the next reader.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    QByteArray read(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // Finds by both type and object name, so renaming a widget or changing its class in the dialog
    // fails here with the name in the message.
    template <typename T>
    T* child(const char* name)
    {
        T* found = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QTreeWidget* list() { return child<QTreeWidget>("luaScripts"); }
    QListWidget* log() { return child<QListWidget>("luaLog"); }
    LuaSourceEditor* editor() { return child<LuaSourceEditor>("luaSource"); }
    QPushButton* button(const char* name) { return child<QPushButton>(name); }
    // Column 1 holds the state; column 0 holds the file name, with " *" after it while there are
    // edits.
    QString status(int row) { return list()->topLevelItem(row)->text(1); }
    QString lastLog() { return log()->count() ? log()->item(log()->count() - 1)->text() : QString(); }

    // Opens the file through the Open button and waits for it to be read.
    void open(const QString& path)
    {
        // The answer has to be queued before the click, since the dialog asks for the file while
        // handling it.
        prompts.fileAnswers.push_back(path);
        button("luaOpen")->click();
        // Relies on the opened script's row being the current one. Reading has ended, well or
        // badly, once the status is no longer the reading text.
        ASSERT_TRUE(waitUntil([&] { return status(list()->currentIndex().row()) != tr("Чтение скрипта…"); }));
    }

    // Presses the button and waits for the command it leads to.
    ScriptCommand press(const char* name)
    {
        // The command may come some time after the click, as the source is prepared first, so the
        // count is compared with the one before. Without a command in time the test fails and an
        // empty command is returned.
        const qsizetype before = commands->count();
        button(name)->click();
        EXPECT_TRUE(waitUntil([&] { return commands->count() > before; }));
        return commands->count() > before ? commands->last().at(0).value<ScriptCommand>() : ScriptCommand {};
    }

    // Waits until the current row's preparation or saving ended.
    void settle()
    {
        // For clicks that may rightly send no command, where press() would fail.
        ASSERT_TRUE(waitUntil([&] {
            const QString shown = status(list()->currentIndex().row());
            return shown != tr("Подготовка скрипта…") && shown != tr("Сохранение скрипта…");
        }));
    }

    // Replaces the editor's text as typing would.
    void edit(const QString& text)
    {
        // A click on an open editor's toggle would close it, hence the check.
        auto* toggle = child<QToolButton>("luaEditorToggle");
        if (!toggle->isChecked())
            toggle->click();
        ASSERT_FALSE(editor()->isReadOnly());
        // Inserting over the selection is an ordinary edit of the document; setPlainText() would
        // drop the undo history and load the text as new.
        editor()->selectAll();
        editor()->insertPlainText(text);
    }

    // The dialog is given prompts and its provider reads context, so both are declared before it
    // and outlive it. The spy goes first of all.
    QTemporaryDir folder;
    ScriptedPrompts prompts;
    quint64 context = 7;
    std::unique_ptr<LuaScriptsDialog> dialog;
    std::unique_ptr<QSignalSpy> commands;
};

TEST_F(LuaScriptsDialogTest, WindowLayoutAndAvailability)
{
    EXPECT_EQ(dialog->objectName(), QStringLiteral("luaScriptsDialog"));
    EXPECT_EQ(dialog->windowTitle(), tr("Lua-скрипты"));
    EXPECT_EQ(dialog->size(), QSize(690, 430));
    EXPECT_FALSE(dialog->isModal());
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // one of them.
    for (const char* name : {"luaOpen", "luaRun", "luaStop", "luaRestart", "luaRemove", "luaClearLog", "luaSave",
                             "luaExternalEditor"})
        EXPECT_FALSE(button(name)->autoDefault()) << name;
    auto* notice = child<QLabel>("luaUnavailable");
    EXPECT_FALSE(notice->isVisible());
    dialog->setScriptingAvailable(false);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), tr("Запуск Lua сейчас недоступен."));

    auto* toggle = child<QToolButton>("luaEditorToggle");
    EXPECT_FALSE(editor()->isVisible());
    toggle->click();
    EXPECT_TRUE(editor()->isVisible());
    EXPECT_EQ(toggle->arrowType(), Qt::DownArrow);
}

TEST_F(LuaScriptsDialogTest, RowsAreExactPathsUpToEight)
{
    // A null answer stands for a cancelled file dialog: the request is made, but no row appears.
    prompts.fileAnswers.push_back(QString());
    button("luaOpen")->click();
    ASSERT_EQ(prompts.fileRequests.size(), 1);
    EXPECT_EQ(prompts.fileRequests[0].title, tr("Открыть скрипт…"));
    EXPECT_EQ(prompts.fileRequests[0].filter, tr("Скрипты Lua (*.lua);;Все файлы (*)"));
    EXPECT_EQ(list()->topLevelItemCount(), 0);

    open(write(QStringLiteral("a.lua"), "print(1)"));
    open(write(QStringLiteral("A.lua"), "print(2)"));
    EXPECT_EQ(list()->topLevelItemCount(), 2) << "letter case tells files apart";
    // The folder "sub" does not exist, so this path matches the first row only once "sub/.." is
    // folded away. The existing row becomes current and no third one is added.
    open(folder.filePath(QStringLiteral("sub/../a.lua")));
    EXPECT_EQ(list()->topLevelItemCount(), 2);
    EXPECT_EQ(list()->currentIndex().row(), 0);

    // Six more files on top of the two above reach the limit of eight.
    for (int i = 3; i <= 8; ++i)
        open(write(QStringLiteral("s%1.lua").arg(i), "x = 1"));
    EXPECT_EQ(list()->topLevelItemCount(), 8);
    EXPECT_FALSE(button("luaOpen")->isEnabled());
    // Goes past the disabled button: the limit must also hold for files added directly.
    dialog->addScriptFile(write(QStringLiteral("ninth.lua"), "x = 1"));
    EXPECT_EQ(list()->topLevelItemCount(), 8);
}

TEST_F(LuaScriptsDialogTest, RunStopAndErrorsFollowTheMessages)
{
    const QString path = write(QStringLiteral("t.lua"), "print(\"hi\")\n\n");
    open(path);
    EXPECT_EQ(status(0), tr("Остановлен"));
    EXPECT_TRUE(button("luaRun")->isEnabled());
    EXPECT_FALSE(button("luaRestart")->isEnabled());

    const ScriptCommand start = press("luaRun");
    EXPECT_EQ(start.kind, ScriptCommand::Start);
    EXPECT_EQ(start.path, path);
    // The source is sent byte for byte, with its trailing blank lines.
    EXPECT_EQ(start.source, QByteArray("print(\"hi\")\n\n"));
    EXPECT_EQ(start.contextGeneration, 7u);
    EXPECT_EQ(status(0), tr("Запуск скрипта…"));
    EXPECT_TRUE(button("luaStop")->isEnabled());

    // The id the dialog gave the script; the messages below carry it back.
    const quint64 id = quint64(start.scriptId);
    // One batch may mix kinds. The log line adds an entry and the Running message after it sets
    // the state.
    dialog->applyScriptStates({message(id, path, ScriptMessage::Log, QStringLiteral("hi")),
                               message(id, path, ScriptMessage::Running, QString())});
    EXPECT_EQ(status(0), tr("Работает"));
    EXPECT_EQ(lastLog(), QStringLiteral("t.lua · hi"));
    EXPECT_TRUE(log()->item(0)->icon().isNull());
    EXPECT_TRUE(button("luaRestart")->isEnabled());
    EXPECT_FALSE(button("luaRemove")->isEnabled());

    const ScriptCommand stop = press("luaStop");
    EXPECT_EQ(stop.kind, ScriptCommand::Stop);
    EXPECT_EQ(stop.scriptId, start.scriptId);
    // A stop needs no more than the id, so no source travels with it.
    EXPECT_TRUE(stop.source.isEmpty());
    EXPECT_EQ(status(0), tr("Остановка скрипта…"));
    // A late Running must not undo the wait for the stop.
    dialog->applyScriptStates({message(id, path, ScriptMessage::Running, QString())});
    EXPECT_EQ(status(0), tr("Остановка скрипта…")) << "only Stopped ends a stop";
    dialog->applyScriptStates({message(id, path, ScriptMessage::Stopped, QString())});
    EXPECT_EQ(status(0), tr("Остановлен"));

    // The second run is still reported under the first one's id, and the row takes the messages.
    press("luaRun");
    dialog->applyScriptStates({message(id, path, ScriptMessage::Error, QStringLiteral("boom"), 3)});
    EXPECT_EQ(status(0), tr("Ошибка"));
    EXPECT_EQ(lastLog(), QStringLiteral("t.lua:3 · boom"));
    QListWidgetItem* entry = log()->item(log()->count() - 1);
    EXPECT_FALSE(entry->icon().isNull());

    // Emits the list's signal directly, as activating the entry would. The editor has been closed
    // until now, so this also checks that it opens.
    emit log()->itemActivated(entry);
    EXPECT_TRUE(child<QToolButton>("luaEditorToggle")->isChecked());
    EXPECT_TRUE(editor()->isVisible());
    EXPECT_EQ(editor()->textCursor().blockNumber(), 2);
    EXPECT_FALSE(editor()->extraSelections().isEmpty()) << "the line is tinted";

    dialog->applyScriptStates({message(id, path, ScriptMessage::Log, QStringLiteral("no line"))});
    // The tint left by the previous entry is cleared, or the check below could not tell whether a
    // new one was set.
    editor()->setExtraSelections({});
    emit log()->itemActivated(log()->item(log()->count() - 1));
    EXPECT_TRUE(editor()->extraSelections().isEmpty()) << "line 0 goes nowhere";
}

TEST_F(LuaScriptsDialogTest, RefusedCommandsRestoreTheRow)
{
    const QString path = write(QStringLiteral("t.lua"), "x = 1");
    open(path);
    const QString full = tr("Очередь команд Lua заполнена.");

    // A refused start puts the row back to stopped and logs the reason without a line number.
    ScriptCommand start = press("luaRun");
    dialog->commandRejected(start, full);
    EXPECT_EQ(status(0), tr("Остановлен"));
    EXPECT_EQ(lastLog(), QStringLiteral("t.lua · ") + full);
    EXPECT_TRUE(button("luaRun")->isEnabled());

    // Here the stop is sent before any Running has come, so the state to return to is starting,
    // not running.
    start = press("luaRun");
    const ScriptCommand stop = press("luaStop");
    EXPECT_EQ(status(0), tr("Остановка скрипта…"));
    dialog->commandRejected(stop, full);
    EXPECT_EQ(status(0), tr("Запуск скрипта…")) << "a stop refused while starting goes back to starting";

    // The same refusal with the script now running: the row returns to running, which shows that
    // the earlier state is remembered and not fixed.
    dialog->applyScriptStates({message(quint64(start.scriptId), path, ScriptMessage::Running, QString())});
    const ScriptCommand second = press("luaStop");
    dialog->commandRejected(second, full);
    EXPECT_EQ(status(0), tr("Работает"));
}

TEST_F(LuaScriptsDialogTest, PreparationsUnderAChangedContextAreCancelled)
{
    open(write(QStringLiteral("t.lua"), "x = 1"));
    struct Case {
        const char* name;
        // Run between the click and the end of the preparation.
        std::function<void()> change;
    };
    const Case cases[] = {
        {"scripts context changed", [this] { dialog->bumpRevision(); }},
        {"scripting became unavailable", [this] { dialog->setScriptingAvailable(false); }},
    };
    for (const Case& c : cases) {
        // Makes each case start from available scripting, whatever the one before it left.
        dialog->setScriptingAvailable(true);
        const qsizetype before = commands->count();
        // A plain click instead of press(), as no command is expected.
        button("luaRun")->click();
        // Comes straight after the click, before settle() waits, so it meets a preparation still
        // under way.
        c.change();
        settle();
        EXPECT_EQ(commands->count(), before) << c.name;
        EXPECT_EQ(lastLog(), QStringLiteral("t.lua · ") + tr("Запуск скрипта отменён.")) << c.name;
    }
    // The last case left scripting unavailable, so Run stays disabled and the notice is shown.
    EXPECT_TRUE(child<QLabel>("luaUnavailable")->isVisible());
    EXPECT_FALSE(button("luaRun")->isEnabled());
}

TEST_F(LuaScriptsDialogTest, RunStartsTheFileOrTheEdits)
{
    const QString path = write(QStringLiteral("t.lua"), "x = 1");
    open(path);
    // Changed on disk after opening, while the editor still holds "x = 1".
    write(QStringLiteral("t.lua"), "x = 2");
    EXPECT_EQ(press("luaRun").source, QByteArray("x = 2")) << "without edits the file is read again";
    EXPECT_EQ(editor()->toPlainText(), QStringLiteral("x = 2"));
    // Ends the first run; otherwise the row would still be starting when Run is pressed again.
    dialog->applyScriptStates({message(1, path, ScriptMessage::Stopped, QString())});

    edit(QStringLiteral("y = 3"));
    EXPECT_EQ(list()->topLevelItem(0)->text(0), QStringLiteral("t.lua *"));
    // With edits present the editor's text is what runs, and running does not save it.
    EXPECT_EQ(press("luaRun").source, QByteArray("y = 3"));
    EXPECT_EQ(read(path), QByteArray("x = 2")) << "the file is left alone";

    // A directive error on a restart leaves the running instance alone.
    dialog->applyScriptStates({message(1, path, ScriptMessage::Running, QString())});
    edit(QStringLiteral("y = 4\n-- @image\n"));
    const qsizetype before = commands->count();
    button("luaRestart")->click();
    settle();
    EXPECT_EQ(commands->count(), before);
    EXPECT_EQ(status(0), tr("Работает"));
    EXPECT_EQ(lastLog(),
              QStringLiteral("t.lua:2 · ") + tr("Укажите имя PNG рядом со скриптом в строке -- @image имя.png."));
}

TEST_F(LuaScriptsDialogTest, UnreadableFileIsAnErrorAndRunRetries)
{
    // The file is not created yet. It still gets a row, in the error state, with the editor
    // read-only.
    const QString path = folder.filePath(QStringLiteral("gone.lua"));
    open(path);
    EXPECT_EQ(status(0), tr("Ошибка"));
    EXPECT_EQ(lastLog(), QStringLiteral("gone.lua · ") + tr("Не удалось прочитать скрипт."));
    EXPECT_TRUE(editor()->isReadOnly());
    // Once the file exists, Run reads it again, with no need to remove and reopen the row.
    write(QStringLiteral("gone.lua"), "x = 1");
    EXPECT_EQ(press("luaRun").source, QByteArray("x = 1"));
}

TEST_F(LuaScriptsDialogTest, LogIsBoundedAndShowsPlainText)
{
    // No row was opened for this path; messages are logged all the same. The tag in the name shows
    // whether names are taken as markup.
    const QString path = folder.filePath(QStringLiteral("<b>x.lua"));
    QList<ScriptMessage> many;
    for (int i = 0; i < 300; ++i)
        many.append(message(1, path, ScriptMessage::Log, QStringLiteral("line %1").arg(i)));
    dialog->applyScriptStates(many);
    ASSERT_EQ(log()->count(), 250);
    EXPECT_EQ(log()->item(0)->text(), QStringLiteral("<b>x.lua · line 50"));
    for (int i = 0; i < 10; ++i)
        dialog->applyScriptStates({message(1, path, ScriptMessage::Log, QStringLiteral("more %1").arg(i))});
    EXPECT_EQ(log()->count(), 250);
    EXPECT_EQ(log()->item(0)->text(), QStringLiteral("<b>x.lua · line 60"));

    // An entry of 5000 characters is cut to 2048.
    dialog->applyScriptStates({message(1, QString(), ScriptMessage::Log, QString(5000, u'x'))});
    EXPECT_EQ(lastLog().size(), 2048);

    dialog->applyScriptStates({message(1, path, ScriptMessage::Log, QStringLiteral("<img src=x>\nsecond  line"))});
    QListWidgetItem* item = log()->item(log()->count() - 1);
    EXPECT_EQ(item->text(), QStringLiteral("<b>x.lua · <img src=x> second line"));
    // Tooltips guess whether a text is rich, so it is escaped and wrapped in qt tags on purpose.
    // The line break and the double space survive here, while the entry itself folds each into one
    // space.
    EXPECT_EQ(item->toolTip(), QStringLiteral("<qt>&lt;b&gt;x.lua · &lt;img src=x&gt;<br>second  line</qt>"));

    child<QPushButton>("luaClearLog")->click();
    EXPECT_EQ(log()->count(), 0);
}

TEST_F(LuaScriptsDialogTest, SavingKeepsTheFileStyleAndRefusesOutsideChanges)
{
    // A UTF-8 byte order mark and CRLF line ends: the editor shows neither, and saving must bring
    // both back.
    const QByteArray original = "\xEF\xBB\xBF-- one\r\nx = 1\r\n";
    const QString path = write(QStringLiteral("crlf.lua"), original);
    open(path);
    child<QToolButton>("luaEditorToggle")->click();
    EXPECT_EQ(editor()->toPlainText(), QStringLiteral("-- one\nx = 1\n"));
    EXPECT_FALSE(button("luaSave")->isEnabled());

    // The text ends with a line break, so the typed words form a third line. The saved file then
    // ends without a line break, just as the editor's text does.
    editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor(), QStringLiteral("y = 2"));
    EXPECT_TRUE(button("luaSave")->isEnabled());
    button("luaSave")->click();
    settle();
    EXPECT_EQ(read(path), QByteArray("\xEF\xBB\xBF-- one\r\nx = 1\r\ny = 2"));
    EXPECT_EQ(list()->topLevelItem(0)->text(0), QStringLiteral("crlf.lua"));
    EXPECT_FALSE(button("luaSave")->isEnabled());

    // The file no longer holds what the dialog last saved, so the next save must be refused. Both
    // sides survive: the file keeps the outside text and the row keeps its edits and the star.
    write(QStringLiteral("crlf.lua"), "other program");
    QTest::keyClicks(editor(), QStringLiteral("!"));
    button("luaSave")->click();
    settle();
    EXPECT_EQ(lastLog(), QStringLiteral("crlf.lua · ")
                             + tr("Исходник изменился на диске. Перенесите правки перед повторным открытием."));
    EXPECT_EQ(read(path), QByteArray("other program"));
    EXPECT_EQ(list()->topLevelItem(0)->text(0), QStringLiteral("crlf.lua *"));
}

TEST_F(LuaScriptsDialogTest, ExternalEditorGetsThePathAfterSaving)
{
    const QString record = folder.filePath(QStringLiteral("record.txt"));
    const QString recorder = write(QStringLiteral("rec"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.toUtf8()
                                                              + "'\n");
    QFile::setPermissions(recorder, QFile::permissions(recorder) | QFileDevice::ExeOwner);
    const QByteArray previous = qgetenv("VISUAL");
    // The extra option checks that VISUAL is split into a program and its arguments.
    qputenv("VISUAL", recorder.toUtf8() + " -x");

    const QString path = write(QStringLiteral("with space.lua"), "x = 1");
    open(path);
    child<QToolButton>("luaEditorToggle")->click();
    // The cursor is still at the start of the text, so the file becomes "-- x = 1" when saved.
    QTest::keyClicks(editor(), QStringLiteral("-- "));
    // The first answer is no: the external editor must not start at all.
    prompts.questionAnswers.push_back(false);
    button("luaExternalEditor")->click();
    ASSERT_EQ(prompts.questions.size(), 1);
    EXPECT_EQ(prompts.questions[0], tr("Сохранить правки скрипта перед открытием во внешнем редакторе?"));
    EXPECT_FALSE(QFile::exists(record));

    prompts.questionAnswers.push_back(true);
    button("luaExternalEditor")->click();
    settle();
    EXPECT_EQ(read(path), QByteArray("-- x = 1"));
    // The shell creates the record before printf fills it, so existence alone is not enough; the
    // wait also looks for the closing line break.
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(record) && read(record).endsWith('\n'); }));
    // Two lines for two arguments: the path reaches the editor in one piece despite its space.
    EXPECT_EQ(read(record), "-x\n" + path.toUtf8() + "\n");
    // The variable belongs to the whole process, so later tests would see it too.
    qputenv("VISUAL", previous);
}

TEST_F(LuaScriptsDialogTest, UnsavedEditsAreAskedAboutOnRemoveAndExit)
{
    // With no edits, leaving is agreed to without a question.
    EXPECT_TRUE(dialog->confirmDiscardEdits());
    EXPECT_TRUE(prompts.questions.isEmpty());

    open(write(QStringLiteral("<b>x.lua"), "x = 1"));
    open(write(QStringLiteral("clean.lua"), "x = 1"));
    list()->setCurrentItem(list()->topLevelItem(0));
    edit(QStringLiteral("x = 2"));
    // Going to the other row and back shows that edits are kept for each script, not just in the
    // editor.
    list()->setCurrentItem(list()->topLevelItem(1));
    list()->setCurrentItem(list()->topLevelItem(0));
    EXPECT_EQ(editor()->toPlainText(), QStringLiteral("x = 2")) << "edits stay across row changes";

    // Two refusals: the first for leaving, the second for removing the row. After both, the rows
    // and the edits are still there.
    prompts.questionAnswers = {false, false};
    EXPECT_FALSE(dialog->confirmDiscardEdits());
    ASSERT_EQ(prompts.questions.size(), 1);
    EXPECT_EQ(prompts.questions[0], tr("Закрыть эмулятор и потерять несохранённые правки Lua?"));
    // The scripts with edits are listed by name as the question's details; clean.lua is not among
    // them.
    EXPECT_EQ(prompts.confirmDetails[0], QStringLiteral("<b>x.lua"));

    button("luaRemove")->click();
    ASSERT_EQ(prompts.questions.size(), 2);
    EXPECT_EQ(prompts.questions[1], tr("Убрать скрипт %1 и потерять несохранённые правки?").arg(u"<b>x.lua *"));
    EXPECT_EQ(list()->topLevelItemCount(), 2);

    // Logged with a line number while the script still has its row, to be activated after the
    // removal.
    dialog->applyScriptStates({message(1, QStringLiteral("<b>x.lua"), ScriptMessage::Log, QStringLiteral("a"), 1)});
    prompts.questionAnswers = {true};
    button("luaRemove")->click();
    EXPECT_EQ(list()->topLevelItemCount(), 1);
    // The remaining row becomes current and its text replaces the removed script's edits. With
    // those gone, leaving needs no question again.
    EXPECT_EQ(editor()->toPlainText(), QStringLiteral("x = 1"));
    EXPECT_TRUE(dialog->confirmDiscardEdits());

    emit log()->itemActivated(log()->item(log()->count() - 1));
    EXPECT_TRUE(editor()->extraSelections().isEmpty()) << "a removed script's line goes nowhere";
    EXPECT_EQ(list()->currentItem()->text(0), QStringLiteral("clean.lua"));
}

} // namespace

namespace {

// The real question box: a file name and its details never read as markup,
// Cancel by default.
TEST(UserPromptsConfirm, NamesShowAsTextAndCancelIsTheDefault)
{
    UserPrompts prompts;
    QStringList formats;
    QString defaultButton;
    // confirm() blocks until the box is closed, so the timer is set beforehand and fires inside
    // the box's own event loop.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            // The question and its details both contain the tag, so two labels are counted.
            // Anything but PlainText could let Qt read the name as markup.
            if (label->text().contains(QLatin1String("<b>")))
                formats.append(label->textFormat() == Qt::PlainText ? QStringLiteral("plain") : QStringLiteral("rich"));
        }
        defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        // Closes the box, without which confirm() would not return. The false result then shows
        // that the default button is not Discard.
        box->defaultButton()->click();
    });
    EXPECT_FALSE(prompts.confirm(nullptr, QStringLiteral("t"), QStringLiteral("Remove <b>x.lua?"),
                                 QStringLiteral("<b>x.lua\n<img src=x>"), QMessageBox::Discard));
    EXPECT_EQ(formats, (QStringList {QStringLiteral("plain"), QStringLiteral("plain")}));
    // An empty text would mean that the box has no default button.
    EXPECT_FALSE(defaultButton.isEmpty());
}

} // namespace
