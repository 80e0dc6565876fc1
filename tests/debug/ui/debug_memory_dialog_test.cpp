// The memory window fed synthetic snapshots shaped like the stand-in core's,
// with the edit prompts answered by the test.
#include "debug/ui/debug_memory_dialog.h"

#include "debug/ui/debug_table_cells.h"
#include "debug/ui/memory_page_model.h"
#include "tests/debug/ui/item_view_clicks.h"
#include "tests/debug/ui/memory_snapshot_builder.h"
#include "tests/ui/scripted_prompts.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using namespace memory_snapshots;

// The dialog's own wording is compared letter by letter, so a change of these texts in the dialog
// has to be repeated here.
const QString kNoData = QStringLiteral("Нет данных снимка");
const QString kInputError = QStringLiteral("Введите шестнадцатеричное значение в пределах выбранного размера.");
const QString kPausedOnly = QStringLiteral("Изменение доступно на паузе, вне записи и воспроизведения ввода.");
const QString kReadOnly = QStringLiteral("Эта область памяти доступна только для чтения.");

// Widths as the number type box lists them.
enum WidthItem { U8 = 0, S8 = 1, U16 = 2, S16 = 3, U32 = 4, S32 = 5 };
// These are positions in the byte order box. A watch entry numbers the orders differently, as
// WatchesTakeTheValueAsShown lists.
enum OrderItem { DomainOrder = 0, LittleEndian = 1, BigEndian = 2 };

// Plays both sides of the dialog. As the user it finds widgets by object name and clicks or types;
// as the core it passes in snapshots built by scene, which answer what inspectionRequest() asks
// for. The dialog's write and watch signals land in writes and watches, and nothing answers a
// write until a test calls memoryWriteFinished. A test that moves to another page must therefore
// supply that page's snapshot before it reads cells or values.
class DebugMemoryDialogTest : public ::testing::Test {
protected:
    // The window must be visible before a test feeds it, because a hidden dialog requests no
    // capture and ignores valid snapshots.
    void SetUp() override
    {
        QObject::connect(&dialog, &DebugMemoryDialog::writeRequested,
                         [this](const DebugMemoryWrite& write) { writes.append(write); });
        QObject::connect(&dialog, &DebugMemoryDialog::watchRequested,
                         [this](const DebugWatchEntry& entry) { watches.append(entry); });
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    template <typename T>
    T* child(const char* name) const
    {
        // The check is EXPECT because ASSERT cannot be used in a function that returns a value. A
        // misspelt name is thus reported here, and the caller receives null.
        T* found = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QLabel* label(const char* name) const { return child<QLabel>(name); }
    QPushButton* button(const char* name) const { return child<QPushButton>(name); }
    QComboBox* box(const char* name) const { return child<QComboBox>(name); }
    QLineEdit* field(const char* name) const { return child<QLineEdit>(name); }
    QTableView* hex() const { return child<QTableView>("debugMemoryHex"); }
    QTabWidget* tabs() const { return child<QTabWidget>("debugMemoryTabs"); }
    QString status() const { return label("debugMemoryStatus")->text(); }
    QString value() const { return label("debugMemoryValue")->text(); }
    // A hidden line counts as no message, whatever text it still holds. While the dialog itself is
    // hidden the result is empty too, so tests that hide the window show it again before asking.
    QString writeStatus() const
    {
        QLabel* line = label("debugMemoryWriteStatus");
        return line->isVisible() ? line->text() : QString();
    }
    // Positions count from the start of the page, not of the domain, with 16 bytes to a row: 0x21
    // is row 2, column 1. Column 16 is no byte cell and cannot be reached this way.
    QModelIndex byteIndex(int position) const { return hex()->model()->index(position / 16, position % 16); }
    QString cell(int position) const { return byteIndex(position).data().toString(); }
    // A byte is marked when the model gives its cell a background; an unmarked cell returns an
    // invalid variant for that role.
    bool marked(int position) const { return byteIndex(position).data(Qt::BackgroundRole).isValid(); }
    // The byte position of the table's current cell in the page, or -1.
    int currentByte() const
    {
        const QModelIndex current = hex()->currentIndex();
        return current.isValid() ? current.row() * 16 + current.column() : -1;
    }

    // Enters an offset as the user does: Ctrl+G, the digits, Return.
    void enterOffset(const QString& text)
    {
        // The shortcut's signal is emitted directly, so the helper does not depend on the window
        // having keyboard focus. The keys are typed into whatever the field already shows, so it
        // counts on the shortcut's handler to make them replace the old offset.
        QShortcut* goTo = nullptr;
        for (QShortcut* shortcut : dialog.findChildren<QShortcut*>()) {
            if (shortcut->key() == QKeySequence(Qt::CTRL | Qt::Key_G))
                goTo = shortcut;
        }
        ASSERT_NE(goTo, nullptr);
        emit goTo->activated();
        QLineEdit* offset = field("debugMemoryOffset");
        QTest::keyClicks(offset, text);
        QTest::keyClick(offset, Qt::Key_Return);
    }

    // The window at offset of domain: the move, then the page it asks for.
    void openAt(quint32 domain, quint32 offset)
    {
        // Without data the domain box is empty and the offset field disabled, so a first RAM
        // snapshot is needed before either way of moving can work.
        if (status() == kNoData)
            dialog.setInspection(scene.page(kRam, 0));
        if (dialog.inspectionRequest().pageDomain != domain)
            dialog.showDomain(domain, offset);
        else
            enterOffset(QStringLiteral("0x%1").arg(offset, 0, 16));
        // The snapshot is built from the dialog's request and not from the arguments, since the
        // dialog rounds the offset down to a page: opening 0x1F0 asks for page 0x100 and puts the
        // cursor on byte 0xF0 of it.
        const DebugInspectionRequest request = dialog.inspectionRequest();
        dialog.setInspection(scene.page(request.pageDomain, request.pageOffset));
    }

    // Leaving out the order puts the box back to the domain's own order, so a choice made earlier
    // in the test does not carry over.
    void choose(int width, int order = DomainOrder)
    {
        box("debugMemoryWidth")->setCurrentIndex(width);
        box("debugMemoryByteOrder")->setCurrentIndex(order);
    }

    // Edits through "Изменить…" with the typed answer; false when no input
    // opened.
    bool edit(const QString& answer)
    {
        // An opened prompt shows up as one more recorded text request. True means only that the
        // prompt opened; the answer may still be rejected, match the present value or be dropped,
        // so tests look at writes as well.
        const qsizetype before = prompts.textRequests.size();
        prompts.textAnswers.push_back(answer);
        button("debugMemoryEdit")->click();
        if (prompts.textRequests.size() == before) {
            // The unused answer is removed, or it would be handed to the next prompt that opens.
            prompts.textAnswers.clear();
            return false;
        }
        return true;
    }

    // Must stay declared before dialog, which is constructed with it. Members are destroyed in
    // reverse order, so the prompts also outlive the dialog.
    ScriptedPrompts prompts;
    DebugMemoryDialog dialog {prompts};
    MemoryScene scene;
    QList<DebugMemoryWrite> writes;
    QList<DebugWatchEntry> watches;
};

// Checks the window before any snapshot arrives: its fixed texts and box contents are there, while
// each control that would act on memory is disabled.
TEST_F(DebugMemoryDialogTest, BuildsItsWindowWithoutData)
{
    EXPECT_EQ(dialog.objectName(), QStringLiteral("debugMemoryDialog"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Память"));
    EXPECT_FALSE(dialog.isModal());
    EXPECT_EQ(dialog.size(), QSize(720, 530));
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(tabs()->count(), 2);
    EXPECT_EQ(tabs()->tabText(1), QStringLiteral("Оборудование"));
    EXPECT_NE(dialog.findChild<QTableWidget*>(QStringLiteral("debugHardwareState")), nullptr);
    QComboBox* console = box("debugMemoryInstance");
    EXPECT_EQ(tabs()->cornerWidget(Qt::TopRightCorner), console);
    EXPECT_TRUE(console->isHidden());
    EXPECT_EQ(console->accessibleName(), QStringLiteral("Консоль Link Cable"));
    EXPECT_EQ(console->itemData(1).toUInt(), 1u);
    QComboBox* width = box("debugMemoryWidth");
    QStringList widths;
    QList<int> data;
    for (int i = 0; i < width->count(); ++i) {
        widths << width->itemText(i);
        data << width->itemData(i).toInt();
    }
    EXPECT_EQ(widths, (QStringList {"U8", "S8", "U16", "S16", "U32", "S32"}));
    // The item data holds the width in bytes, negative for a signed type, so -2 stands for S16.
    EXPECT_EQ(data, (QList<int> {1, -1, 2, -2, 4, -4}));
    EXPECT_EQ(box("debugMemoryByteOrder")->itemText(2), QStringLiteral("Big-endian"));
    EXPECT_EQ(box("debugMemoryByteOrder")->itemData(2).toInt(), 2);
    EXPECT_EQ(field("debugMemoryFind")->placeholderText(), QStringLiteral("00 FF"));
    EXPECT_EQ(field("debugMemoryFind")->maxLength(), 64);
    EXPECT_EQ(hex()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(hex()->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(hex()->verticalHeader()->defaultSectionSize(), QFontMetrics(hex()->font()).height() + 8);
    EXPECT_GT(hex()->horizontalHeader()->sectionSize(16), hex()->horizontalHeader()->sectionSize(0) * 4);

    EXPECT_EQ(status(), kNoData);
    EXPECT_EQ(value(), QStringLiteral("—"));
    EXPECT_EQ(writeStatus(), QString());
    for (const char* name : {"debugMemoryDomain", "debugMemoryWidth", "debugMemoryByteOrder"})
        EXPECT_FALSE(box(name)->isEnabled()) << name;
    EXPECT_FALSE(field("debugMemoryOffset")->isEnabled());
    for (const char* name : {"debugMemoryPreviousPage", "debugMemoryNextPage", "debugMemoryEdit", "debugMemoryAddWatch"}) {
        EXPECT_FALSE(button(name)->isEnabled()) << name;
        EXPECT_FALSE(button(name)->autoDefault()) << name;
    }
}

// Follows inspectionRequest() and counts inspectionChanged through tab changes, a move to another
// domain, hiding and showing. The signal has to come once for each such step, as it announces that
// the request now reads differently.
TEST_F(DebugMemoryDialogTest, TheRequestFollowsVisibilityTabAndPage)
{
    DebugInspectionRequest request = dialog.inspectionRequest();
    EXPECT_EQ(request.captureMask, quint32(DebugInspectionPage::Memory));
    EXPECT_EQ(request.pageDomain, kRam);
    EXPECT_EQ(request.pageOffset, 0u);
    // A page is 256 bytes, and three more are requested so that a 4-byte value starting on the
    // last one is complete: bytes 255 to 258.
    EXPECT_EQ(request.pageLength, 259u);
    EXPECT_EQ(request.console, 0u);

    QSignalSpy changed(&dialog, &DebugMemoryDialog::inspectionChanged);
    tabs()->setCurrentIndex(1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(dialog.inspectionRequest().captureMask, quint32(DebugInspectionPage::Hardware));
    tabs()->setCurrentIndex(0);
    dialog.setInspection(scene.page(kRam, 0));
    changed.clear();
    // The requested page starts at the offset rounded down to a multiple of 0x100, so 0x1234 gives
    // 0x1200.
    dialog.showDomain(kZ80Ram, 0x1234);
    EXPECT_EQ(changed.count(), 1);
    request = dialog.inspectionRequest();
    EXPECT_EQ(request.pageDomain, kZ80Ram);
    EXPECT_EQ(request.pageOffset, 0x1200u);

    dialog.hide();
    EXPECT_EQ(changed.count(), 2);
    request = dialog.inspectionRequest();
    EXPECT_EQ(request.captureMask, 0u);
    EXPECT_EQ(request.pageDomain, kZ80Ram) << "the page is named while hidden too";
    EXPECT_EQ(request.pageOffset, 0x1200u);
    dialog.show();
    EXPECT_EQ(changed.count(), 3);
}

// The dialog starts out asking for RAM at 0, so a snapshot of that page fills the window without a
// further request. The cursor lands on byte 0, which enables editing and watching at once.
TEST_F(DebugMemoryDialogTest, TheFirstSnapshotListsTheDomainsAndShowsThePage)
{
    QSignalSpy changed(&dialog, &DebugMemoryDialog::inspectionChanged);
    dialog.setInspection(scene.page(kRam, 0));
    EXPECT_EQ(changed.count(), 0) << "the page shown is the page asked for";
    EXPECT_EQ(status(), QStringLiteral("Mega Drive · Снимок кадра 1200"));
    QComboBox* domains = box("debugMemoryDomain");
    ASSERT_EQ(domains->count(), 6);
    EXPECT_EQ(domains->itemText(0), QStringLiteral("68000 RAM"));
    EXPECT_EQ(domains->itemText(5), QStringLiteral("I/O"));
    // Id, size and byte order of a domain travel as item data under the dialog's own roles.
    EXPECT_EQ(domains->itemData(5, DebugMemoryDialog::kDomainIdRole).toUInt(), kIo);
    EXPECT_EQ(domains->itemData(5, DebugMemoryDialog::kDomainSizeRole).toUInt(), kIoSize);
    EXPECT_TRUE(domains->itemData(5, DebugMemoryDialog::kDomainBigEndianRole).toBool());
    EXPECT_EQ(domains->currentIndex(), 0);
    EXPECT_TRUE(domains->isEnabled());
    EXPECT_EQ(cell(0), QStringLiteral("03"));
    EXPECT_EQ(cell(1), QStringLiteral("0A"));
    EXPECT_EQ(hex()->model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("000000"));
    EXPECT_EQ(currentByte(), 0);
    EXPECT_EQ(field("debugMemoryOffset")->text(), QStringLiteral("0"));
    EXPECT_FALSE(button("debugMemoryPreviousPage")->isEnabled());
    EXPECT_TRUE(button("debugMemoryNextPage")->isEnabled());
    EXPECT_EQ(value(), QStringLiteral("0x03  (3)"));
    EXPECT_TRUE(button("debugMemoryEdit")->isEnabled());
    EXPECT_TRUE(button("debugMemoryAddWatch")->isEnabled());
}

// Marks come from comparing a snapshot with the one before it in the same generation. Feeding the
// same bytes twice therefore removes the mark on 0x21, and raising the generation leaves nothing
// to compare 0x22 with.
TEST_F(DebugMemoryDialogTest, ChangedBytesAreMarkedUntilTheStateGenerationMoves)
{
    dialog.setInspection(scene.page(kRam, 0));
    QByteArray bytes = domainBytes(0, 259, kRamSize);
    bytes[0x21] = char(0x5A);
    dialog.setInspection(scene.page(kRam, 0, bytes));
    EXPECT_TRUE(marked(0x21));
    EXPECT_FALSE(marked(0x20));
    dialog.setInspection(scene.page(kRam, 0, bytes));
    EXPECT_FALSE(marked(0x21)) << "unchanged in the next update";

    bytes[0x22] = char(0x5B);
    ++scene.generation;
    dialog.setInspection(scene.page(kRam, 0, bytes));
    EXPECT_FALSE(marked(0x22)) << "a new generation rebuilds the list and marks nothing";
    EXPECT_EQ(cell(0x22), QStringLiteral("5B"));
}

// Takes a write through its whole course for each byte order: the prompt, the signal, the answer
// and the snapshot after it. The loop must go through all four, as a pending or just finished
// write keeps the edit button disabled.
TEST_F(DebugMemoryDialogTest, OnTheStandInAU16EditWritesInTheChosenByteOrder)
{
    dialog.setInspection(scene.page(kRam, 0));
    QSignalSpy changed(&dialog, &DebugMemoryDialog::inspectionChanged);
    // Offset 0x1F0 lies outside the page at 0, so the dialog asks for page 0x100 and stays blank
    // until that arrives. The cursor target is remembered meanwhile and becomes byte 0xF0.
    enterOffset(QStringLiteral("0x1F0"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(dialog.inspectionRequest().pageOffset, 0x100u);
    EXPECT_EQ(cell(0), QString()) << "the page waits for its snapshot";
    EXPECT_EQ(value(), QStringLiteral("—"));
    dialog.setInspection(scene.page(kRam, 0x100));
    EXPECT_EQ(currentByte(), 0xF0);
    EXPECT_EQ(field("debugMemoryOffset")->text(), QStringLiteral("1F0"));
    EXPECT_EQ(hex()->model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("000100"));
    // Bytes 0x1F0 and 0x1F1 of the stand-in's pattern.
    const QByteArray shown = domainBytes(0x1F0, 2, kRamSize);
    ASSERT_EQ(shown, QByteArray("\x93\x9A", 2));

    // Typing 1234 gives the bytes 12 34 in big-endian order and 34 12 in little-endian. The prompt
    // opens with the present bytes 93 9A read the same way, as 939A or 9A93. The domain order
    // matches big-endian here.
    const struct {
        int order;
        QByteArray bytes;
        QString shownValue;
    } cases[] = {{BigEndian, QByteArray("\x12\x34", 2), QStringLiteral("939A")},
                 {LittleEndian, QByteArray("\x34\x12", 2), QStringLiteral("9A93")},
                 {DomainOrder, QByteArray("\x12\x34", 2), QStringLiteral("939A")}};
    for (const auto& c : cases) {
        writes.clear();
        choose(U16, c.order);
        ASSERT_TRUE(edit(QStringLiteral("1234"))) << c.order;
        const ScriptedPrompts::TextRequest& asked = prompts.textRequests.last();
        EXPECT_EQ(asked.title, QStringLiteral("Изменить память"));
        EXPECT_EQ(asked.label, QStringLiteral("Новое значение по 0x1F0 (hex)"));
        // The text offered for editing has no 0x prefix, unlike the value line.
        EXPECT_EQ(asked.text, c.shownValue);
        ASSERT_EQ(writes.size(), 1) << c.order;
        EXPECT_EQ(writes[0].generation, scene.generation);
        EXPECT_EQ(writes[0].console, 0u);
        EXPECT_EQ(writes[0].domain, kRam);
        EXPECT_EQ(writes[0].offset, 0x1F0u);
        EXPECT_EQ(writes[0].expectedBytes, shown) << "expected bytes are in memory order";
        EXPECT_EQ(writes[0].newBytes, c.bytes) << c.order;
        EXPECT_FALSE(button("debugMemoryEdit")->isEnabled()) << "one write at a time";
        EXPECT_FALSE(edit(QStringLiteral("1"))) << "no second input while one is pending";

        dialog.memoryWriteFinished(QString());
        EXPECT_EQ(writeStatus(), QStringLiteral("Байты записаны"));
        EXPECT_FALSE(button("debugMemoryEdit")->isEnabled()) << "until the next snapshot";
        // Success alone does not free the button, because the bytes on display are still those
        // from before the write. The fresh snapshot does, and the next case needs it.
        dialog.setInspection(scene.page(kRam, 0x100));
        EXPECT_TRUE(button("debugMemoryEdit")->isEnabled());
    }
}

// Covers how typed text is parsed: surrounding spaces are dropped, one prefix of $ or 0x in either
// case is accepted, and short input is padded with zeros to the width. Input too large for the
// width is refused, not cut: 100 is 256 and does not fit U8.
TEST_F(DebugMemoryDialogTest, EditInputsAreHexOfTheChosenWidth)
{
    openAt(kRam, 0x40);
    const QByteArray atCursor = domainBytes(0x40, 4, kRamSize);
    const struct {
        int width;
        QString typed;
        QByteArray bytes; // empty: the input error
    } cases[] = {
        {U8, QStringLiteral("$FF"), QByteArray("\xFF", 1)},
        {U8, QStringLiteral("0XFF"), QByteArray("\xFF", 1)},
        {U8, QStringLiteral("  FF  "), QByteArray("\xFF", 1)},
        {S8, QStringLiteral("0x7f"), QByteArray("\x7F", 1)},
        {U32, QStringLiteral("DEADBEEF"), QByteArray("\xDE\xAD\xBE\xEF", 4)},
        {U32, QStringLiteral("1"), QByteArray("\x00\x00\x00\x01", 4)},
        {U8, QStringLiteral("100"), {}},
        {U16, QStringLiteral("1FFFF"), {}},
        {U32, QStringLiteral("123456789"), {}},
        {U8, QStringLiteral("$0xFF"), {}},
        {U8, QStringLiteral("G1"), {}},
        {U8, QString(), {}},
    };
    for (const auto& c : cases) {
        writes.clear();
        // Big-endian is set so that the expected bytes can be written in the order they are typed.
        choose(c.width, BigEndian);
        ASSERT_TRUE(edit(c.typed)) << c.typed.toStdString();
        // Refused input leaves no write pending, so the next case can edit straight away. An
        // accepted one has to be finished and followed by a snapshot first.
        if (c.bytes.isEmpty()) {
            EXPECT_TRUE(writes.isEmpty()) << c.typed.toStdString();
            EXPECT_EQ(writeStatus(), kInputError) << c.typed.toStdString();
        } else {
            ASSERT_EQ(writes.size(), 1) << c.typed.toStdString();
            EXPECT_EQ(writes[0].newBytes, c.bytes) << c.typed.toStdString();
            // The expected bytes cover just the chosen width, starting at the cursor.
            EXPECT_EQ(writes[0].expectedBytes, atCursor.left(c.bytes.size()));
            dialog.memoryWriteFinished(QString());
            dialog.setInspection(scene.page(kRam, 0));
        }
    }
}

TEST_F(DebugMemoryDialogTest, TheValueShownSendsNothingAndCancelLeavesAllAlone)
{
    openAt(kRam, 0x40);
    choose(U16, BigEndian);
    const QString shown = value();
    // In big-endian order the hex of the bytes as they lie in memory is also the value shown, so
    // this answer changes nothing. The prompt did open, hence the true result.
    ASSERT_TRUE(edit(QString::fromLatin1(domainBytes(0x40, 2, kRamSize).toHex())));
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_EQ(writeStatus(), QString()) << "no message either";
    button("debugMemoryEdit")->click(); // cancelled: no answer queued
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_TRUE(button("debugMemoryEdit")->isEnabled());
    EXPECT_EQ(value(), shown);
}

// The callback delivers a snapshot of a newer generation while the input is open. The answer was
// meant for bytes that are no longer on display, so the dialog discards it without a write or a
// message.
TEST_F(DebugMemoryDialogTest, AnEditIsDroppedWhenTheWindowMovedOnDuringTheInput)
{
    openAt(kRam, 0x40);
    prompts.duringTextInput = [this] {
        ++scene.generation;
        dialog.setInspection(scene.page(kRam, 0));
    };
    ASSERT_TRUE(edit(QStringLiteral("12")));
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_EQ(writeStatus(), QString());
}

// Editing can be blocked for two reasons, told apart by the tooltip: the snapshot allows no writes
// at the moment, or the domain itself is read-only. Reading and watching are open in the first
// case.
TEST_F(DebugMemoryDialogTest, EditingNeedsPausedWritableMemory)
{
    scene.writesAllowed = false;
    openAt(kRam, 0x10);
    QPushButton* editButton = button("debugMemoryEdit");
    EXPECT_FALSE(editButton->isEnabled()) << "running";
    EXPECT_EQ(editButton->toolTip(), kPausedOnly);
    EXPECT_TRUE(button("debugMemoryAddWatch")->isEnabled()) << "watching needs no pause";

    scene.writesAllowed = true;
    dialog.setInspection(scene.page(kRam, 0));
    EXPECT_TRUE(editButton->isEnabled());

    // Writes are allowed again in the scene at this point, so the disabled button is due to the
    // domain alone.
    dialog.showDomain(kRom, 0x10);
    dialog.setInspection(scene.page(kRom, 0));
    EXPECT_FALSE(editButton->isEnabled());
    EXPECT_EQ(editButton->toolTip(), kReadOnly);
}

// After a failure editing is free at once, with no new snapshot, since the bytes on display were
// not changed. After a success it has to wait for one.
TEST_F(DebugMemoryDialogTest, ARefusedWriteShowsItsAnswerAndFreesEditing)
{
    openAt(kRam, 0x10);
    ASSERT_TRUE(edit(QStringLiteral("AB")));
    ASSERT_EQ(writes.size(), 1);
    dialog.memoryWriteFinished(QStringLiteral("Запись памяти пока недоступна."));
    EXPECT_EQ(writeStatus(), QStringLiteral("Запись памяти пока недоступна."));
    EXPECT_TRUE(button("debugMemoryEdit")->isEnabled()) << "a failure keeps the snapshot's permission";
    EXPECT_EQ(cell(0x10), hexText(quint8(domainBytes(0x10, 1, kRamSize).at(0)), 2)) << "the data stays";

    box("debugMemoryDomain")->setCurrentIndex(1);
    EXPECT_EQ(writeStatus(), QString()) << "picking another domain hides the answer";
    EXPECT_EQ(dialog.inspectionRequest().pageDomain, kZ80Ram);
    EXPECT_FALSE(button("debugMemoryEdit")->isEnabled()) << "writable only once a snapshot says so";
}

// The answer arrives after the window was hidden, when the dialog has already forgotten the write,
// so no message may appear. Hiding also empties the window, which is why a snapshot is needed
// before the button is looked at.
TEST_F(DebugMemoryDialogTest, ClosingWithAWritePendingShowsNoAnswer)
{
    openAt(kRam, 0x10);
    ASSERT_TRUE(edit(QStringLiteral("AB")));
    dialog.hide();
    dialog.memoryWriteFinished(QString());
    dialog.show();
    EXPECT_EQ(writeStatus(), QString());
    dialog.setInspection(scene.page(kRam, 0));
    EXPECT_TRUE(button("debugMemoryEdit")->isEnabled()) << "the pending write was cleared";
}

// A double click edits the byte under it whatever the width box says: with U32 chosen the write
// still holds one byte. Row 2, column 3 is byte 2 * 16 + 3 = 0x23, and the cursor moves there
// first.
TEST_F(DebugMemoryDialogTest, DoubleClickEditsOneByte)
{
    openAt(kRam, 0);
    choose(U32, BigEndian);
    const QModelIndex target = hex()->model()->index(2, 3);
    // The answer is queued by hand because edit() would go through the button.
    prompts.textAnswers.push_back(QStringLiteral("EE"));
    emit hex()->doubleClicked(target);
    EXPECT_EQ(currentByte(), 0x23);
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes[0].offset, 0x23u);
    EXPECT_EQ(writes[0].newBytes, QByteArray("\xEE", 1));
}

// Offset 299 is 0x12B, so the dialog asks for page 0x100 and places the cursor on byte 43, the
// last of the domain. Cells after it are empty, and row 3, which would start at byte 48, has
// neither a header nor selectable cells.
TEST_F(DebugMemoryDialogTest, TheShortIoDomainEndsOnItsLastPage)
{
    dialog.setInspection(scene.page(kRam, 0));
    openAt(kIo, 299);
    EXPECT_EQ(dialog.inspectionRequest().pageOffset, 0x100u);
    EXPECT_EQ(currentByte(), 43);
    EXPECT_FALSE(button("debugMemoryNextPage")->isEnabled());
    EXPECT_TRUE(button("debugMemoryPreviousPage")->isEnabled());
    EXPECT_EQ(cell(44), QString());
    EXPECT_EQ(hex()->model()->headerData(3, Qt::Vertical).toString(), QString());
    EXPECT_EQ(hex()->model()->flags(hex()->model()->index(3, 0)), Qt::NoItemFlags);

    choose(U32);
    // A 4-byte value from 297 would need byte 300, one past the end, so none of these offsets has
    // a value, a watch or an edit. The last that fits is 296, or 0x128, tried next.
    for (const quint32 offset : {297u, 298u, 299u}) {
        enterOffset(QString::number(offset, 16));
        EXPECT_EQ(value(), QStringLiteral("—")) << offset;
        EXPECT_FALSE(button("debugMemoryAddWatch")->isEnabled()) << offset;
        EXPECT_FALSE(button("debugMemoryEdit")->isEnabled()) << offset;
    }
    enterOffset(QStringLiteral("128"));
    EXPECT_EQ(value(), QStringLiteral("0x") + QString::fromLatin1(domainBytes(0x128, 4, kIoSize).toHex().toUpper())
                           + QStringLiteral("  (")
                           + QString::number(qFromBigEndian<quint32>(domainBytes(0x128, 4, kIoSize).constData()))
                           + u')');
    enterOffset(QStringLiteral("FFFF"));
    EXPECT_EQ(currentByte(), 43) << "an offset past the end goes to the last byte";

    // Paging puts the cursor on the first byte of the new page instead of keeping its column and
    // row.
    button("debugMemoryPreviousPage")->click();
    EXPECT_EQ(dialog.inspectionRequest().pageOffset, 0u);
    EXPECT_EQ(field("debugMemoryOffset")->text(), QStringLiteral("0"));
}

// The cursor is on the last byte of the page, so U32 takes bytes 0xFF to 0x102. The last three are
// not shown in the table and come from the extra bytes of the request. Editing works across the
// boundary as well.
TEST_F(DebugMemoryDialogTest, AValueMayRunIntoTheThreeBytesAfterThePage)
{
    openAt(kRam, 0xFF);
    const QByteArray bytes = domainBytes(0xFF, 4, kRamSize);
    choose(U32, BigEndian);
    EXPECT_EQ(value(), QStringLiteral("0x%1  (%2)")
                           .arg(QString::fromLatin1(bytes.toHex().toUpper()))
                           .arg(qFromBigEndian<quint32>(bytes.constData())));
    EXPECT_TRUE(button("debugMemoryEdit")->isEnabled());
    choose(S8);
    EXPECT_EQ(value(), QStringLiteral("0x%1  (%2)").arg(hexText(quint8(bytes[0]), 2)).arg(qint8(bytes[0])));
    button("debugMemoryNextPage")->click();
    EXPECT_EQ(dialog.inspectionRequest().pageOffset, 0x100u);
    EXPECT_EQ(field("debugMemoryOffset")->text(), QStringLiteral("100"));
}

// The bytes FF FE show how width and order combine. S16 reads 0xFFFE, or -2, in big-endian order
// and 0xFEFF, or -257, in little-endian. The hex part is the raw pattern padded to the width; only
// the number in brackets takes the sign into account.
TEST_F(DebugMemoryDialogTest, SignedValuesReadAsTwosComplement)
{
    QByteArray bytes(259, '\0');
    bytes[0] = char(0xFF);
    bytes[1] = char(0xFE);
    dialog.setInspection(scene.page(kRam, 0, bytes));
    const struct {
        int width;
        int order;
        QString shown;
    } cases[] = {
        {U8, DomainOrder, QStringLiteral("0xFF  (255)")},
        {S8, DomainOrder, QStringLiteral("0xFF  (-1)")},
        {S16, BigEndian, QStringLiteral("0xFFFE  (-2)")},
        {S16, LittleEndian, QStringLiteral("0xFEFF  (-257)")},
        {U32, LittleEndian, QStringLiteral("0x0000FEFF  (65279)")},
        {S32, BigEndian, QStringLiteral("0xFFFE0000  (-131072)")},
    };
    for (const auto& c : cases) {
        choose(c.width, c.order);
        EXPECT_EQ(value(), c.shown) << c.shown.toStdString();
    }
}

// The search starts on the byte after the cursor, runs to the end of the page, then goes on from
// the start up to the cursor. A hit moves the cursor, so pressing Return again finds the next one:
// 0x10, 0x80, then 0x10 again.
TEST_F(DebugMemoryDialogTest, FindSearchesAfterTheCursorThenWrapsOnce)
{
    QByteArray bytes(259, '\0');
    bytes[0x10] = char(0xAB);
    bytes[0x11] = char(0xCD);
    bytes[0x80] = char(0xAB);
    bytes[0x81] = char(0xCD);
    bytes[0xFF] = char(0x77);
    bytes[0x100] = char(0x88); // past the shown page
    dialog.setInspection(scene.page(kRam, 0, bytes));
    QLineEdit* find = field("debugMemoryFind");
    QLabel* result = label("debugMemoryFindResult");

    // Spaces do not count, which leaves three digits, and these do not form whole bytes. The
    // search is skipped without a result text.
    find->setText(QStringLiteral("A B C"));
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_EQ(currentByte(), 0) << "an odd digit count does nothing";
    EXPECT_EQ(result->text(), QString());

    find->setText(QStringLiteral("AB CD"));
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_EQ(currentByte(), 0x10);
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_EQ(currentByte(), 0x80);
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_EQ(currentByte(), 0x10) << "the search wraps once";
    EXPECT_EQ(result->text(), QString());

    // The snapshot does hold 77 88 at 0xFF and 0x100, but a match must lie wholly within the 256
    // bytes of the page, so the extra three are not searched.
    find->setText(QStringLiteral("77 88"));
    button("debugMemoryFindButton")->click();
    EXPECT_EQ(result->text(), QStringLiteral("Не найдено")) << "a needle past the 256th byte";
    EXPECT_EQ(currentByte(), 0x10);
    find->setText(QStringLiteral("77"));
    EXPECT_EQ(result->text(), QString()) << "a new find text clears the result";

    // Puts the cursor on a byte that itself matches. The first search must pass over it to 0x81,
    // and the second comes back to it after wrapping. The page does not change, so no new snapshot
    // is needed.
    find->setText(QStringLiteral("CD"));
    dialog.showDomain(kRam, 0x11);
    button("debugMemoryFindButton")->click();
    EXPECT_EQ(currentByte(), 0x81);
    button("debugMemoryFindButton")->click();
    EXPECT_EQ(currentByte(), 0x11) << "the cursor's own byte is searched last";
}

// Switches to the second console and back. Each switch has to empty the window at once, since its
// contents belong to the console just left, and the window fills again only when a snapshot of the
// chosen console arrives.
TEST_F(DebugMemoryDialogTest, ConsoleBAndBackClearTheWindowEachTime)
{
    scene.consoleCount = 2;
    dialog.setInspection(scene.page(kRam, 0));
    QComboBox* console = box("debugMemoryInstance");
    EXPECT_TRUE(console->isVisible());
    tabs()->setCurrentIndex(1);
    dialog.setInspection(scene.page(kRam, 0, {}, DebugInspectionPage::Hardware));
    auto* state = dialog.findChild<QTableWidget*>(QStringLiteral("debugHardwareState"));
    ASSERT_EQ(state->rowCount(), 2);
    tabs()->setCurrentIndex(0);
    dialog.setInspection(scene.page(kRam, 0));
    EXPECT_EQ(status(), QStringLiteral("Mega Drive · Консоль A · Снимок кадра 1200"));

    QStringList order;
    // Both signals write to one list so that their order can be checked: the change of console is
    // announced before the new request.
    QObject::connect(&dialog, &DebugMemoryDialog::inspectionInstanceChanged, [&] { order << "instance"; });
    QObject::connect(&dialog, &DebugMemoryDialog::inspectionChanged, [&] { order << "inspection"; });
    for (const quint32 chosen : {1u, 0u}) {
        order.clear();
        console->setCurrentIndex(int(chosen));
        EXPECT_EQ(order, (QStringList {"instance", "inspection"})) << chosen;
        EXPECT_EQ(dialog.inspectionRequest().console, chosen);
        EXPECT_EQ(status(), kNoData);
        EXPECT_EQ(cell(0), QString());
        EXPECT_FALSE(box("debugMemoryDomain")->isEnabled());
        EXPECT_EQ(box("debugMemoryDomain")->count(), 6) << "the items stay until the next snapshot";
        EXPECT_EQ(value(), QStringLiteral("—"));

        // Stands for a snapshot still on its way when the console was switched. It is valid in
        // itself but carries the index of the console just left, so the dialog must pass over it.
        MemoryScene other = scene;
        other.consoleIndex = 1 - chosen;
        dialog.setInspection(other.page(kRam, 0));
        EXPECT_EQ(status(), kNoData) << "a snapshot of the other console is not shown";
        // The scene is moved to the chosen console only now; its next page matches the request and
        // is shown.
        scene.consoleIndex = chosen;
        dialog.setInspection(scene.page(kRam, 0));
        EXPECT_EQ(cell(0), QStringLiteral("03"));
    }
    tabs()->setCurrentIndex(1);
    dialog.setInspection(scene.page(kRam, 0, {}, DebugInspectionPage::Hardware));
    ASSERT_EQ(state->rowCount(), 2);
    // The loop ended on console 0, so this is a real change of the box and clears the hardware
    // table.
    console->setCurrentIndex(1);
    EXPECT_EQ(state->rowCount(), 0) << "the hardware table is cleared too";
    EXPECT_EQ(state->parentWidget()->findChild<QLabel*>()->text(), kNoData);
}

// A snapshot that reports a single console while the second is selected makes the dialog go back
// to the first. It emits the change once, hides the box and does not show the error text that came
// along, as the error concerned a console no longer selected.
TEST_F(DebugMemoryDialogTest, OnTheStandInTheCableOffFallsBackToConsoleA)
{
    scene.consoleCount = 2;
    dialog.setInspection(scene.page(kRam, 0));
    box("debugMemoryInstance")->setCurrentIndex(1);
    // The spy is attached after the box was set to the second console, so it counts just the
    // change the dialog makes itself.
    QSignalSpy instance(&dialog, &DebugMemoryDialog::inspectionInstanceChanged);

    MemoryScene off = scene;
    off.consoleCount = 1;
    off.consoleIndex = 1;
    dialog.setInspection(off.error(QStringLiteral("Выбранная консоль недоступна.")));
    EXPECT_EQ(instance.count(), 1);
    EXPECT_EQ(box("debugMemoryInstance")->currentIndex(), 0);
    EXPECT_TRUE(box("debugMemoryInstance")->isHidden());
    EXPECT_EQ(dialog.inspectionRequest().console, 0u);
    EXPECT_EQ(status(), kNoData) << "that snapshot is dropped";

    // The single-console snapshot is now accepted, and the status no longer names a console.
    off.consoleIndex = 0;
    dialog.setInspection(off.page(kRam, 0));
    EXPECT_EQ(status(), QStringLiteral("Mega Drive · Снимок кадра 1200"));
}

// An error snapshot replaces the data by its text and empties the domain list. While the window is
// hidden such a text is still taken over, but a valid snapshot is not, so the error stays until
// the window is used again.
TEST_F(DebugMemoryDialogTest, ErrorsClearTheWindowAlsoWhileHidden)
{
    dialog.setInspection(scene.page(kRam, 0));
    dialog.setInspection(scene.error(QStringLiteral("Выбранная консоль недоступна.")));
    EXPECT_EQ(status(), QStringLiteral("Выбранная консоль недоступна."));
    EXPECT_EQ(box("debugMemoryDomain")->count(), 0);
    EXPECT_FALSE(box("debugMemoryDomain")->isEnabled());
    EXPECT_EQ(cell(0), QString());

    dialog.setInspection(scene.page(kRam, 0));
    dialog.hide();
    EXPECT_EQ(status(), kNoData) << "hiding resets the window";
    DebugInspectionSnapshot loading;
    loading.errorText = QStringLiteral("Загрузка…");
    dialog.setInspection(loading);
    EXPECT_EQ(status(), QStringLiteral("Загрузка…"));
    dialog.setInspection(scene.page(kRam, 0));
    EXPECT_EQ(status(), QStringLiteral("Загрузка…")) << "a valid snapshot while hidden is ignored";
}

// Feeds a shorter list of domains while the Z80 RAM is open at 0x345. The chosen domain is kept if
// listed, with its offset; otherwise the RAM is taken, and kVram when the RAM is missing as well.
// A replacement starts at offset 0, because the old offset meant a place in another domain.
TEST_F(DebugMemoryDialogTest, AMissingDomainFallsBackToTheRamAndTheCursorToZero)
{
    openAt(kZ80Ram, 0x345);
    ASSERT_EQ(dialog.inspectionRequest().pageDomain, kZ80Ram);
    const struct {
        QList<quint32> listed;
        quint32 chosen;
    } cases[] = {{{kRam, kZ80Ram, kVram}, kZ80Ram}, {{kVram, kRam}, kRam}, {{kVram, kZ80Ram}, kZ80Ram}, {{kVram, kRom}, kVram}};
    for (const auto& c : cases) {
        MemoryScene reduced = scene;
        reduced.domains.clear();
        // The shapes are appended in the order standInDomains() returns them; the order inside
        // listed has no effect.
        for (const DomainShape& shape : standInDomains()) {
            if (c.listed.contains(shape.id))
                reduced.domains.append(shape);
        }
        openAt(kZ80Ram, 0x345);
        const DebugInspectionRequest before = dialog.inspectionRequest();
        dialog.setInspection(reduced.page(before.pageDomain, before.pageOffset));
        EXPECT_EQ(dialog.inspectionRequest().pageDomain, c.chosen);
        EXPECT_EQ(field("debugMemoryOffset")->text(), c.chosen == kZ80Ram ? QStringLiteral("345") : QStringLiteral("0"))
            << c.chosen << ": another domain starts at its first byte";
        // Brings the full list back, as the next round's openAt could not move to a domain that is
        // not listed.
        dialog.setInspection(scene.page(kRam, 0));
    }
}

// Unknown targets must not disturb the present position. Domain 99 still brings the memory tab to
// the front, which accounts for the one signal, but leaves domain and offset as they were. Console
// 2 is outside the two choices, so that call does nothing at all.
TEST_F(DebugMemoryDialogTest, ShowDomainAndNavigateToIgnoreWhatDoesNotExist)
{
    openAt(kRam, 0x20);
    tabs()->setCurrentIndex(1);
    QSignalSpy changed(&dialog, &DebugMemoryDialog::inspectionChanged);
    dialog.showDomain(99, 0x10);
    EXPECT_EQ(tabs()->currentIndex(), 0);
    EXPECT_EQ(changed.count(), 1) << "only the tab change";
    EXPECT_EQ(dialog.inspectionRequest().pageDomain, kRam);
    dialog.setInspection(scene.page(kRam, 0));
    EXPECT_EQ(field("debugMemoryOffset")->text(), QStringLiteral("20"));

    changed.clear();
    dialog.navigateTo(2, kZ80Ram, 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(dialog.inspectionRequest().console, 0u);

    // With a valid target console, domain and page all change in one call, and the request carries
    // the three together.
    dialog.navigateTo(1, kVram, 0x1234);
    const DebugInspectionRequest request = dialog.inspectionRequest();
    EXPECT_EQ(request.console, 1u);
    EXPECT_EQ(request.pageDomain, kVram);
    EXPECT_EQ(request.pageOffset, 0x1200u);
    EXPECT_EQ(box("debugMemoryInstance")->currentIndex(), 1);
}

// Checks how the two boxes translate into a watch entry: the width loses its sign, which moves to
// format, 1 for unsigned and 2 for signed.
TEST_F(DebugMemoryDialogTest, WatchesTakeTheValueAsShown)
{
    openAt(kRam, 0x44);
    const struct {
        int width;
        int order;
        quint32 entryWidth;
        qint32 format;
        qint32 entryOrder;
    } cases[] = {{U8, DomainOrder, 1, 1, 0}, {S16, LittleEndian, 2, 2, 2}, {U32, BigEndian, 4, 1, 1}};
    for (const auto& c : cases) {
        watches.clear();
        choose(c.width, c.order);
        button("debugMemoryAddWatch")->click();
        ASSERT_EQ(watches.size(), 1);
        const DebugWatchEntry& entry = watches[0];
        EXPECT_EQ(entry.id, 0u);
        EXPECT_EQ(entry.instance, 0u);
        EXPECT_EQ(entry.domain, kRam);
        EXPECT_EQ(entry.offset, 0x44u);
        EXPECT_EQ(entry.width, c.entryWidth);
        EXPECT_EQ(entry.format, c.format);
        EXPECT_EQ(entry.order, c.entryOrder);
        EXPECT_TRUE(entry.name.isEmpty());
    }
}

// Cells are selected out of order, byte 0x12 before byte 5, yet the copy lists 5 first. The cell
// in column 16 is selected too and adds nothing, as it is not a byte.
TEST_F(DebugMemoryDialogTest, CopiesTakeTheSelectedBytesInPageOrder)
{
    openAt(kRam, 0);
    QItemSelectionModel* selection = hex()->selectionModel();
    const QAbstractItemModel* model = hex()->model();
    selection->select(model->index(1, 2), QItemSelectionModel::ClearAndSelect);
    selection->select(model->index(0, 5), QItemSelectionModel::Select);
    selection->select(model->index(0, 16), QItemSelectionModel::Select);
    QApplication::clipboard()->clear();
    auto* copy = hex()->findChild<QShortcut*>(QStringLiteral("debugMemoryCopy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->key(), QKeySequence(QKeySequence::Copy));
    EXPECT_EQ(copy->context(), Qt::WidgetWithChildrenShortcut);
    emit copy->activated();
    const QByteArray bytes = domainBytes(0, 0x20, kRamSize);
    const QString copied = hexText(quint8(bytes[5]), 2) + u' ' + hexText(quint8(bytes[0x12]), 2);
    EXPECT_EQ(QApplication::clipboard()->text(), copied);

    // The key itself reaches the shortcut, not the view's own copy of the
    // current cell.
    dialog.activateWindow();
    // A real key press reaches a shortcut only in the active window, so this part waits for
    // activation, unlike the emitted signal above. The clipboard is cleared before it, or the
    // earlier copy would satisfy the check.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    hex()->setFocus();
    QApplication::clipboard()->clear();
    QTest::keySequence(hex(), QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), copied);
}

// The page starts at 0x100, so byte 0x2A of it has the address 0x12A. The menu opened there first
// moves the cursor, then judges its entries by the new position: a U32 would need bytes 298 to 301
// of the 300, so adding a watch is off.
TEST_F(DebugMemoryDialogTest, TheContextMenuMovesTheCursorAndCopiesTheAddress)
{
    openAt(kIo, 0x120);
    choose(U32);
    QStringList offered;
    QApplication::clipboard()->clear();
    chooseFromContextMenu(hex(), byteIndex(0x2A), QStringLiteral("Копировать адрес"), &offered);
    EXPECT_EQ(currentByte(), 0x2A);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("0x12A"));
    EXPECT_EQ(offered, (QStringList {QStringLiteral("Копировать адрес"), QStringLiteral("Копировать байты"),
                                     QStringLiteral("Добавить наблюдение (off)")}))
        << "U32 at 0x12A runs past the domain";

    offered.clear();
    // Row 2, column 9 is byte 0x29, added to the 0x2A selected by the first menu. Opening the menu
    // on a byte inside the selection moves the cursor but keeps both selected, so the copy holds
    // 0x129 and 0x12A.
    hex()->selectionModel()->select(hex()->model()->index(2, 9), QItemSelectionModel::Select);
    chooseFromContextMenu(hex(), byteIndex(0x29), QStringLiteral("Копировать байты"), &offered);
    EXPECT_EQ(currentByte(), 0x29);
    const QByteArray bytes = domainBytes(0x129, 2, kIoSize);
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromLatin1(bytes.toHex(' ').toUpper()))
        << "a selected cell keeps the selection";
}

// Only the tab in front is filled from a snapshot. Hardware values go to their table while the
// byte cells stay empty, and going back to the memory tab removes them, so neither tab shows old
// data when it is opened again.
TEST_F(DebugMemoryDialogTest, TheHardwareTabTakesTheHardwareState)
{
    tabs()->setCurrentIndex(1);
    EXPECT_EQ(cell(0), QString());
    dialog.setInspection(scene.page(kRam, 0, {}, DebugInspectionPage::Hardware));
    auto* state = dialog.findChild<QTableWidget*>(QStringLiteral("debugHardwareState"));
    ASSERT_EQ(state->rowCount(), 2);
    EXPECT_EQ(state->item(0, 2)->text(), QStringLiteral("0x2700"));
    EXPECT_EQ(cell(0), QString()) << "the page is not filled behind the hardware tab";
    tabs()->setCurrentIndex(0);
    EXPECT_EQ(state->rowCount(), 0) << "the memory tab clears the hardware table";
}

} // namespace
