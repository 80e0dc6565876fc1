// The memory watch window and its editor, fed synthetic inspection
// snapshots on a clock of the test's own.
#include "debug/ui/debug_watch_dialog.h"
#include "tests/debug/ui/item_view_clicks.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Domain ids the snapshots publish, and the address where the RAM begins. An absolute address is
// the base plus the watch offset, so offset 0x10 in kRam shows as 0xFF0000 + 0x10 = 0xFF0010. VRAM
// gets base 0 in snapshot().
constexpr quint32 kRam = 2;
constexpr quint32 kVram = 4;
constexpr quint32 kRamBase = 0xFF0000;

DebugDomainEntry domainOf(quint32 console, quint32 id, quint32 size, quint32 base, bool bigEndian, const char* name)
{
    DebugDomainEntry entry;
    entry.console = console;
    entry.domain.id = id;
    entry.domain.size = size;
    entry.domain.base = base;
    entry.domain.byteOrder = bigEndian ? 1 : 0;
    // Copies at most one byte less than the array holds, so a longer name is cut and the last byte
    // is left as the entry was created.
    std::strncpy(entry.domain.name, name, sizeof entry.domain.name - 1);
    return entry;
}

// The id is left at its default because the dialog numbers what it accepts; tests that need the id
// read it back from dialog.entries(). The name carries the offset in decimal, so a watch at 0x30
// is called "w48". Format 0 shows hex and format 1 unsigned decimal.
DebugWatchEntry watchAt(quint32 offset, quint32 width = 1, qint32 format = 0, quint32 domain = kRam)
{
    DebugWatchEntry entry;
    entry.domain = domain;
    entry.offset = offset;
    entry.width = width;
    entry.format = format;
    entry.name = QStringLiteral("w%1").arg(offset);
    return entry;
}

class DebugWatchDialogTest : public ::testing::Test {
protected:
    // The dialog has to be on screen before any test feeds it, because a hidden one ignores
    // snapshots.
    void SetUp() override
    {
        dialog.show();
        ASSERT_TRUE(dialog.isVisible());
    }

    // A valid snapshot of the demo game with the RAM domain (and VRAM) of
    // console A and the values by watch id.
    DebugInspectionSnapshot snapshot(const QList<DebugWatchValue>& values, bool withRam = true) const
    {
        // Identity and generation are read from the fixture at the time of the call, so a test
        // switches game or load by assigning those members before its next feed(). With withRam
        // false the RAM leaves the directory while the values passed in stay, which lets a test
        // tell a missing domain from a missing value.
        DebugInspectionSnapshot result;
        auto info = QSharedPointer<InspectInfoRecord>::create();
        info->version = InspectInfoRecord::kVersion;
        result.info = info;
        result.identityText = identity;
        result.generation = generation;
        result.pageDomain = kRam;
        if (withRam)
            result.directory.append(domainOf(0, kRam, 0x10000, kRamBase, true, "68000 RAM"));
        result.directory.append(domainOf(0, kVram, 0x10000, 0, true, "VRAM"));
        result.watchValues = values;
        return result;
    }

    static DebugWatchValue value(quint32 id, const QByteArray& bytes, bool bigEndian = true)
    {
        return DebugWatchValue {id, bytes, bigEndian};
    }

    // The user's watches' values, one byte string per row in order.
    void feed(const QList<QByteArray>& bytes)
    {
        // Ids are fetched anew on each call, since edits and setEntries() can change them. The
        // shorter list ends the pairing: feed({}) therefore delivers a usable snapshot with both
        // domains and no values, which is enough to enable the buttons and the editor.
        const QList<DebugWatchEntry> entries = dialog.entries();
        QList<DebugWatchValue> values;
        for (qsizetype i = 0; i < bytes.size() && i < entries.size(); ++i)
            values.append(value(entries[i].id, bytes[i]));
        dialog.setInspection(snapshot(values));
    }

    QAbstractItemModel* model() const { return table()->model(); }
    QTableView* table() const { return dialog.findChild<QTableView*>(QStringLiteral("debugWatchTable")); }
    // Flattens the data to a string, which suits display and tooltip roles. Colours and fonts have
    // to be read through model()->data() with their own types.
    QString cell(int row, int column, int role = Qt::DisplayRole) const
    {
        return model()->data(model()->index(row, column), role).toString();
    }
    QLabel* label(const char* name) const { return dialog.findChild<QLabel*>(QString::fromLatin1(name)); }
    QPushButton* button(const char* name) const { return dialog.findChild<QPushButton*>(QString::fromLatin1(name)); }
    // Null when no editor exists. An accepted editor can still be found until its deferred
    // deletion has run, so tests that open a second one flush DeferredDelete events in between.
    DebugWatchEditor* editor() const { return dialog.findChild<DebugWatchEditor*>(QStringLiteral("debugWatchEditor")); }

    // The click is delivered synchronously, so the result can be checked on the next line: a
    // refused entry leaves the editor visible, an accepted one closes it.
    void pressOk(DebugWatchEditor* open) const
    {
        open->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    }

    // Milliseconds on the test's clock. Time moves when a test assigns this, so nothing here has
    // to wait.
    qint64 now = 0;
    QString identity = QStringLiteral("/games/demo.md\ndemo.md");
    quint64 generation = 7;
    // Declared last on purpose: the clock lambda reads now through this, so now must be
    // initialised before the dialog is built and still exist while it is destroyed.
    DebugWatchDialog dialog {nullptr, [this] { return now; }};
};

TEST_F(DebugWatchDialogTest, BuildsItsLayout)
{
    EXPECT_EQ(dialog.objectName(), QStringLiteral("debugWatchDialog"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Наблюдение за памятью"));
    EXPECT_FALSE(dialog.isModal());
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(dialog.size(), QSize(470, 320));
    EXPECT_EQ(label("debugWatchStatus")->text(), QStringLiteral("Нет данных снимка"));
    EXPECT_TRUE(label("debugWatchStatus")->isVisible());
    EXPECT_FALSE(label("debugWatchFeedback")->isVisible());
    for (const char* name : {"debugWatchAdd", "debugWatchEdit", "debugWatchRemove", "debugWatchMemory"}) {
        ASSERT_NE(button(name), nullptr) << name;
        // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter could
        // then trigger one of them.
        EXPECT_FALSE(button(name)->autoDefault()) << name;
        EXPECT_FALSE(button(name)->isEnabled()) << name << " without a snapshot";
    }
    EXPECT_EQ(model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Значение"));
    // The row height follows the font of the machine running the test, so it is computed here and
    // not written as a number.
    EXPECT_EQ(table()->verticalHeader()->defaultSectionSize(), table()->fontMetrics().height() + 8);
    EXPECT_EQ(table()->horizontalHeader()->sectionSize(1), 110);
    EXPECT_EQ(table()->horizontalHeader()->sectionSize(2), 135);
}

TEST_F(DebugWatchDialogTest, ShowsValuesAddressesAndAMissingDomain)
{
    dialog.addEntry(watchAt(0x10, 2));
    const quint32 id = dialog.entries().at(0).id;
    // The bytes arrive in memory order and are read big-endian: 12 34 becomes 0x1234. The explicit
    // length keeps the byte array independent of C string rules.
    dialog.setInspection(snapshot({value(id, QByteArray("\x12\x34", 2))}));
    EXPECT_EQ(cell(0, 1), QStringLiteral("0xFF0010"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("0x1234"));
    EXPECT_EQ(cell(0, 1, Qt::ToolTipRole), QStringLiteral("Консоль A \u00B7 68000 RAM\nСмещение (hex): 0x10"));
    // isHidden() looks at the widget's own flag, while isVisible() also needs its parents to be
    // shown.
    EXPECT_TRUE(label("debugWatchStatus")->isHidden());
    EXPECT_TRUE(button("debugWatchAdd")->isEnabled());

    // The value is still delivered, but its domain is gone from the directory. Without a base the
    // address falls back to "+offset", and the value turns into a dash instead of showing bytes
    // that no listed domain backs.
    dialog.setInspection(snapshot({value(id, QByteArray("\x12\x34", 2))}, false));
    EXPECT_EQ(cell(0, 1), QStringLiteral("+0x10"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("\u2014"));
    EXPECT_EQ(cell(0, 1, Qt::ToolTipRole), QStringLiteral("Консоль A \u00B7 Область 2 (недоступна)\nСмещение (hex): 0x10"));
    ASSERT_EQ(dialog.entries().size(), 1) << "the watch keeps its place";
}

// Values go 1, 2, 3 at 0, 100 and 600 ms. The first only sets the starting point, so two changes
// are counted and the previous value is 0x02. The highlight belongs to the value column and is
// timed from the latest change.
TEST_F(DebugWatchDialogTest, CountsChangesAndHighlightsForOneSecond)
{
    dialog.addEntry(watchAt(0));
    feed({QByteArray("\x01", 1)});
    EXPECT_EQ(cell(0, 2, Qt::ToolTipRole), QStringLiteral("0x01")) << "a first value is no change";
    now = 100;
    feed({QByteArray("\x02", 1)});
    now = 600;
    feed({QByteArray("\x03", 1)});
    EXPECT_EQ(cell(0, 2, Qt::ToolTipRole), QStringLiteral("Значение: 0x03\nПредыдущее: 0x02\nИзменения: 2"));
    const QModelIndex valueCell = model()->index(0, 2);
    EXPECT_EQ(model()->data(valueCell, Qt::BackgroundRole).value<QColor>(), QColor(233, 190, 80));
    EXPECT_EQ(model()->data(valueCell, Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    EXPECT_EQ(model()->data(valueCell, Qt::FontRole).value<QFont>().weight(), QFont::Bold);
    EXPECT_FALSE(model()->data(model()->index(0, 1), Qt::BackgroundRole).isValid());

    // The last change was at 600, so 1599 is 999 ms later and still highlighted, while 1600 is
    // exactly 1000 ms and no longer is. The same byte is fed again so that the dialog looks at the
    // clock; it adds no change, and the history outlives the highlight.
    now = 1599;
    feed({QByteArray("\x03", 1)});
    EXPECT_TRUE(model()->data(valueCell, Qt::BackgroundRole).isValid());
    now = 1600;
    feed({QByteArray("\x03", 1)});
    EXPECT_FALSE(model()->data(valueCell, Qt::BackgroundRole).isValid());
    EXPECT_EQ(cell(0, 2, Qt::ToolTipRole), QStringLiteral("Значение: 0x03\nПредыдущее: 0x02\nИзменения: 2"));
}

TEST_F(DebugWatchDialogTest, UnchangedValuesRepaintNothing)
{
    for (quint32 i = 0; i < 8; ++i)
        dialog.addEntry(watchAt(i * 4, 4, 1));
    // Big-endian 00 00 01 00 is 256. The length must be given, because as a C string this literal
    // would end at its first zero byte.
    const QList<QByteArray> bytes(8, QByteArray("\x00\x00\x01\x00", 4));
    feed(bytes);
    // Attached after the first feed, which fills the cells and rightly repaints them.
    QSignalSpy repaints(model(), &QAbstractItemModel::dataChanged);
    feed(bytes);
    feed(bytes);
    EXPECT_EQ(repaints.count(), 0);

    QList<QByteArray> one = bytes;
    one[3] = QByteArray("\x00\x00\x02\x00", 4);
    feed(one);
    // One signal whose two corners are the same cell: a change in row 3 must not repaint its
    // neighbours or the other columns.
    ASSERT_EQ(repaints.count(), 1);
    EXPECT_EQ(repaints.at(0).at(0).value<QModelIndex>(), model()->index(3, 2));
    EXPECT_EQ(repaints.at(0).at(1).value<QModelIndex>(), model()->index(3, 2));
}

TEST_F(DebugWatchDialogTest, AnotherGameOrLoadStartsTheHistoriesOver)
{
    dialog.addEntry(watchAt(0));
    feed({QByteArray("\x01", 1)});
    now = 10;
    feed({QByteArray("\x02", 1)});
    ASSERT_TRUE(cell(0, 2, Qt::ToolTipRole).contains(QStringLiteral("Изменения: 1")));
    // Only the generation moves; identity, clock and byte stay as they were. The tooltip returns
    // to the form of a first value, and the highlight goes although no time has passed since the
    // change.
    generation = 8;
    feed({QByteArray("\x02", 1)});
    EXPECT_EQ(cell(0, 2, Qt::ToolTipRole), QStringLiteral("0x02"));
    EXPECT_FALSE(model()->data(model()->index(0, 2), Qt::BackgroundRole).isValid());
}

TEST_F(DebugWatchDialogTest, AnErrorClearsTheValuesAndShowsItsText)
{
    dialog.addEntry(watchAt(0));
    feed({QByteArray("\x01", 1)});
    // A snapshot with just an error text, so neither directory nor values. The row itself stays
    // and its value becomes a dash.
    DebugInspectionSnapshot failed;
    failed.errorText = QStringLiteral("Просмотр состояния недоступен в Hardcore.");
    dialog.setInspection(failed);
    EXPECT_EQ(label("debugWatchStatus")->text(), failed.errorText);
    EXPECT_TRUE(label("debugWatchStatus")->isVisible());
    EXPECT_EQ(cell(0, 2), QStringLiteral("\u2014"));
    EXPECT_FALSE(button("debugWatchAdd")->isEnabled());
}

TEST_F(DebugWatchDialogTest, HiddenWindowIgnoresSnapshotsAndForgetsItsData)
{
    dialog.addEntry(watchAt(0));
    feed({QByteArray("\x01", 1)});
    // Hiding and showing each emit inspectionChanged once, since what the window needs from the
    // inspection differs between the two states.
    QSignalSpy changed(&dialog, &DebugWatchDialog::inspectionChanged);
    dialog.hide();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(label("debugWatchStatus")->text(), QStringLiteral("Нет данных снимка"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("\u2014"));
    // Fed while hidden: the value must not reach the model, and the status stays as hide() left
    // it.
    feed({QByteArray("\x05", 1)});
    EXPECT_EQ(cell(0, 2), QStringLiteral("\u2014"));
    EXPECT_FALSE(button("debugWatchAdd")->isEnabled());
    dialog.show();
    EXPECT_EQ(changed.count(), 2) << "showing asks for data again";
}

TEST_F(DebugWatchDialogTest, TheUserLimitIs128AndMalformedEntriesAreIgnored)
{
    QSignalSpy entriesChanged(&dialog, &DebugWatchDialog::entriesChanged);
    DebugWatchEntry beyondProject = watchAt(0);
    beyondProject.domain = 19;
    // Domain 19 and, below, width 3 are dropped silently: no row, no signal and no feedback line.
    // Feedback is kept for the limit, which a user can run into.
    dialog.addEntry(beyondProject);
    dialog.addEntry(watchAt(0, 3));
    EXPECT_TRUE(dialog.entries().isEmpty());
    EXPECT_EQ(entriesChanged.count(), 0);
    EXPECT_TRUE(label("debugWatchFeedback")->isHidden());

    for (quint32 i = 0; i < 128; ++i)
        dialog.addEntry(watchAt(i));
    ASSERT_EQ(dialog.entries().size(), 128);
    dialog.addEntry(watchAt(500));
    EXPECT_EQ(dialog.entries().size(), 128);
    EXPECT_EQ(label("debugWatchFeedback")->text(), QStringLiteral("Достигнут предел в 128 наблюдений."));
    EXPECT_TRUE(label("debugWatchFeedback")->isVisible());
    // Add is disabled without a snapshot anyway, so one is fed first; the button being off then
    // shows the limit at work.
    feed({});
    EXPECT_FALSE(button("debugWatchAdd")->isEnabled());
}

TEST_F(DebugWatchDialogTest, AProjectsWatchesAreTheFirst128WellFormedOnes)
{
    QList<DebugWatchEntry> incoming;
    // In every 20 entries two are malformed, at remainders 3 and 9, so 180 of the 200 are usable.
    // The limit applies after that filtering: 0 to 139 yield 126 rows, and 140 and 141 complete
    // the 128.
    for (quint32 i = 0; i < 200; ++i) {
        DebugWatchEntry entry = watchAt(i);
        entry.id = i + 1;
        if (i % 20 == 3)
            entry.width = 3;
        if (i % 20 == 9)
            entry.domain = 40;
        incoming.append(entry);
    }
    incoming[1].id = 1; // a clash: the later one is numbered anew
    // 127 letters plus a character outside the BMP make 129 UTF-16 units. A cut at 128 would leave
    // half a surrogate pair, so the whole character goes and 127 units remain.
    incoming[0].name = QString(127, u'x') + QStringLiteral("\U0001F600");
    QSignalSpy entriesChanged(&dialog, &DebugWatchDialog::entriesChanged);
    QSignalSpy inspectionChanged(&dialog, &DebugWatchDialog::inspectionChanged);
    dialog.setEntries(incoming);
    const QList<DebugWatchEntry> kept = dialog.entries();
    ASSERT_EQ(kept.size(), 128);
    EXPECT_EQ(kept.first().name, QString(127, u'x'));
    quint32 expectedOffset = 0;
    QSet<quint32> ids;
    for (const DebugWatchEntry& entry : kept) {
        // Steps over the offsets of the malformed entries, so the comparison proves both that they
        // were skipped and that the order was kept.
        while (expectedOffset % 20 == 3 || expectedOffset % 20 == 9)
            ++expectedOffset;
        EXPECT_EQ(entry.offset, expectedOffset++);
        ids.insert(entry.id);
    }
    EXPECT_EQ(ids.size(), 128);
    EXPECT_FALSE(ids.contains(0));
    EXPECT_EQ(kept.at(0).id, 1u);
    EXPECT_NE(kept.at(1).id, 1u);
    // The whole list is announced once, not once per row.
    EXPECT_EQ(entriesChanged.count(), 1);
    EXPECT_EQ(inspectionChanged.count(), 1);
}

TEST_F(DebugWatchDialogTest, ScriptRowsFollowTheUserRowsReadOnly)
{
    DebugWatchEntry own = watchAt(0);
    own.id = 1;
    dialog.setEntries({own});
    DebugWatchEntry script = watchAt(4);
    // Deliberately the same id as the user's watch. Script rows are renumbered from the top of the
    // 32-bit range, here 4294967295, so the two kinds cannot be confused when values are matched
    // by id.
    script.id = 1;
    script.name = QStringLiteral("lives");
    QSignalSpy inspectionChanged(&dialog, &DebugWatchDialog::inspectionChanged);
    dialog.setScriptEntries({script});
    // The equality check has to hold although the stored row was given another id than the one
    // passed in.
    dialog.setScriptEntries({script});
    EXPECT_EQ(inspectionChanged.count(), 1) << "an equal list changes nothing";
    ASSERT_EQ(dialog.scriptEntries().size(), 1);
    EXPECT_EQ(dialog.scriptEntries().at(0).id, 4294967295u);
    EXPECT_EQ(cell(1, 0), QStringLiteral("lives (Lua)"));

    feed({});
    table()->setCurrentIndex(model()->index(1, 0));
    EXPECT_FALSE(button("debugWatchEdit")->isEnabled());
    EXPECT_FALSE(button("debugWatchRemove")->isEnabled());
    EXPECT_TRUE(button("debugWatchMemory")->isEnabled()) << "script rows open in memory";
    // Read-only must hold on each way into the editor: the button, the direct call and the double
    // click.
    dialog.editEntry(1);
    emit table()->doubleClicked(model()->index(1, 0));
    EXPECT_EQ(editor(), nullptr);

    QSignalSpy navigate(&dialog, &DebugWatchDialog::navigateRequested);
    button("debugWatchMemory")->click();
    ASSERT_EQ(navigate.count(), 1);
    // The arguments are console, domain and offset within the domain, not the absolute address.
    EXPECT_EQ(navigate.at(0), (QVariantList {0u, kRam, 4u}));

    dialog.addEntry(watchAt(8));
    EXPECT_EQ(dialog.entries().size(), 2);
    EXPECT_EQ(cell(1, 0), QStringLiteral("w8")) << "a new user row comes before the script rows";
    EXPECT_EQ(dialog.entries().at(1).id, 2u);
}

TEST_F(DebugWatchDialogTest, TheContextMenuResetsEveryHistory)
{
    dialog.addEntry(watchAt(0));
    DebugWatchEntry script = watchAt(1);
    dialog.setScriptEntries({script});
    feed({QByteArray("\x01", 1)});
    now = 10;
    feed({QByteArray("\x02", 1)});
    ASSERT_TRUE(cell(0, 2, Qt::ToolTipRole).contains(QStringLiteral("Изменения: 1")));
    QStringList offered;
    // Opened on the script row, where edit and remove are off, yet the reset also reaches the
    // user's row 0. Its current value 0x02 stays and becomes the new starting point.
    chooseFromContextMenu(table(), model()->index(1, 0), QStringLiteral("Сбросить историю"), &offered);
    EXPECT_EQ(offered, (QStringList {QStringLiteral("Открыть в памяти"), QStringLiteral("Изменить… (off)"),
                                     QStringLiteral("Удалить (off)"), QStringLiteral("Сбросить историю")}));
    EXPECT_EQ(table()->currentIndex().row(), 1) << "the row under the menu is selected";
    EXPECT_EQ(cell(0, 2, Qt::ToolTipRole), QStringLiteral("0x02"));
    EXPECT_FALSE(model()->data(model()->index(0, 2), Qt::BackgroundRole).isValid());
    EXPECT_EQ(cell(0, 2), QStringLiteral("0x02")) << "the value stays";
}

TEST_F(DebugWatchDialogTest, RemovingSelectsTheRowAtTheSamePlace)
{
    for (quint32 i = 0; i < 3; ++i)
        dialog.addEntry(watchAt(i));
    table()->setCurrentIndex(model()->index(1, 0));
    QSignalSpy entriesChanged(&dialog, &DebugWatchDialog::entriesChanged);
    // Offsets 0, 1, 2 become 0, 2, and row 1 stays selected, now holding offset 2. Removing that
    // one too leaves no row 1, so the selection moves up to row 0.
    button("debugWatchRemove")->click();
    ASSERT_EQ(dialog.entries().size(), 2);
    EXPECT_EQ(dialog.entries().at(1).offset, 2u);
    EXPECT_EQ(table()->currentIndex().row(), 1);
    button("debugWatchRemove")->click();
    EXPECT_EQ(table()->currentIndex().row(), 0);
    EXPECT_EQ(entriesChanged.count(), 2);
}

TEST_F(DebugWatchDialogTest, EditorStoresTheOffsetOfATypedAddressOrOffset)
{
    feed({});
    // All three mean offset 0x10. FF0010 lies within the RAM's address range and has the base
    // subtracted; 10 lies below it and is taken as an offset. Input is hex with or without the
    // prefix. Equal watches may coexist, so three rows result.
    for (const char* typed : {"FF0010", "10", "0x10"}) {
        button("debugWatchAdd")->click();
        DebugWatchEditor* open = editor();
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->windowTitle(), QStringLiteral("Добавить наблюдение"));
        auto* address = open->findChild<QLineEdit*>(QStringLiteral("debugWatchEditorOffset"));
        EXPECT_EQ(address->placeholderText(), QStringLiteral("0xFF0000"));
        QTest::keyClicks(address, QString::fromLatin1(typed));
        pressOk(open);
        // Destroys the closed editor now; otherwise editor() could return it in the next round
        // instead of the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const QList<DebugWatchEntry> added = dialog.entries();
    ASSERT_EQ(added.size(), 3);
    for (const DebugWatchEntry& entry : added) {
        EXPECT_EQ(entry.offset, 0x10u);
        EXPECT_EQ(entry.domain, kRam);
        EXPECT_EQ(entry.format, 1) << "new watches show unsigned decimal";
    }
}

TEST_F(DebugWatchDialogTest, EditorRefusesWhatNoDomainHolds)
{
    DebugInspectionSnapshot withForeign = snapshot({});
    // Adds a domain that the snapshot offers but whose id a watch cannot be stored with.
    withForeign.directory.append(domainOf(0, 19, 0x100, 0, false, "Other"));
    dialog.setInspection(withForeign);
    button("debugWatchAdd")->click();
    DebugWatchEditor* open = editor();
    ASSERT_NE(open, nullptr);
    auto* address = open->findChild<QLineEdit*>(QStringLiteral("debugWatchEditorOffset"));
    QTest::keyClicks(address, QStringLiteral("123456789"));
    EXPECT_EQ(address->text(), QStringLiteral("12345678")) << "eight digits at most";
    address->clear();
    pressOk(open);
    EXPECT_TRUE(open->isVisible()) << "an empty address";
    const QString outside = QStringLiteral("Значение выходит за границы доступной области памяти.");
    QLabel* line = nullptr;
    // The message line is looked up by its text, which also proves that the right message was set.
    for (QLabel* candidate : open->findChildren<QLabel*>()) {
        if (candidate->text() == outside)
            line = candidate;
    }
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());

    // FFFFFF is offset 0xFFFF, the last byte of the RAM. One byte would fit there, but with width
    // 2 the watch ends at 0x10001, one past the size of 0x10000.
    QTest::keyClicks(address, QStringLiteral("FFFFFF"));
    auto* width = open->findChild<QComboBox*>(QStringLiteral("debugWatchEditorWidth"));
    width->setCurrentIndex(width->findData(2));
    pressOk(open);
    EXPECT_TRUE(open->isVisible()) << "two bytes past the end of the RAM";

    auto* domain = open->findChild<QComboBox*>(QStringLiteral("debugWatchEditorDomain"));
    domain->setCurrentIndex(domain->findData(19));
    address->clear();
    // Offset 0x10 fits easily into the 0x100 bytes of this domain, so the refusal comes from the
    // domain id and not from the range.
    QTest::keyClicks(address, QStringLiteral("10"));
    pressOk(open);
    EXPECT_TRUE(open->isVisible()) << "a domain no project stores";
    EXPECT_TRUE(dialog.entries().isEmpty());
}

TEST_F(DebugWatchDialogTest, EditorRefusesWhenTheGameChangedMeanwhile)
{
    feed({});
    button("debugWatchAdd")->click();
    DebugWatchEditor* open = editor();
    ASSERT_NE(open, nullptr);
    QTest::keyClicks(open->findChild<QLineEdit*>(QStringLiteral("debugWatchEditorOffset")), QStringLiteral("10"));
    // The new snapshot has the same directory, so the typed offset would still fit; the changed
    // identity alone makes the editor refuse. It stays open and asks to be opened again.
    identity = QStringLiteral("/games/other.md\nother.md");
    feed({});
    pressOk(open);
    EXPECT_TRUE(open->isVisible());
    bool shown = false;
    for (QLabel* candidate : open->findChildren<QLabel*>())
        shown = shown || candidate->text() == QStringLiteral("Контекст памяти изменился. Откройте редактор заново.");
    EXPECT_TRUE(shown);
    EXPECT_TRUE(dialog.entries().isEmpty());
}

TEST_F(DebugWatchDialogTest, EditingAWatchOnAMissingDomainKeepsItsPlace)
{
    DebugWatchEntry missing = watchAt(0x20, 2);
    // Domain 9 is valid to store but absent from the snapshots. The editor lists it as unavailable
    // and shows the bare offset, as there is no base to add.
    missing.domain = 9;
    dialog.setEntries({missing});
    feed({});
    dialog.editEntry(0);
    DebugWatchEditor* open = editor();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->windowTitle(), QStringLiteral("Изменить наблюдение"));
    auto* domain = open->findChild<QComboBox*>(QStringLiteral("debugWatchEditorDomain"));
    EXPECT_EQ(domain->currentText(), QStringLiteral("Область 9 (недоступна)"));
    auto* address = open->findChild<QLineEdit*>(QStringLiteral("debugWatchEditorOffset"));
    EXPECT_EQ(address->text(), QStringLiteral("0x20"));
    auto* name = open->findChild<QLineEdit*>(QStringLiteral("debugWatchEditorName"));
    name->setText(QStringLiteral("  renamed "));
    address->clear();
    // With the domain missing there is no size to check a new offset against, so moving is
    // refused. Typing the old offset again, without its prefix, counts as unchanged and lets the
    // new name through, trimmed of its spaces.
    QTest::keyClicks(address, QStringLiteral("22"));
    pressOk(open);
    EXPECT_TRUE(open->isVisible()) << "a new place on a missing domain";
    address->clear();
    QTest::keyClicks(address, QStringLiteral("20"));
    QSignalSpy entriesChanged(&dialog, &DebugWatchDialog::entriesChanged);
    pressOk(open);
    EXPECT_FALSE(open->isVisible());
    ASSERT_EQ(dialog.entries().size(), 1);
    EXPECT_EQ(dialog.entries().at(0).name, QStringLiteral("renamed"));
    EXPECT_EQ(dialog.entries().at(0).offset, 0x20u);
    EXPECT_EQ(entriesChanged.count(), 1);
}

TEST_F(DebugWatchDialogTest, EditingTheFormatKeepsTheHistoryAndMovingStartsItOver)
{
    dialog.addEntry(watchAt(0x10));
    feed({QByteArray("\x01", 1)});
    now = 10;
    feed({QByteArray("\x02", 1)});
    dialog.editEntry(0);
    DebugWatchEditor* open = editor();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->findChild<QLineEdit*>(QStringLiteral("debugWatchEditorOffset"))->text(),
              QStringLiteral("0xFF0010"));
    auto* format = open->findChild<QComboBox*>(QStringLiteral("debugWatchEditorFormat"));
    // No snapshot is fed after this edit: the tooltip is rendered anew from the kept history, so
    // 0x02 and 0x01 turn into 2 and 1 and the count stays at 1.
    format->setCurrentIndex(format->findData(1));
    pressOk(open);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(cell(0, 2, Qt::ToolTipRole), QStringLiteral("Значение: 2\nПредыдущее: 1\nИзменения: 1"));

    dialog.editEntry(0);
    open = editor();
    ASSERT_NE(open, nullptr);
    auto* address = open->findChild<QLineEdit*>(QStringLiteral("debugWatchEditorOffset"));
    address->clear();
    // Becomes offset 0x11. The old history describes another byte, so it is dropped.
    QTest::keyClicks(address, QStringLiteral("FF0011"));
    pressOk(open);
    EXPECT_EQ(dialog.entries().at(0).offset, 0x11u);
    EXPECT_EQ(cell(0, 2), QStringLiteral("\u2014"));
    EXPECT_EQ(cell(0, 1), QStringLiteral("+0x11")) << "no history, no cached domain until the next snapshot";
}

TEST_F(DebugWatchDialogTest, AnEditIsDroppedWhenTheRowWasReplacedMeanwhile)
{
    dialog.addEntry(watchAt(0x10));
    feed({});
    dialog.editEntry(0);
    DebugWatchEditor* open = editor();
    ASSERT_NE(open, nullptr);
    DebugWatchEntry replacement = watchAt(0x30);
    replacement.id = 99;
    // Row 0 now holds a watch with another id. The open edit belongs to the watch it was started
    // on, not to the row number, so accepting it must leave the replacement's name alone.
    dialog.setEntries({replacement});
    open->findChild<QLineEdit*>(QStringLiteral("debugWatchEditorName"))->setText(QStringLiteral("late"));
    pressOk(open);
    ASSERT_EQ(dialog.entries().size(), 1);
    EXPECT_EQ(dialog.entries().at(0).name, QStringLiteral("w48"));
}

} // namespace
