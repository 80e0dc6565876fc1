// The hex page behind the memory window: texts, marks, flags and exactly
// the repaint signals a page update needs.
#include "debug/ui/memory_page_model.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Each byte equals its position plus first, modulo 256, so a cell's hex text tells which byte it
// shows: position 0xAB reads AB.
QByteArray counting(int length, int first = 0)
{
    QByteArray bytes;
    for (int i = 0; i < length; ++i)
        bytes.append(char((first + i) & 0xFF));
    return bytes;
}

// Holds one model and listens to its signals. The spies record from construction on, so a test
// that loads a page first must clear them before it counts.
class MemoryPageModelTest : public ::testing::Test {
protected:
    // Turns a byte position into a cell, 16 to a row: 0x35 is 53, so row 3, column 5. Column 16,
    // the text column, can't be reached this way.
    QVariant cell(int position, int role = Qt::DisplayRole) const
    {
        return model.data(model.index(position / 16, position % 16), role);
    }
    QString text(int row) const { return model.data(model.index(row, 16)).toString(); }
    QString rowHeader(int row) const { return model.headerData(row, Qt::Vertical).toString(); }
    bool marked(int position) const { return cell(position, Qt::BackgroundRole).isValid(); }

    // The rows of the one dataChanged since the last call, or {-1, -1}.
    std::pair<int, int> repainted()
    {
        // More than one signal gives {-2, -1}, which keeps a split repaint apart from none at all.
        // The count is read before clear() resets it.
        if (changes.count() != 1) {
            const int count = int(changes.count());
            changes.clear();
            return {count == 0 ? -1 : -2, -1};
        }
        const auto from = changes.at(0).at(0).value<QModelIndex>();
        const auto to = changes.at(0).at(1).value<QModelIndex>();
        // A repaint must span all 17 columns, since a changed byte alters the row's text column as
        // well as its own cell.
        EXPECT_EQ(from.column(), 0);
        EXPECT_EQ(to.column(), 16);
        changes.clear();
        return {from.row(), to.row()};
    }

    // The model must stay declared before the spies: members are built in this order, and the
    // spies connect to it as they are built.
    DebugMemoryPageModel model;
    QSignalSpy changes {&model, &QAbstractItemModel::dataChanged};
    QSignalSpy headers {&model, &QAbstractItemModel::headerDataChanged};
};

TEST_F(MemoryPageModelTest, ShowsSixteenRowsOfHexAndText)
{
    EXPECT_EQ(model.rowCount(), 16);
    EXPECT_EQ(model.columnCount(), 17);
    // A cell has no children, as a table model must answer for a valid parent.
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("00"));
    EXPECT_EQ(model.headerData(15, Qt::Horizontal).toString(), QStringLiteral("0F"));
    EXPECT_EQ(model.headerData(16, Qt::Horizontal).toString(), QStringLiteral("ASCII"));
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    EXPECT_EQ(rowHeader(0), QString()) << "a new model holds no bytes";

    model.setPage(0xFF0100, counting(256), false);
    EXPECT_EQ(cell(0).toString(), QStringLiteral("00"));
    EXPECT_EQ(cell(0xAB).toString(), QStringLiteral("AB"));
    EXPECT_EQ(cell(255).toString(), QStringLiteral("FF"));
    EXPECT_EQ(rowHeader(0), QStringLiteral("FF0100"));
    EXPECT_EQ(rowHeader(15), QStringLiteral("FF01F0"));
    EXPECT_EQ(cell(3, Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::Alignment(Qt::AlignCenter));
    EXPECT_FALSE(cell(3, Qt::BackgroundRole).isValid()) << "unmarked bytes use the view's colours";
    EXPECT_FALSE(cell(3, Qt::FontRole).isValid());
    EXPECT_FALSE(model.data(model.index(0, 16), Qt::TextAlignmentRole).isValid());
    EXPECT_FALSE(model.data(QModelIndex()).isValid());
}

TEST_F(MemoryPageModelTest, TextColumnShowsPrintableAsciiOnly)
{
    // The cases sit on both sides of the printable range, 0x20 to 0x7E. The casts are needed
    // because 0x80 and 0xFF would be narrowing errors in braces where char is signed.
    const struct {
        char byte;
        QString shown;
    } cases[] = {{0x20, QStringLiteral(" ")}, {0x41, QStringLiteral("A")}, {0x7E, QStringLiteral("~")},
                 {0x1F, QStringLiteral(".")}, {0x7F, QStringLiteral(".")}, {char(0x80), QStringLiteral(".")},
                 {char(0xFF), QStringLiteral(".")}, {0x00, QStringLiteral(".")}};
    QByteArray page;
    for (const auto& c : cases)
        page.append(c.byte);
    model.setPage(0, page, false);
    QString expected;
    for (const auto& c : cases)
        expected += c.shown;
    EXPECT_EQ(text(0), expected);
    EXPECT_EQ(text(1), QString()) << "a row without bytes";
}

TEST_F(MemoryPageModelTest, AShortPageLeavesTheRowsPastItsEndEmpty)
{
    // 44 is 2 * 16 + 12: two full rows, then columns 0 to 11 of row 2. Position 43 (0x2B) is the
    // last byte, and row 3 has none.
    model.setPage(0x100, counting(44), false);
    EXPECT_EQ(cell(43).toString(), QStringLiteral("2B"));
    EXPECT_FALSE(cell(44).isValid());
    EXPECT_TRUE(cell(44, Qt::TextAlignmentRole).isValid()) << "alignment answers beyond the bytes too";
    EXPECT_EQ(text(2).size(), 12);
    EXPECT_EQ(text(3), QString());
    EXPECT_EQ(rowHeader(2), QStringLiteral("000120"));
    EXPECT_EQ(rowHeader(3), QString());
    EXPECT_EQ(model.flags(model.index(2, 11)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    EXPECT_EQ(model.flags(model.index(2, 12)), Qt::NoItemFlags);
    EXPECT_EQ(model.flags(model.index(5, 0)), Qt::NoItemFlags);
    EXPECT_EQ(model.flags(model.index(0, 16)), Qt::ItemIsEnabled) << "the text column is never selected";
    EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);
}

TEST_F(MemoryPageModelTest, RowHeadersKeepEveryDigit)
{
    // Headers are padded to six digits but grow when the offset needs seven.
    model.setPage(0x1000000, counting(32), false);
    EXPECT_EQ(rowHeader(0), QStringLiteral("1000000"));
    EXPECT_EQ(rowHeader(1), QStringLiteral("1000010"));
    // 0xFFFFFFF0 + 0x10 is 2^32, which wraps to 0 for the second row.
    model.setPage(0xFFFFFFF0, counting(32), false);
    EXPECT_EQ(rowHeader(1), QStringLiteral("000000")) << "the sum is 32-bit";
}

TEST_F(MemoryPageModelTest, AChangedByteIsMarkedUntilAnUnchangedUpdate)
{
    // Marking is on, yet there is no earlier page at this offset to compare with.
    model.setPage(0x200, counting(256), true);
    EXPECT_FALSE(marked(0)) << "a new offset marks nothing";
    changes.clear();
    headers.clear();

    model.setPage(0x200, counting(256), true);
    EXPECT_EQ(changes.count(), 0) << "an unchanged page emits nothing";
    EXPECT_EQ(headers.count(), 0);

    QByteArray changed = counting(256);
    changed[0x35] = char(0x99);
    model.setPage(0x200, changed, true);
    EXPECT_EQ(repainted(), std::make_pair(3, 3));
    EXPECT_TRUE(marked(0x35));
    EXPECT_FALSE(marked(0x34));
    EXPECT_EQ(cell(0x35, Qt::BackgroundRole).value<QBrush>().color(), QColor(233, 190, 80));
    EXPECT_EQ(cell(0x35, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::black));
    const QFont font = cell(0x35, Qt::FontRole).value<QFont>();
    EXPECT_TRUE(font.underline());
    EXPECT_EQ(font.resolveMask(), uint(QFont::UnderlineResolved)) << "the view's own font is kept";
    EXPECT_EQ(headers.count(), 0);

    // Marks compare with the page just before, not with the first one, so sending the same bytes
    // again clears the mark and needs a repaint although no byte changed.
    model.setPage(0x200, changed, true);
    EXPECT_FALSE(marked(0x35)) << "a byte that keeps its value loses its mark";
    EXPECT_EQ(repainted(), std::make_pair(3, 3)) << "the row that held the mark is repainted";
}

TEST_F(MemoryPageModelTest, UpdatesWithoutMarkingOrAtAnotherOffsetMarkNothing)
{
    model.setPage(0, counting(256), false);
    QByteArray changed = counting(256);
    // 0x10 lies in row 1 and 0xF2 in row 15. One signal covers the first to the last touched row,
    // with the untouched rows between them.
    changed[0x10] = 1;
    changed[0xF2] = 2;
    model.setPage(0, changed, true);
    ASSERT_TRUE(marked(0x10));
    ASSERT_TRUE(marked(0xF2));
    changes.clear();

    model.setPage(0, changed, false);
    EXPECT_FALSE(marked(0x10));
    EXPECT_FALSE(marked(0xF2));
    EXPECT_EQ(repainted(), std::make_pair(1, 15)) << "same bytes, but the marks are cleared";

    // The two bytes go back to their old values, so their rows are repainted even though nothing
    // is marked before or after.
    model.setPage(0, counting(256), false);
    EXPECT_FALSE(marked(0x10)) << "a changed byte without marking";
    EXPECT_EQ(repainted(), std::make_pair(1, 15));

    QByteArray moved = counting(256);
    moved[5] = 9;
    headers.clear();
    // The bytes are still compared by position across offsets: only byte 5 differs from the page
    // shown, so row 0 alone is repainted.
    model.setPage(0x100, moved, true);
    EXPECT_FALSE(marked(5)) << "a page at another offset is never marked";
    EXPECT_EQ(repainted(), std::make_pair(0, 0));
    EXPECT_EQ(headers.count(), 1) << "the row headers name the new offset";
}

TEST_F(MemoryPageModelTest, BytesPastTheShownPageAreKeptButNeverMarked)
{
    // 259 bytes are three more than the 256 shown; position 257 is one of those three, so its
    // change reaches no cell and emits nothing.
    model.setPage(0, counting(259), true);
    QByteArray changed = counting(259);
    changed[257] = 0x55;
    changes.clear();
    model.setPage(0, changed, true);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(model.pageBytes().size(), 259);
    EXPECT_EQ(model.pageBytes().at(257), 0x55);
}

TEST_F(MemoryPageModelTest, RowHeadersRefreshOnlyWhenTheirTextsCanChange)
{
    // The steps build on one another and must keep their order. Rows are the length divided by 16,
    // rounded up: 40, 47 and 48 bytes fill three, 49 fill four. A signal is due when that number
    // changes, or when the offset does while there are rows to name.
    const struct {
        quint32 offset;
        int length;
        int headerSignals;
        const char* what;
    } steps[] = {
        {0x300, 0, 0, "an empty page replacing the empty page at another offset"},
        {0x300, 40, 1, "bytes fill three rows"},
        {0x300, 47, 0, "still three rows"},
        {0x300, 48, 0, "still three rows, exactly"},
        {0x300, 49, 1, "a fourth row"},
        {0x400, 49, 1, "another offset"},
        {0x400, 0, 1, "the page is emptied"},
        {0x500, 0, 0, "an empty page at another offset again"},
    };
    for (const auto& step : steps) {
        headers.clear();
        model.setPage(step.offset, counting(step.length), false);
        EXPECT_EQ(headers.count(), step.headerSignals) << step.what;
        // When the headers do change, the signal names all 16 rows, not just those that differ.
        if (!headers.isEmpty()) {
            EXPECT_EQ(headers.at(0).at(0).value<Qt::Orientation>(), Qt::Vertical);
            EXPECT_EQ(headers.at(0).at(1).toInt(), 0);
            EXPECT_EQ(headers.at(0).at(2).toInt(), 15);
        }
    }
    EXPECT_EQ(model.pageOffset(), 0x500u);
}

TEST_F(MemoryPageModelTest, AShorterPageRepaintsTheRowsItLeft)
{
    model.setPage(0, counting(256), false);
    changes.clear();
    // 40 bytes end in the middle of row 2, which loses its columns 8 to 15; the rows below lose
    // everything. Rows 0 and 1 keep their bytes and are left out.
    model.setPage(0, counting(40), true);
    EXPECT_EQ(repainted(), std::make_pair(2, 15));
    EXPECT_FALSE(cell(40).isValid());
}

} // namespace
