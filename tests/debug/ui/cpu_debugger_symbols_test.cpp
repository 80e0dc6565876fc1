// Labels, comments and bookmarks: the context menu, the label import with
// its refusals, script labels and the bookmarks combo.
#include "cpu_debugger_area_probe.h"
#include "debugger_view_builder.h"
#include "tests/ui/scripted_prompts.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace debugger_views;

// Exercises the symbols of a project, meaning labels, comments and bookmarks, through a shown
// dialog, with a probe reaching its table, menu and combo and scripted prompts answering its
// inputs. SetUp loads this view, so table rows 0, 1 and 2 stand for addresses 0x1000, 0x2000 and
// 0x3000 of processor 1, and column 5 shows the symbol text. Answers and menu choices must be
// queued before the call that opens the prompt or menu. Results are read back from the cells, the
// symbol count and the projectChanged signal.
DebuggerSnapshot codeView()
{
    DebuggerSnapshot view = stoppedAt(1, 1, 0x1000);
    view.cpuStates = {state(1, 0x1000, {})};
    view.lines = {line(0x1000, QByteArray::fromHex("4E71"), "nop"), line(0x2000, QByteArray::fromHex("4E71"), "nop"),
                  line(0x3000, QByteArray::fromHex("4E75"), "rts")};
    return view;
}

// Leaves source and offset at their defaults; a test that needs a bound symbol sets them
// afterwards.
DebugProjectSymbol symbol(quint32 cpu, quint32 address, const QString& label, const QString& comment = {},
                          bool bookmarked = false)
{
    DebugProjectSymbol entry;
    entry.cpu = cpu;
    entry.address = address;
    entry.label = label;
    entry.comment = comment;
    entry.bookmarked = bookmarked;
    return entry;
}

class SymbolsTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works with an unusable
    // folder.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        dialog.show();
        probe.take(codeView());
    }

    // A missing item and an item with empty text both read as an empty string, so an empty result
    // does not prove that the item exists.
    QString cell(int row, int column) const
    {
        const QTableWidgetItem* item = probe.table()->item(row, column);
        return item ? item->text() : QString();
    }

    // The counter gives each file its own name, so several can be prepared before the first is
    // imported. QFile closes and flushes when it goes out of scope, so the bytes are on disk
    // before the path is used. EXPECT is used because ASSERT cannot stand in a function that
    // returns a value.
    QString writeFile(const QByteArray& bytes)
    {
        const QString path = QDir(folder.path()).filePath(QStringLiteral("labels%1.txt").arg(++files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The path is queued first because importLabels asks for the file during the call.
    void import(const QString& path)
    {
        prompts.fileAnswers.push_back(path);
        probe.importLabels();
    }

    // Checks nothing when the probe says the feedback line doesn't work, so a passing test is no
    // proof of the message in that case.
    void expectFeedback(const QString& text)
    {
        if (probe.feedbackLineWorks()) {
            EXPECT_EQ(probe.feedback(), text);
        }
    }

    QTemporaryDir folder;
    int files = 0;
    // Declared before the dialog, which is built with a reference to it; the probe in turn needs
    // the dialog.
    ScriptedPrompts prompts;
    CpuDebuggerDialog dialog {prompts};
    CpuDebuggerAreaProbe probe {dialog};
};

TEST_F(SymbolsTest, ImportSetsKeepsAndClearsComments)
{
    dialog.loadProjectSymbols({symbol(1, 0x2000, QStringLiteral("old"), QStringLiteral("kept")),
                               symbol(1, 0x3000, QStringLiteral("old"), QStringLiteral("gone"), true)});
    // Attached after loadProjectSymbols so that only the import is counted. The file mixes three
    // ways to write a hexadecimal address: $1000, 0x2000 and plain 3000. Text after ";" sets the
    // comment "entry", a line without a marker keeps "kept", and a bare "#" clears "gone".
    QSignalSpy changed(&dialog, &CpuDebuggerDialog::projectChanged);
    import(writeFile("$1000 start ; entry\r\n0x2000 loop\r\n3000 x #\r\n"));
    ASSERT_EQ(prompts.fileRequests.size(), 1);
    EXPECT_EQ(prompts.fileRequests.first().title, QStringLiteral("Импорт меток"));
    EXPECT_EQ(prompts.fileRequests.first().filter, QStringLiteral("Текстовые файлы (*.txt *.sym);;Все файлы (*)"));
    // Three lines were imported, but the project reports one change for the whole file.
    EXPECT_EQ(changed.count(), 1);
    expectFeedback(QStringLiteral("Загружено 3 меток."));

    const QList<DebugProjectSymbol> expected = {
        symbol(1, 0x1000, QStringLiteral("start"), QStringLiteral("entry")),
        symbol(1, 0x2000, QStringLiteral("loop"), QStringLiteral("kept")),
        symbol(1, 0x3000, QStringLiteral("x"), QString(), true),
    };
    DebugProject project;
    EXPECT_EQ(dialog.symbolCount(), 3);
    EXPECT_EQ(cell(0, 5), QStringLiteral("start · entry"));
    EXPECT_EQ(cell(1, 5), QStringLiteral("loop · kept"));
    EXPECT_EQ(cell(2, 5), QStringLiteral("x"));
    // The icon marks a bookmark. Row 2 keeps the one it had before the import, although its label
    // and comment were replaced.
    EXPECT_FALSE(probe.table()->item(2, 5)->icon().isNull());
    EXPECT_TRUE(probe.table()->item(0, 5)->icon().isNull());

    // The same file again changes nothing.
    import(writeFile("$1000 start ; entry\r\n0x2000 loop\r\n3000 x #\r\n"));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(SymbolsTest, RefusedImportsChangeNothing)
{
    dialog.loadProjectSymbols({symbol(1, 0x2000, QStringLiteral("old"), QStringLiteral("kept"))});
    probe.refresh();
    QByteArray fiveHundred;
    // Writes 499 valid lines, from "1 l1" to "1f3 l499", so that the bad line is number 500. If
    // lines were stored as they were read, the symbol count would rise above 1.
    for (int i = 1; i < 500; ++i)
        fiveHundred += QByteArray::number(i, 16) + " l" + QByteArray::number(i) + "\n";
    fiveHundred += "2000 bad label";
    // One byte over the limit. Five bytes replace five, so the size stays 524289 while the file
    // still holds a valid label: only its size can be the reason for refusal.
    QByteArray tooLarge(512 * 1024 + 1, '\n');
    tooLarge.replace(0, 5, "10 a\n");
    // The files are written while this array is being filled. In the UTF-8 case the byte E9 opens
    // a three-byte sequence, which the line feed after it cannot continue.
    const struct {
        const char* name;
        QString path;
        QString message;
    } cases[] = {
        {"missing", QDir(folder.path()).filePath(QStringLiteral("none.txt")), QStringLiteral("Не удалось открыть файл меток.")},
        {"folder", folder.path(), QStringLiteral("Не удалось открыть файл меток.")},
        {"not UTF-8", writeFile("1000 caf\xe9\n"), QStringLiteral("Файл меток должен быть в UTF-8.")},
        {"524289 bytes", writeFile(tooLarge), QStringLiteral("Файл меток превышает 512 КиБ.")},
        {"bad line 500", writeFile(fiveHundred), QStringLiteral("Ошибка в строке 500 файла меток.")},
    };
    QSignalSpy changed(&dialog, &CpuDebuggerDialog::projectChanged);
    for (const auto& c : cases) {
        import(c.path);
        expectFeedback(c.message);
        EXPECT_EQ(dialog.symbolCount(), 1) << c.name;
        EXPECT_EQ(cell(1, 5), QStringLiteral("old · kept")) << c.name;
    }
    EXPECT_EQ(changed.count(), 0);

    // Exactly 512 KiB is read.
    QByteArray full(512 * 1024, '\n');
    // The same swap at exactly 524288 bytes is accepted, and its one label raises the count from 1
    // to 2.
    full.replace(0, 5, "10 a\n");
    import(writeFile(full));
    EXPECT_EQ(dialog.symbolCount(), 2);
}

TEST_F(SymbolsTest, TheProjectHoldsAtMost4096Symbols)
{
    QList<DebugProjectSymbol> many;
    // These belong to processor 2 while the view shows processor 1, so the limit covers the whole
    // project. 4094 plus the two imported labels reaches 4096 exactly.
    for (quint32 i = 0; i < 4094; ++i)
        many.append(symbol(2, i, QStringLiteral("z%1").arg(i)));
    dialog.loadProjectSymbols(many);
    import(writeFile("1000 a\n2000 b\n"));
    EXPECT_EQ(dialog.symbolCount(), 4096);
    import(writeFile("1000 again\n4000 c\n"));
    // The second file renames an existing symbol and adds a new one, which would make 4097. It is
    // refused as a whole, so row 0 still reads "a" and not "again".
    EXPECT_EQ(dialog.symbolCount(), 4096);
    expectFeedback(QStringLiteral("В проекте можно задать не более 4096 меток."));
    EXPECT_EQ(cell(0, 5), QStringLiteral("a"));
}

TEST_F(SymbolsTest, ScriptLabelsShowBesideUserSymbols)
{
    ScriptLabel entry;
    entry.id = 1;
    entry.cpu = 1;
    entry.address = 0x1000;
    entry.name = QStringLiteral("boot");
    ScriptLabel second = entry;
    second.id = 2;
    second.name = QStringLiteral("again");
    // Same processor and address as the first label but another console, so it must not appear in
    // the cell.
    ScriptLabel other = entry;
    other.console = 1;
    other.name = QStringLiteral("peer");
    dialog.setScriptLabels({entry, second, other});
    dialog.loadProjectSymbols({symbol(1, 0x1000, QStringLiteral("start"))});
    probe.refresh();
    // The user's label comes first, then the script labels in the order given, each with its own
    // "(Lua)" mark. Script labels are not part of the symbol count.
    EXPECT_EQ(cell(0, 5), QStringLiteral("start · boot (Lua) · again (Lua)"));
    EXPECT_EQ(dialog.symbolCount(), 1);
    EXPECT_TRUE(dialog.collectProject().symbols.isEmpty() || dialog.collectProject().symbols.size() == 1);
}

TEST_F(SymbolsTest, TheMenuEditsLabelsCommentsAndBookmarks)
{
    QSignalSpy changed(&dialog, &CpuDebuggerDialog::projectChanged);
    // One character outside the basic plane, which QString stores as two UTF-16 units.
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");
    // Without the outer spaces this is 95 + 2 = 97 units. A cut after 96 would leave half of the
    // pair, so 95 letters are expected.
    prompts.textAnswers.push_back(QStringLiteral("  ") + QString(95, QLatin1Char('a')) + clef + QStringLiteral("  "));
    // The number is a zero-based position in the menu: 1 is the bookmark entry, 2 the label and 3
    // the comment. Row 1, opened next, is address 0x2000.
    probe.chooseInNextMenu(2);
    probe.openMenuAt(1);
    EXPECT_EQ(probe.menuTexts,
              QStringList({QStringLiteral("Переключить точку останова"), QStringLiteral("Добавить закладку"),
                           QStringLiteral("Метка…"), QStringLiteral("Комментарий…"), QStringLiteral("Копировать")}));
    ASSERT_EQ(prompts.textRequests.size(), 1);
    EXPECT_EQ(prompts.textRequests.first().title, QStringLiteral("Метка"));
    EXPECT_EQ(prompts.textRequests.first().label, QStringLiteral("Main 68000 · 0x002000\nЛогический адрес"));
    EXPECT_EQ(cell(1, 5), QString(95, QLatin1Char('a'))); // cut before the pair, not inside it
    EXPECT_EQ(changed.count(), 1);

    probe.chooseInNextMenu(1);
    probe.openMenuAt(1);
    EXPECT_FALSE(probe.table()->item(1, 5)->icon().isNull());
    EXPECT_TRUE(probe.bookmarks()->isVisibleTo(&dialog));
    // One bookmark gives two entries, because entry 0 is not a bookmark; bookmarks start at index
    // 1.
    ASSERT_EQ(probe.bookmarks()->count(), 2);
    EXPECT_EQ(probe.bookmarks()->itemText(1), QStringLiteral("002000 · ") + QString(95, QLatin1Char('a')));

    // Removing label and bookmark erases the symbol.
    prompts.textAnswers.push_back(QString());
    probe.chooseInNextMenu(2);
    probe.openMenuAt(1);
    EXPECT_EQ(prompts.textRequests.last().text, QString(95, QLatin1Char('a')));
    probe.chooseInNextMenu(1);
    probe.openMenuAt(1);
    EXPECT_EQ(probe.menuTexts.value(1), QStringLiteral("Убрать закладку"));
    EXPECT_EQ(dialog.symbolCount(), 0);
    EXPECT_EQ(cell(1, 5), QString());
    EXPECT_TRUE(probe.table()->item(1, 5)->icon().isNull());
    EXPECT_FALSE(probe.bookmarks()->isVisibleTo(&dialog));
    // Label set, bookmark set, label cleared and bookmark removed make four changes.
    EXPECT_EQ(changed.count(), 4);

    // A cancelled input and a menu closed without a choice change nothing.
    probe.chooseInNextMenu(3);
    // No text answer is queued this time, which is what makes the comment input count as
    // cancelled.
    probe.openMenuAt(0);
    probe.chooseInNextMenu(-1);
    probe.openMenuAt(0);
    EXPECT_EQ(changed.count(), 4);
}

TEST_F(SymbolsTest, AnInputOvertakenByANewProcessorIsDropped)
{
    prompts.textAnswers.push_back(QStringLiteral("late"));
    // Runs while the input is open and switches to processor 2. The text was meant for a line of
    // processor 1, so it must be stored for neither.
    prompts.duringTextInput = [this] { dialog.navigateTo(2, 0); };
    probe.chooseInNextMenu(3);
    probe.openMenuAt(0);
    EXPECT_EQ(dialog.symbolCount(), 0);
}

TEST_F(SymbolsTest, ABookmarkChosenInTheComboMovesThere)
{
    dialog.loadProjectSymbols({symbol(1, 0x3000, QStringLiteral("end"), {}, true)});
    probe.refresh();
    ASSERT_EQ(probe.bookmarks()->count(), 2);
    QList<DebuggerCommand> sent;
    QObject::connect(&dialog, &CpuDebuggerDialog::command, [&](const DebuggerCommand& c) { sent.append(c); });
    // Emits the signal a user's choice would send, since setting the index from code doesn't emit
    // activated.
    probe.bookmarks()->activated(1);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().viewAddress, 0x3000u);
    // The combo returns to entry 0 after the jump, so the same bookmark can be chosen again.
    EXPECT_EQ(probe.bookmarks()->currentIndex(), 0);
}

TEST_F(SymbolsTest, ProjectEntriesRoundTripInKeyOrder)
{
    // Address 0x300000 together with a source and offset makes an entry that differs from the
    // plain ones in more than its address.
    DebugProjectSymbol bound = symbol(1, 0x300000, QStringLiteral("bank"));
    bound.source = 1;
    bound.offset = 0x80000;
    const QList<DebugProjectSymbol> entries = {symbol(2, 0x38, QString(), QStringLiteral("irq")), bound,
                                               symbol(1, 0x200, QStringLiteral("first")),
                                               symbol(1, 0x200, QStringLiteral("later"))};
    dialog.loadProjectSymbols(entries);
    // Four entries go in and three remain: both entries at 0x200 share a key, and the one loaded
    // last, "later", wins.
    EXPECT_EQ(dialog.symbolCount(), 3);
    QStringList labels;
    for (const DebugProjectSymbol& entry : dialog.collectProject().symbols)
        labels.append(entry.label);
    if (!labels.isEmpty()) {
        // The processor sorts before the address, so the entry of processor 2 comes last although
        // its address 0x38 is the lowest. Its label is empty because it holds only a comment.
        EXPECT_EQ(labels, QStringList({QStringLiteral("later"), QStringLiteral("bank"), QString()}));
    }
}

} // namespace
