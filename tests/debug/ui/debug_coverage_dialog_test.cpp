// The coverage window on its own, fed synthetic snapshots shaped like the
// stand-in core's: its commands, texts, page table, navigation and export.
#include "debug/ui/debug_coverage_dialog.h"
#include "debug/ui/debug_coverage_page_model.h"
#include "tests/debug/ui/coverage_fixture.h"
#include "tests/debug/ui/item_view_clicks.h"
#include "tests/ui/scripted_prompts.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QValidator>

#include <gtest/gtest.h>

using namespace coverage_fixture;

namespace {

// Drives a real, shown coverage window with hand-made snapshots and records the signals it sends
// back, then exercises its page table model alone. The dialog starts nothing itself: a click
// becomes a command signal, and the window waits until the next snapshot passed to
// setCoverageData() answers it. The tests therefore alternate between acting, taking the recorded
// command out of the list and feeding an answer. The fixture keeps the dialog, its scripted
// prompts and the recorded commands and navigations for one test. An empty command list is itself
// a check, since it shows that the window already had what it needed.
class CoverageDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both connections come before show(), because showing the window already sends a command
        // that has to be recorded.
        QObject::connect(&dialog, &CoverageDialog::commandRequested,
                         [this](const DebugCoverageCommand& command) { commands.append(command); });
        QObject::connect(&dialog, &CoverageDialog::navigateRequested, [this](uint instance, uint domain, uint offset) {
            navigations.append({instance, domain, offset});
        });
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // The window has to be active for setFocus() in typeOffset() to give the offset field real
        // keyboard focus.
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // Showing asks for the page to view. Taking that command out here lets each test count
        // only the commands it causes itself.
        ASSERT_EQ(commands.size(), 1);
        EXPECT_EQ(commands.takeFirst().kind, DebugCoverageCommand::SelectPage);
    }

    template<typename Widget>
    Widget* child(const char* name) const
    {
        auto* widget = dialog.findChild<Widget*>(QLatin1String(name));
        // EXPECT is used because the fatal ASSERT macros of gtest work only in functions returning
        // void. The message carries the object name, so a failed lookup can be told from the
        // others.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QPushButton* button(const char* name) const { return child<QPushButton>(name); }
    QComboBox* combo(const char* name) const { return child<QComboBox>(name); }
    QString text(const char* label) const { return child<QLabel>(label)->text(); }
    QTableView* table() const { return child<QTableView>("coveragePage"); }
    QAbstractItemModel* model() const { return table()->model(); }
    QLineEdit* offsetEdit() const { return child<QLineEdit>("coverageOffset"); }

    static QStringList items(const QComboBox* combo)
    {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    }

    // Clicks the cell of one byte of the shown page.
    void clickByte(int byte)
    {
        // Column 0 holds the row's offset, so the bytes begin at column 1. Byte 5 is row 0, column
        // 6, and byte 16 is row 1, column 1. The number counts from the start of the page, not of
        // the source.
        const QModelIndex index = model()->index(byte / 16, byte % 16 + 1);
        // Scrolling comes first, because visualRect() of a row outside the viewport gives a point
        // that the click could not reach.
        table()->scrollTo(index);
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, table()->visualRect(index).center());
    }

    void selectSource(quint32 id)
    {
        QComboBox* sources = combo("coverageSource");
        // The id is looked up as qlonglong, the type the tests use for item data throughout. An id
        // that is not listed gives -1, which leaves the box without a selection.
        sources->setCurrentIndex(sources->findData(qlonglong(id)));
    }

    void typeOffset(const QString& typed)
    {
        QLineEdit* edit = offsetEdit();
        edit->setFocus();
        // Selecting the old text makes the first key replace it. The keys pass through the field's
        // validator as real typing does and mark the text as modified, which setText() would not
        // do.
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        // Return commits the offset. QLineEdit reports it only while the validator finds the text
        // acceptable, so an unfinished text such as "0x" stays uncommitted.
        QTest::keyClick(edit, Qt::Key_Return);
    }

    struct Navigation {
        uint instance;
        uint domain;
        uint offset;
    };

    // Declared before the dialog, which takes a reference to it in its constructor. Members are
    // destroyed in reverse order, so the prompts also outlive the dialog.
    ScriptedPrompts prompts;
    CoverageDialog dialog {prompts};
    QList<DebugCoverageCommand> commands;
    QList<Navigation> navigations;
};

TEST_F(CoverageDialogTest, StartWithAllProcessorsShowsTheRecordingMap)
{
    dialog.setCoverageData(ready());
    EXPECT_EQ(text("coverageStatus"), QStringLiteral("Сбор покрытия готов к запуску"));
    EXPECT_EQ(items(combo("coverageCpu")), QStringList({"Все процессоры", "Main 68000", "Z80"}));
    EXPECT_EQ(items(combo("coverageConsole")), QStringList({"Консоль A"}));
    EXPECT_TRUE(child<QCheckBox>("coverageExecution")->isChecked());
    EXPECT_TRUE(child<QCheckBox>("coverageReads")->isChecked());
    // A snapshot that is only ready, with no map yet, gives the window no page to ask for.
    EXPECT_TRUE(commands.isEmpty());

    button("coverageStart")->click();
    ASSERT_EQ(commands.size(), 1);
    const DebugCoverageCommand start = commands.takeFirst();
    EXPECT_EQ(start.kind, DebugCoverageCommand::Start);
    EXPECT_EQ(start.console, 0);
    EXPECT_EQ(start.cpu, 0u) << "all processors";
    EXPECT_TRUE(start.execution);
    EXPECT_TRUE(start.reads);
    EXPECT_TRUE(start.path.isEmpty());
    EXPECT_FALSE(combo("coverageCpu")->isEnabled()) << "locked until the answer";
    EXPECT_FALSE(button("coverageStart")->isEnabled());

    dialog.setCoverageData(recording());
    // 1234567 bytes divided by 1048576 is about 1.177, shown as 1.18. The text goes through
    // QLocale, so the decimal separator follows the machine that runs the test.
    const QString map = QStringLiteral("Карта %1 МиБ").arg(QLocale().toString(1234567 / 1048576.0, 'f', 2));
    EXPECT_EQ(text("coverageStatus"),
              QStringLiteral("Сбор покрытия идёт · Консоль A · Stand-in Demo · ") + map);
    EXPECT_TRUE(map.contains(QLocale().toString(1.18, 'f', 2)));
    EXPECT_EQ(combo("coverageSource")->currentText(), QStringLiteral("ROM"));
    EXPECT_EQ(button("coverageStart")->text(), QStringLiteral("Начать заново"));
    EXPECT_TRUE(button("coverageStop")->isEnabled());
    EXPECT_FALSE(combo("coverageConsole")->isEnabled());
    EXPECT_FALSE(button("coverageStart")->isEnabled()) << "no new start while recording";
    ASSERT_EQ(model()->rowCount(), 16);
    // Column 1 of rows 0 to 3 holds bytes 0x00, 0x10, 0x20 and 0x30 of the page, one for each
    // state: code, read, both and never seen.
    const QModelIndex code = model()->index(0, 1);
    const QModelIndex read = model()->index(1, 1);
    const QModelIndex both = model()->index(2, 1);
    const QModelIndex never = model()->index(3, 1);
    EXPECT_EQ(code.data().toString(), QStringLiteral("C"));
    EXPECT_EQ(code.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0xB3DCFF));
    EXPECT_EQ(read.data().toString(), QStringLiteral("R"));
    EXPECT_EQ(read.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0xBCE7BB));
    EXPECT_EQ(both.data().toString(), QStringLiteral("B"));
    EXPECT_EQ(both.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0xECC9F9));
    EXPECT_EQ(both.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0x181C25));
    EXPECT_EQ(never.data().toString(), QStringLiteral("U"));
    // A byte never seen supplies no brush at all, so the view paints its ordinary background
    // there.
    EXPECT_FALSE(never.data(Qt::BackgroundRole).isValid());
    // Row 1, column 3 is byte 1 * 16 + 2 = 0x12, because the offset column shifts the bytes by
    // one.
    EXPECT_EQ(model()->index(1, 3).data(Qt::ToolTipRole).toString(), QStringLiteral("0x12 · Чтение данных"));
    EXPECT_EQ(model()->index(1, 0).data().toString(), QStringLiteral("00000010"));
    EXPECT_TRUE(commands.isEmpty()) << "the snapshot named the page the window shows";
}

TEST_F(CoverageDialogTest, TheSummaryAddsUpToTheSourceSize)
{
    const QLocale locale;
    // The unseen count is the source size less code + data - both, since a byte seen both ways is
    // in both counts. In the first case 18 + 18 - 2 leaves the size less 34. In the fourth, both
    // is limited to the smaller count, 50, so 100 + 50 - 50 bytes are seen. Only this derived
    // number is bounded; the other three are printed as they were given.
    const struct {
        quint64 code, data, both, never;
    } cases[] = {
        {18, 18, 2, kRomSize - 34},
        {0, 0, 0, kRomSize},
        {kRomSize, kRomSize, kRomSize, 0},
        {100, 50, 80, kRomSize - 100}, // both beyond the smaller count
        {kRomSize * 4, 0, 0, 0}, // more than the source holds
        {~0ull, ~0ull, 1, 0}, // counts that would overflow
    };
    for (const auto& c : cases) {
        CoverageSnapshot snapshot = recording();
        snapshot.sources[0].code = c.code;
        snapshot.sources[0].data = c.data;
        snapshot.sources[0].both = c.both;
        dialog.setCoverageData(snapshot);
        EXPECT_EQ(text("coverageSummary"),
                  QStringLiteral("Байты: код %1 · данные %2 · оба %3 · не наблюдалось %4")
                      .arg(locale.toString(c.code), locale.toString(c.data), locale.toString(c.both),
                           locale.toString(c.never)))
            << c.code << " " << c.data << " " << c.both;
    }
    CoverageSnapshot unknown = recording();
    // Accesses that belong to no listed source have their own counters, and they appear on a
    // second line rather than in the four numbers above.
    unknown.unknownCode = 3;
    unknown.unknownData = 4;
    dialog.setCoverageData(unknown);
    EXPECT_TRUE(text("coverageSummary").endsWith(QStringLiteral("\nНеизвестный источник: код 3 байт · чтение 4 байт")));
}

TEST_F(CoverageDialogTest, HidingStopsTheRecordingAndShowingReportsItStopped)
{
    dialog.setCoverageData(recording());
    dialog.hide();
    ASSERT_EQ(commands.size(), 1);
    const DebugCoverageCommand stop = commands.takeFirst();
    EXPECT_EQ(stop.kind, DebugCoverageCommand::Stop);
    EXPECT_EQ(stop.console, 0);
    EXPECT_EQ(stop.cpu, 0u);
    EXPECT_TRUE(stop.execution && stop.reads);
    // The command names the map it is meant for. The rows are dropped at the same moment, without
    // waiting for an answer to the stop.
    EXPECT_EQ(stop.datasetId, 1u);
    EXPECT_EQ(model()->rowCount(), 0);

    dialog.setCoverageData(recording()); // a hidden window takes nothing
    dialog.show();
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands.takeFirst().kind, DebugCoverageCommand::SelectPage);
    // No snapshot has arrived since the window was shown, so this text comes from what the dialog
    // kept. It must have marked its own copy as stopped when it was hidden, and it must have
    // ignored the active snapshot passed in meanwhile, or the status would still say that
    // recording is running.
    EXPECT_TRUE(text("coverageStatus").startsWith(QStringLiteral("Сбор покрытия остановлен · Консоль A")));
    EXPECT_EQ(button("coverageStart")->text(), QStringLiteral("Начать заново"));
    EXPECT_TRUE(button("coverageStart")->isEnabled());
    // The stopped map is still there after the window was hidden, so it can be cleared, exported
    // or replaced by a new start.
    EXPECT_TRUE(button("coverageClear")->isEnabled());
    EXPECT_TRUE(button("coverageExport")->isEnabled());
    EXPECT_FALSE(button("coverageStop")->isEnabled());
}

TEST_F(CoverageDialogTest, ExportNeverNamesAnExistingFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile taken(folder.filePath(QStringLiteral("taken.vcdl")));
    // Opening for writing is what creates the file on disk, so that the existence check has
    // something to find.
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    // Dataset 7 differs from the fixture's usual 1, so the id checked in the export command can
    // only have come from this snapshot.
    CoverageSnapshot stopped = recording(7);
    stopped.active = false;
    dialog.setCoverageData(stopped);

    // A name without a suffix gets .vcdl before the check for an existing file, which is why
    // "taken" is refused just like "taken.vcdl". A name with a suffix of its own, such as
    // "map.bin", is kept as typed.
    const struct {
        QString answer;
        QString path; // empty: refused
    } cases[] = {
        {folder.filePath(QStringLiteral("taken.vcdl")), QString()},
        {folder.filePath(QStringLiteral("taken")), QString()},
        {folder.filePath(QStringLiteral("map")), folder.filePath(QStringLiteral("map.vcdl"))},
        {folder.filePath(QStringLiteral("map.bin")), folder.filePath(QStringLiteral("map.bin"))},
    };
    for (const auto& c : cases) {
        // The answer is queued before the click, because the dialog asks for the file name while
        // it handles the click.
        prompts.fileAnswers.push_back(c.answer);
        button("coverageExport")->click();
        if (c.path.isEmpty()) {
            EXPECT_TRUE(commands.isEmpty()) << c.answer.toStdString();
            EXPECT_EQ(text("coverageFeedback"), QStringLiteral("Файл уже существует. Выберите новое имя."));
            EXPECT_TRUE(child<QLabel>("coverageFeedback")->isVisible());
            // A refused name sends no command, so nothing is pending and the button can be clicked
            // again without a new snapshot.
            continue;
        }
        ASSERT_EQ(commands.size(), 1) << c.answer.toStdString();
        const DebugCoverageCommand command = commands.takeFirst();
        EXPECT_EQ(command.kind, DebugCoverageCommand::Export);
        EXPECT_EQ(command.path, c.path);
        EXPECT_EQ(command.datasetId, 7u);
        EXPECT_FALSE(child<QLabel>("coverageFeedback")->isVisible()) << "a new command hides the old message";
        EXPECT_FALSE(button("coverageExport")->isEnabled()) << "pending until the answer";
        // The snapshot ends the pending state. Without it the export button would stay disabled,
        // and click() on a disabled button does nothing.
        dialog.setCoverageData(stopped);
    }
    ASSERT_FALSE(prompts.fileRequests.isEmpty());
    EXPECT_EQ(prompts.fileRequests.first().title, QStringLiteral("Экспорт покрытия"));
    EXPECT_EQ(prompts.fileRequests.first().filter, QStringLiteral("Покрытие Vimo (*.vcdl);;Все файлы (*)"));
    EXPECT_TRUE(prompts.fileRequests.first().directory.isEmpty());

    // No answer is queued for this click. The dialog takes that as a cancelled prompt and sends
    // nothing.
    button("coverageExport")->click(); // cancelled
    EXPECT_TRUE(commands.isEmpty());
}

TEST_F(CoverageDialogTest, ClearCarriesTheMapTheWindowShows)
{
    dialog.setCoverageData(recording(5));
    button("coverageClear")->click();
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands.first().kind, DebugCoverageCommand::Clear);
    // The id lets the receiver notice that the map was replaced after the user last saw it. The
    // refusal below is the reply to such a case.
    EXPECT_EQ(commands.first().datasetId, 5u);
    EXPECT_FALSE(button("coverageStop")->isEnabled()) << "pending";
    EXPECT_FALSE(button("coverageClear")->isEnabled());

    // A refusal arrives as an ordinary snapshot with a message. It shows the reason and also ends
    // the pending state, so the user can try again.
    CoverageSnapshot refused = recording(5);
    refused.message = QStringLiteral("Набор данных изменился. Обновите окно.");
    dialog.setCoverageData(refused);
    EXPECT_EQ(text("coverageFeedback"), refused.message);
    EXPECT_TRUE(button("coverageClear")->isEnabled());
}

TEST_F(CoverageDialogTest, OpenInMemoryNamesTheByteInItsDomain)
{
    dialog.setCoverageData(recording(1, kRam68000, 0x100));
    ASSERT_EQ(combo("coverageSource")->currentText(), QStringLiteral("68000 RAM"));
    clickByte(5);
    // The field shows the offset in the source: page start 0x100 plus byte 5. Moving the cursor
    // within the page needs no new data, so no command follows.
    EXPECT_EQ(offsetEdit()->text(), QStringLiteral("0x00000105"));
    ASSERT_TRUE(button("coverageOpenMemory")->isEnabled());
    EXPECT_TRUE(commands.isEmpty()) << "the cursor moved inside the shown page";
    button("coverageOpenMemory")->click();
    ASSERT_EQ(navigations.size(), 1);
    EXPECT_EQ(navigations.first().instance, 0u);
    EXPECT_EQ(navigations.first().domain, 2u);
    EXPECT_EQ(navigations.first().offset, 0x105u);

    // Column 10 is byte 9 of the page, hence offset 0x109. A double click navigates directly,
    // without the button.
    doubleClickAt(table(), model()->index(0, 10));
    ASSERT_EQ(navigations.size(), 2);
    EXPECT_EQ(navigations.last().offset, 0x109u);
    doubleClickAt(table(), model()->index(0, 0));
    EXPECT_EQ(navigations.size(), 2) << "the offset column opens nothing";
}

TEST_F(CoverageDialogTest, OpenInMemoryIsRefusedWithoutAUsableDomain)
{
    // The mapper registers have no inspection domain.
    dialog.setCoverageData(recording(1, kMapper, 0));
    ASSERT_EQ(combo("coverageSource")->currentText(), QStringLiteral("Mapper registers"));
    ASSERT_EQ(model()->rowCount(), 1);
    clickByte(3);
    EXPECT_FALSE(button("coverageOpenMemory")->isEnabled());
    // Column 4 is byte 3 again, so the double click is refused for the same byte as the button.
    doubleClickAt(table(), model()->index(0, 4));
    EXPECT_TRUE(navigations.isEmpty());

    // A domain offset that would pass 0xFFFFFFFF.
    CoverageSnapshot high = recording(1, kRom, 0);
    // The offset within the domain is this value, which belongs to the page's first byte, plus the
    // byte's place in the page. Byte 15 gives 0xFFFFFFFF, the last 32-bit offset, while byte 16
    // would give 0x100000000.
    high.memoryOffset = 0xFFFFFFF0u;
    // The dataset id stays 1, so this is not a new map that brings its own source. ROM is chosen
    // by hand before its page arrives.
    selectSource(kRom);
    dialog.setCoverageData(high);
    clickByte(15);
    EXPECT_TRUE(button("coverageOpenMemory")->isEnabled());
    clickByte(16);
    EXPECT_FALSE(button("coverageOpenMemory")->isEnabled());
    button("coverageOpenMemory")->click();
    EXPECT_TRUE(navigations.isEmpty());
}

TEST_F(CoverageDialogTest, HardcoreShowsTheBlockingReason)
{
    // A filled window comes first, so that the blocked snapshot has to empty lists and rows that
    // really held something.
    dialog.setCoverageData(recording());
    // Everything but the message keeps its default, so no console, processor or source is listed.
    CoverageSnapshot blocked;
    blocked.message = QStringLiteral("Покрытие недоступно в Hardcore, сетевой игре и при экспорте видео.");
    dialog.setCoverageData(blocked);
    EXPECT_EQ(text("coverageStatus"), QStringLiteral("Покрытие недоступно"));
    EXPECT_EQ(text("coverageFeedback"), blocked.message);
    EXPECT_EQ(combo("coverageConsole")->count(), 0);
    EXPECT_EQ(combo("coverageSource")->count(), 0);
    EXPECT_EQ(items(combo("coverageCpu")), QStringList({"Все процессоры"}));
    EXPECT_EQ(model()->rowCount(), 0);
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        // Of the line edits only the offset field is checked, picked out by its object name.
        if (qobject_cast<QComboBox*>(widget) || qobject_cast<QCheckBox*>(widget) || qobject_cast<QPushButton*>(widget)
            || (qobject_cast<QLineEdit*>(widget) && widget->objectName() == QLatin1String("coverageOffset"))) {
            EXPECT_FALSE(widget->isEnabled()) << widget->objectName().toStdString();
        }
    }
    EXPECT_FALSE(child<QLabel>("coverageSummary")->isVisible());
    dialog.setCoverageData(ready());
    EXPECT_FALSE(child<QLabel>("coverageFeedback")->isVisible()) << "available again without a message";
}

TEST_F(CoverageDialogTest, PagesStayInsideTheSource)
{
    CoverageSnapshot snapshot = recording(1, kRam68000, 0);
    // 0x1A0 is 416 bytes: a full page of 256 at offset 0 and one of 160, or 10 rows, at 0x100.
    const quint32 size = 0x1A0; // the last page holds 160 bytes
    snapshot.sources[1].size = size;
    dialog.setCoverageData(snapshot);
    EXPECT_FALSE(button("coveragePrevious")->isEnabled());
    EXPECT_TRUE(button("coverageNext")->isEnabled());

    button("coverageNext")->click();
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands.first().kind, DebugCoverageCommand::SelectPage);
    EXPECT_EQ(commands.first().viewSource, kRam68000);
    EXPECT_EQ(commands.takeFirst().viewOffset, 0x100u);
    EXPECT_EQ(model()->rowCount(), 0) << "empty until the page arrives";
    EXPECT_FALSE(button("coverageOpenMemory")->isEnabled());
    EXPECT_EQ(offsetEdit()->text(), QStringLiteral("0x00000100"));

    snapshot.pageOffset = 0x100;
    snapshot.page = firstPage(size - 0x100);
    snapshot.memoryOffset = 0x100;
    dialog.setCoverageData(snapshot);
    ASSERT_EQ(model()->rowCount(), 10);
    EXPECT_FALSE(button("coverageNext")->isEnabled());
    EXPECT_TRUE(button("coverageOpenMemory")->isEnabled()) << "the cursor is on the page's first byte";
    // Row 9, column 16 is byte 159, the last one of the short page. The offset column cannot be
    // selected, and row 10 does not exist, so its index is invalid.
    EXPECT_TRUE(model()->flags(model()->index(9, 16)) & Qt::ItemIsSelectable);
    EXPECT_FALSE(model()->flags(model()->index(0, 0)) & Qt::ItemIsSelectable);
    EXPECT_FALSE(model()->flags(model()->index(10, 1)) & Qt::ItemIsSelectable);

    // 0xFFFF is limited to the last byte, 0x1A0 - 1 = 0x19F. That byte is on the page already
    // shown, so no page is requested.
    typeOffset(QStringLiteral("0XFFFF"));
    EXPECT_EQ(offsetEdit()->text(), QStringLiteral("0x0000019F")) << "past the end: the last byte";
    EXPECT_TRUE(commands.isEmpty()) << "the same page";
    // Digits without a prefix are read as hexadecimal too: "1a" is byte 26, which lies on the page
    // at 0.
    typeOffset(QStringLiteral("1a"));
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands.takeFirst().viewOffset, 0u);
    EXPECT_EQ(offsetEdit()->text(), QStringLiteral("0x0000001A"));

    snapshot.pageOffset = 0;
    snapshot.page = firstPage();
    snapshot.memoryOffset = 0;
    dialog.setCoverageData(snapshot);
    ASSERT_TRUE(table()->currentIndex().isValid());
    // The cursor set by typing survives until its page arrives: 0x1A = 26 is row 26 / 16 = 1,
    // column 26 % 16 + 1 = 11.
    EXPECT_EQ(table()->currentIndex().row(), 1);
    EXPECT_EQ(table()->currentIndex().column(), 11);
    button("coverageNext")->click();
    // Paging does not wait for answers, so both clicks send a command. Coming back puts the cursor
    // on byte 0 of the page and not on the earlier 0x1A.
    button("coveragePrevious")->click();
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands.last().viewOffset, 0u);
    EXPECT_EQ(offsetEdit()->text(), QStringLiteral("0x00000000")) << "the first byte of the page";
}

TEST_F(CoverageDialogTest, TheOffsetFieldAcceptsOnlyHexadecimal)
{
    dialog.setCoverageData(recording());
    const QValidator* validator = offsetEdit()->validator();
    ASSERT_NE(validator, nullptr);
    // Up to eight digits are accepted after an optional prefix, enough for a 32-bit offset. The
    // bare prefix is Intermediate, not Invalid, as otherwise nobody could type past it.
    const struct {
        QString text;
        QValidator::State state;
    } cases[] = {
        {"0x1A2B", QValidator::Acceptable}, {"0X1a2b", QValidator::Acceptable}, {"1a2b", QValidator::Acceptable},
        {"FFFFFFFF", QValidator::Acceptable}, {"123456789", QValidator::Invalid}, {"0x123456789", QValidator::Invalid},
        {"xyz", QValidator::Invalid}, {"0x", QValidator::Intermediate},
    };
    for (const auto& c : cases) {
        // validate() takes a non-const reference and may change the text, so each case hands it a
        // copy.
        QString text = c.text;
        int position = 0;
        EXPECT_EQ(validator->validate(text, position), c.state) << c.text.toStdString();
    }
    typeOffset(QStringLiteral("0x"));
    EXPECT_TRUE(commands.isEmpty());
    EXPECT_EQ(offsetEdit()->text(), QStringLiteral("0x")) << "kept while the user corrects it";
    EXPECT_TRUE(offsetEdit()->isModified());
    // This snapshot would normally rewrite the field with the cursor's offset. The modified text
    // must survive it, because snapshots keep coming while the user types.
    dialog.setCoverageData(recording());
    EXPECT_EQ(offsetEdit()->text(), QStringLiteral("0x")) << "the refresh leaves a text being typed";
}

TEST_F(CoverageDialogTest, TheRecordBoxesFollowTheSelectedProcessor)
{
    CoverageSnapshot snapshot = ready();
    snapshot.cpus.append(cpu(CpuSsp1601, "SSP1601"));
    // The processor is added to the union for reads only, so execution cannot be recorded for it.
    // The box then shows unchecked and disabled, and the command leaves execution out.
    snapshot.readCpuUnion |= CpuSsp1601; // reads only
    dialog.setCoverageData(snapshot);
    QComboBox* cpus = combo("coverageCpu");
    auto* execution = child<QCheckBox>("coverageExecution");
    cpus->setCurrentIndex(cpus->findData(qlonglong(CpuSsp1601)));
    EXPECT_FALSE(execution->isChecked());
    EXPECT_FALSE(execution->isEnabled());
    EXPECT_TRUE(child<QCheckBox>("coverageReads")->isChecked());
    button("coverageStart")->click();
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands.first().cpu, quint32(CpuSsp1601));
    EXPECT_FALSE(commands.first().execution);
    EXPECT_TRUE(commands.takeFirst().reads);

    // The answer to the start unlocks the controls, so that another processor can be chosen.
    dialog.setCoverageData(snapshot);
    cpus->setCurrentIndex(0);
    // What the box shows and what the user chose are separate. The read-only processor forced the
    // box off without overwriting the choice, which returns with all processors.
    EXPECT_TRUE(execution->isChecked()) << "the choice was kept";
    execution->click();
    EXPECT_FALSE(execution->isChecked());
    child<QCheckBox>("coverageReads")->click();
    EXPECT_FALSE(button("coverageStart")->isEnabled()) << "nothing to record";

    snapshot.cpus.removeLast();
    dialog.setCoverageData(snapshot);
    // All processors plus the two that remain: the list follows the snapshot when a processor
    // disappears.
    EXPECT_EQ(cpus->count(), 3);
}

TEST_F(CoverageDialogTest, AVanishedConsoleFallsBackToTheFirst)
{
    CoverageSnapshot both = ready();
    both.consoles = {0, 1};
    dialog.setCoverageData(both);
    QComboBox* consoles = combo("coverageConsole");
    ASSERT_TRUE(consoles->isEnabled());
    consoles->setCurrentIndex(1);
    ASSERT_EQ(commands.size(), 1);
    // The processors belong to one console, so switching asks for a snapshot of the other one.
    // Until it comes, the old list stays.
    EXPECT_EQ(commands.takeFirst().viewConsole, 1);
    EXPECT_EQ(items(combo("coverageCpu")), QStringList({"Все процессоры", "Main 68000", "Z80"}))
        << "as listed until the answer for console B";

    CoverageSnapshot peer = ready();
    peer.consoles = {0, 1};
    peer.viewConsole = 1;
    peer.cpus = {cpu(CpuMain68000, "Main 68000")};
    dialog.setCoverageData(peer);
    EXPECT_EQ(items(combo("coverageCpu")), QStringList({"Все процессоры", "Main 68000"}));
    combo("coverageCpu")->setCurrentIndex(1);

    dialog.setCoverageData(ready()); // the link cable was removed
    EXPECT_EQ(consoles->currentText(), QStringLiteral("Консоль A"));
    // The choice made for console B is dropped, even though console A also lists a Main 68000.
    EXPECT_EQ(combo("coverageCpu")->currentIndex(), 0) << "all processors";
    EXPECT_TRUE(commands.isEmpty()) << "the snapshot already lists console A";

    CoverageSnapshot onlyB = ready();
    // Only the console list changes, while the snapshot still describes console A. The window
    // moves to B, asks for it, and lists none of A's processors in the meantime.
    onlyB.consoles = {1};
    dialog.setCoverageData(onlyB);
    ASSERT_EQ(commands.size(), 1) << "console B is listed, the snapshot describes A";
    EXPECT_EQ(commands.first().viewConsole, 1);
    EXPECT_EQ(items(combo("coverageCpu")), QStringList({"Все процессоры"}));
}

TEST_F(CoverageDialogTest, ANewMapMovesThePageToWhatItNames)
{
    dialog.setCoverageData(recording(1, kRam68000, 0x200));
    ASSERT_EQ(combo("coverageSource")->currentText(), QStringLiteral("68000 RAM"));
    // A new dataset id means another map. The window gives up its own source and offset and takes
    // the page named by the snapshot, so it has nothing to request.
    CoverageSnapshot fresh = recording(2, kRom, 0);
    // Flag value 4 on a source adds the suffix for a partial one to its name.
    fresh.sources[0].flags = 4;
    dialog.setCoverageData(fresh);
    EXPECT_EQ(combo("coverageSource")->currentText(), QStringLiteral("ROM (частично)"));
    EXPECT_EQ(offsetEdit()->text(), QStringLiteral("0x00000000"));
    EXPECT_EQ(model()->rowCount(), 16);
    EXPECT_TRUE(commands.isEmpty());

    // The same map with a shrunken source: the page moves inside it.
    selectSource(kRam68000);
    typeOffset(QStringLiteral("FF00"));
    // Choosing the source and typing the offset may have asked for pages. Those commands only
    // prepare the case and are dropped.
    commands.clear();
    CoverageSnapshot shrunk = recording(2, kRam68000, 0xFF00);
    shrunk.sources[1].size = 0x8000;
    // With 0x8000 bytes the cursor at 0xFF00 moves to the last byte, 0x7FFF, whose page starts at
    // 0x7F00. The snapshot already holds that page.
    shrunk.pageOffset = 0x7F00;
    dialog.setCoverageData(shrunk);
    EXPECT_EQ(offsetEdit()->text(), QStringLiteral("0x00007FFF"));
    EXPECT_TRUE(commands.isEmpty()) << "the snapshot delivered the moved page";
    // The cursor now moves to 0x3FFF on page 0x3F00, but the snapshot still carries page 0x7F00,
    // so this time the page has to be requested.
    shrunk.sources[1].size = 0x4000;
    dialog.setCoverageData(shrunk);
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands.first().viewOffset, 0x3F00u);
    EXPECT_EQ(offsetEdit()->text(), QStringLiteral("0x00003FFF"));
}

TEST(CoveragePageModel, ReportsOnlyTheChangedCells)
{
    CoveragePageModel model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QByteArray page(256, '\0');
    model.setPage(0x100, page);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 16);
    EXPECT_EQ(model.columnCount(), 17);
    // A table has no rows below its cells, so any valid parent gives 0.
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
    model.setPage(0x100, page);
    EXPECT_EQ(resets.count() + changes.count(), 1) << "nothing changed";

    page[0x13] = 1;
    page[0x17] = 2;
    model.setPage(0x100, page);
    ASSERT_EQ(changes.count(), 1);
    // Byte 0x13 is row 1, column 4 and byte 0x17 is row 1, column 8. One signal covers the span
    // from the first changed byte to the last.
    EXPECT_EQ(changes.at(0).at(0).toModelIndex(), model.index(1, 4));
    EXPECT_EQ(changes.at(0).at(1).toModelIndex(), model.index(1, 8));
    page[0x05] = 3;
    page[0x42] = 1;
    model.setPage(0x100, page);
    ASSERT_EQ(changes.count(), 2);
    // Bytes 0x05 and 0x42 sit in columns 6 and 3 of different rows, so their own cells would give
    // a rectangle with its corners reversed. Across rows the signal covers all sixteen byte
    // columns.
    EXPECT_EQ(changes.at(1).at(0).toModelIndex(), model.index(0, 1));
    EXPECT_EQ(changes.at(1).at(1).toModelIndex(), model.index(4, 16));

    // Another page offset resets the model even with equal bytes, since the offset column changes.
    // A different length resets it as well, because the row count changes: 40 bytes need three
    // rows.
    model.setPage(0x200, page);
    model.setPage(0x200, page.left(40));
    EXPECT_EQ(resets.count(), 3);
    EXPECT_EQ(model.rowCount(), 3);
    // Row 2, column 9 is byte 40, the first one past the end. Column 8 is byte 39, the last one
    // present, and still has its letter.
    EXPECT_FALSE(model.index(2, 9).data().isValid()) << "past the page's bytes";
    EXPECT_EQ(model.index(2, 8).data().toString(), QStringLiteral("U"));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Смещение"));
    EXPECT_EQ(model.headerData(16, Qt::Horizontal).toString(), QStringLiteral("F"));
    EXPECT_FALSE(model.headerData(1, Qt::Vertical).isValid());
    EXPECT_EQ(model.index(2, 0).data().toString(), QStringLiteral("00000220"));
}

} // namespace
