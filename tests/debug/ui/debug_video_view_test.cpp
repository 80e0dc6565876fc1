// The graphics window's video pages on synthetic snapshots: what each view
// draws, what the selection line says and links to, and which snapshots
// change nothing.
#include "debug/ui/debug_heading_text.h"
#include "debug/ui/debug_video_image.h"
#include "debug/ui/debug_video_view.h"
#include "debug/ui/vdp_links.h"
#include "debug/ui/vdp_name_table.h"
#include "debug/ui/vdp_tiles.h"
#include "debug/ui/vdp_view.h"
#include "video_snapshot_fixture.h"
#include "tests/support/paint_counter.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace video_fixture;

namespace {

// One video page, shown, with its parts found by the names users and tests see.
struct Page {
    // Clicks and paint counts need a window that is really on the screen, so the constructor waits
    // for that. EXPECT is used because GoogleTest's ASSERT macros return from the function and
    // cannot be used in a constructor.
    explicit Page(DebugVideoInspector::View view)
        : inspector(view)
    {
        inspector.resize(600, 500);
        inspector.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&inspector));
    }

    DebugHeadingText* header() const { return inspector.findChild<DebugHeadingText*>(QStringLiteral("debugVideoHeading")); }
    // The two combo boxes are told apart only by their order among the page's direct children: the
    // source first, the palette second. Creating them in another order, or putting one into a
    // nested widget, breaks this lookup.
    QComboBox* source() const { return inspector.findChildren<QComboBox*>(Qt::FindDirectChildrenOnly).at(0); }
    QComboBox* palette() const { return inspector.findChildren<QComboBox*>(Qt::FindDirectChildrenOnly).at(1); }
    DebugVideoImage* image() const
    {
        // The widget is found by name as a plain QWidget and then cast. A widget of another class
        // gives null.
        return dynamic_cast<DebugVideoImage*>(inspector.findChild<QWidget*>(QStringLiteral("debugVideoSnapshotImage")));
    }
    QLabel* selection() const { return inspector.findChild<QLabel*>(QStringLiteral("debugVideoSelection")); }
    QTableWidget* sprites() const { return inspector.findChild<QTableWidget*>(QStringLiteral("debugVideoSpriteList")); }
    // The position is in the widget's own pixels, so a test has to multiply image coordinates by
    // the zoom: 2 on the tile sheet, 1 on the map.
    void click(int x, int y, Qt::MouseButton button = Qt::LeftButton) const
    {
        QTest::mouseClick(image(), button, {}, QPoint(x, y));
    }

    DebugVideoInspector inspector;
};

quint8 vramAt(const DebugInspectionSnapshot& snapshot, int address)
{
    // char may be signed, so a byte of 0x80 or more could turn negative and its shifted nibble
    // would be wrong. The cast keeps it in 0 to 255.
    return quint8(snapshot.domainCaptures.value(VdpDomain::Vram).at(address));
}

DebugInspectionSnapshot tmsSnapshot()
{
    DebugInspectionSnapshot snapshot = mode5Snapshot();
    // editInfo gives a record that can be written, and the changes below go into this snapshot
    // through the reference.
    InspectInfoRecord& info = editInfo(snapshot);
    // This value picks the display format: 3 is the TMS one here, while other tests use 2 for Mode
    // 4 and 4 for the Firecore raster.
    info.systemValues[1] = 3;
    // The snapshot starts as a Mode 5 one, so its registers are cleared before the two that matter
    // are set. Otherwise Mode 5 values would be read as TMS settings.
    std::memset(info.videoRegisters, 0, sizeof info.videoRegisters);
    info.videoRegisters[1] = 0x40;
    info.videoRegisters[7] = 0x04;
    snapshot.domainCaptures.insert(VdpDomain::Vram, patternBytes(0x4000, 3));
    // TMS colours are fixed, so the pages must manage without CRAM. For Mode 5 its absence makes
    // the format impossible to show.
    snapshot.domainCaptures.remove(VdpDomain::Cram);
    return snapshot;
}

TEST(VideoTiles, TheSheetIsTheDecodersSheetAtTwiceItsSize)
{
    Page page(DebugVideoInspector::Tiles);
    const DebugInspectionSnapshot snapshot = mode5Snapshot();
    page.inspector.setSnapshot(snapshot);

    const QImage shown = page.image()->currentImage();
    // Sixteen tiles of 8 pixels make a row of 128, and 128 such rows hold 2048 tiles. At 32 bytes
    // each that is 64 KB of VRAM.
    ASSERT_EQ(shown.size(), QSize(128, 1024));
    EXPECT_EQ(shown, decoderSheet(snapshot, 0));
    EXPECT_EQ(page.image()->size(), QSize(256, 2048));
    EXPECT_EQ(page.image()->currentCellSize(), QSize(8, 8));
    // Tile 0x12 sits in column 2 of row 1; its first byte holds its first two pixels.
    const quint8 first = vramAt(snapshot, 18 * 32);
    // The high nibble is the left pixel and the low nibble the right one. Palette 0 is chosen, so
    // the nibble is the colour index as it stands.
    EXPECT_EQ(shown.pixel(16, 8), nineBitColour(cramWord(first >> 4)));
    EXPECT_EQ(shown.pixel(17, 8), nineBitColour(cramWord(first & 0x0F)));
    EXPECT_EQ(page.header()->text(), QStringLiteral("Mega Drive · Снимок кадра 100 · Mode 5"));
    // A tile sheet has one source only, so the choice is hidden while the palette choice stays.
    EXPECT_TRUE(page.source()->isHidden());
    ASSERT_FALSE(page.palette()->isHidden());
    EXPECT_EQ(page.palette()->count(), 4);
    EXPECT_EQ(page.palette()->itemText(3), QStringLiteral("Палитра 3"));
    // The first refresh selects tile 0.
    EXPECT_EQ(page.image()->currentCell(), QPoint(0, 0));
    EXPECT_TRUE(page.selection()->text().startsWith(QStringLiteral("Тайл 000 · ")));
}

TEST(VideoTiles, AClickOnATileShowsItsLinksAndALinkAsksForThatMemory)
{
    Page page(DebugVideoInspector::Tiles);
    page.inspector.setSnapshot(mode5Snapshot());
    // A tile covers 16 by 16 widget pixels at zoom 2. The click at (37, 25) falls in column 2, row
    // 1, which is tile 1 * 16 + 2 = 18, or 0x12.
    page.click(2 * 16 + 5, 1 * 16 + 9);
    EXPECT_EQ(page.image()->currentCell(), QPoint(2, 1));
    // A link's target is the memory domain and a decimal byte offset: tile 18 starts at 18 * 32 =
    // 576, shown as 0x0240.
    EXPECT_EQ(page.selection()->text(), QStringLiteral("Тайл 012 · <a href=\"4/576\">VRAM 0x0240</a> · "
                                                       "<a href=\"5/0\">CRAM 0x0000</a>"));
    // Other buttons select nothing.
    page.click(5, 5, Qt::RightButton);
    // Had the right click at (5, 5) been taken, the selection would now be (0, 0).
    EXPECT_EQ(page.image()->currentCell(), QPoint(2, 1));

    QSignalSpy requests(&page.inspector, &DebugVideoInspector::memoryRequested);
    // A link needs exactly two parts around one slash, or nothing is emitted. An offset that is
    // not a plain number, or is one past the 32-bit range, still emits but with 0.
    const struct {
        const char* link;
        bool emitted;
        uint domain;
        uint offset;
    } cases[] = {
        {"4/576", true, 4, 576},
        {"4/19968", true, 4, 19968},
        {"4/x", true, 4, 0},
        {"16/4294967295", true, 16, 0xFFFFFFFFu},
        {"4/4294967296", true, 4, 0},
        {"4/+5", true, 4, 0},
        {"4//5", false, 0, 0},
        {"4", false, 0, 0},
    };
    for (const auto& c : cases) {
        // The spy keeps collecting, so it is emptied before each case to make the size check and
        // index 0 refer to that case alone.
        requests.clear();
        // Emitting the label's signal follows the same path as a click on the link, without having
        // to find where the link text is drawn.
        emit page.selection()->linkActivated(QString::fromLatin1(c.link));
        ASSERT_EQ(requests.size(), c.emitted ? 1 : 0) << c.link;
        if (c.emitted) {
            EXPECT_EQ(requests.at(0).at(0).toUInt(), c.domain) << c.link;
            EXPECT_EQ(requests.at(0).at(1).toUInt(), c.offset) << c.link;
        }
    }
    // Without data in the page a link does nothing.
    DebugInspectionSnapshot failed;
    failed.errorText = QStringLiteral("Игра не загружена");
    // The same link worked a moment ago, so what stops it now is the page's lack of data and not
    // the link's form.
    page.inspector.setSnapshot(failed);
    requests.clear();
    emit page.selection()->linkActivated(QStringLiteral("4/576"));
    EXPECT_EQ(requests.size(), 0);
}

TEST(VideoTiles, AnEqualSnapshotOfALaterFrameOnlyRenewsTheHeading)
{
    Page page(DebugVideoInspector::Tiles);
    page.inspector.setSnapshot(mode5Snapshot(100));
    // A tile other than 0 is chosen, so a selection that was reset by the next snapshot would be
    // noticed.
    page.click(2 * 16 + 1, 1 * 16 + 1);
    QCoreApplication::processEvents();
    // An image that is drawn again gets a new cache key even when its pixels come out equal.
    // Comparing keys therefore shows whether drawing was skipped, which comparing pixels could
    // not.
    const qint64 image = page.image()->currentImage().cacheKey();
    const QString selection = page.selection()->text();
    PaintCounter counter;
    page.image()->installEventFilter(&counter);
    PaintCounter headingPaints;
    page.header()->installEventFilter(&headingPaints);

    // Handling one event may post another, so several rounds empty the queue. A paint left over
    // from the set-up would otherwise be counted against the next snapshot.
    for (int round = 0; round < 4; ++round)
        QCoreApplication::processEvents();
    {
        // The heading alone is repainted: no relayout spreads to the window.
        const WindowPaintCounter windowPaints(&page.inspector);
        // Only the frame number differs, 101 against 100, so the heading has new text while the
        // picture and the selection line have none.
        page.inspector.setSnapshot(mode5Snapshot(101));
        QCoreApplication::processEvents();
        EXPECT_EQ(headingPaints.paints, 1);
        EXPECT_EQ(windowPaints.paints, 1);
    }
    EXPECT_EQ(page.header()->text(), QStringLiteral("Mega Drive · Снимок кадра 101 · Mode 5"));
    EXPECT_EQ(page.image()->currentImage().cacheKey(), image);
    EXPECT_EQ(page.selection()->text(), selection);
    EXPECT_EQ(counter.paints, 0);

    // Another state revision, or other VRAM, draws again.
    DebugInspectionSnapshot restored = mode5Snapshot(102);
    // The memory is unchanged here. The different generation alone must cause a redraw.
    restored.generation = 8;
    page.inspector.setSnapshot(restored);
    EXPECT_NE(page.image()->currentImage().cacheKey(), image);
    const qint64 redrawn = page.image()->currentImage().cacheKey();
    // The second argument changes the VRAM contents, while the generation is the fixture's usual
    // one.
    page.inspector.setSnapshot(mode5Snapshot(103, 2));
    EXPECT_NE(page.image()->currentImage().cacheKey(), redrawn);
    // Two redraws later the chosen tile is still selected, so drawing again does not send the
    // selection home.
    EXPECT_EQ(page.image()->currentCell(), QPoint(2, 1));
}

TEST(VideoTiles, AnotherPaletteRedrawsTheSheetAndKeepsTheSelection)
{
    Page page(DebugVideoInspector::Tiles);
    const DebugInspectionSnapshot snapshot = mode5Snapshot();
    page.inspector.setSnapshot(snapshot);
    page.click(2 * 16 + 1, 1 * 16 + 1);
    page.palette()->setCurrentIndex(2);
    EXPECT_EQ(page.image()->currentImage(), decoderSheet(snapshot, 2));
    // Palette 2 starts at colour 2 * 16 = 32. Tile 0x12 begins at byte 576, and the high nibble
    // there is added to 32 for the tile's first pixel.
    EXPECT_EQ(page.image()->currentImage().pixel(16, 8), nineBitColour(cramWord(32 + (vramAt(snapshot, 576) >> 4))));
    EXPECT_EQ(page.image()->currentCell(), QPoint(2, 1));
    // Colours take two bytes each, so the CRAM link moves to 32 * 2 = 64, or 0x40.
    EXPECT_TRUE(page.selection()->text().endsWith(QStringLiteral("<a href=\"5/64\">CRAM 0x0040</a>")));
}

TEST(VideoPage, AValidSnapshotWithoutVideoDataChangesNothingAndAnErrorClearsThePage)
{
    Page page(DebugVideoInspector::Tiles);
    page.inspector.setSnapshot(mode5Snapshot(100));
    // Both the frame and the VRAM differ from what is shown, so taking over any of this snapshot
    // would be visible in the heading or in the image.
    DebugInspectionSnapshot memoryOnly = mode5Snapshot(200, 5);
    // The capture mask, not the presence of the data, tells the page whether a snapshot is meant
    // for it.
    memoryOnly.captureMask = DebugInspectionPage::Memory;
    page.inspector.setSnapshot(memoryOnly);
    EXPECT_EQ(page.header()->text(), QStringLiteral("Mega Drive · Снимок кадра 100 · Mode 5"));
    // The stored snapshot stayed: a later equal one takes the unchanged path.
    const qint64 image = page.image()->currentImage().cacheKey();
    // This equals the snapshot of frame 100 apart from its number. Had the page stored the one of
    // frame 200, the VRAM would differ and the image would get a new key.
    page.inspector.setSnapshot(mode5Snapshot(101));
    EXPECT_EQ(page.image()->currentImage().cacheKey(), image);

    // The failed snapshot still carries complete video data, which shows that an error text takes
    // precedence over it.
    DebugInspectionSnapshot failed = mode5Snapshot(102);
    failed.errorText = QStringLiteral("Выбранная консоль недоступна.");
    page.inspector.setSnapshot(failed);
    EXPECT_EQ(page.header()->text(), failed.errorText);
    EXPECT_TRUE(page.palette()->isHidden());
    EXPECT_TRUE(page.image()->currentImage().isNull());
    EXPECT_EQ(page.image()->size(), QSize(0, 0));
    EXPECT_TRUE(page.selection()->text().isEmpty());

    // A text too long for the line wraps, and the page makes room for it.
    failed.errorText = QStringLiteral("Выбранная консоль недоступна. ").repeated(8);
    page.inspector.setSnapshot(failed);
    // The new height is checked only after the queued layout work has run.
    QCoreApplication::processEvents();
    const int line = page.header()->fontMetrics().height();
    EXPECT_GE(page.header()->height(), 2 * line);
    // An empty snapshot without an error text brings back the placeholder, and the heading must
    // give up the extra line it had taken.
    page.inspector.setSnapshot(DebugInspectionSnapshot());
    EXPECT_EQ(page.header()->text(), QStringLiteral("Нет данных снимка"));
    QCoreApplication::processEvents();
    EXPECT_LT(page.header()->height(), 2 * line);
}

TEST(VideoPage, FormatsWithoutTilesSayThatTheyCannotBeShown)
{
    Page page(DebugVideoInspector::Tiles);
    DebugInspectionSnapshot noCram = mode5Snapshot();
    noCram.domainCaptures.remove(VdpDomain::Cram);
    page.inspector.setSnapshot(noCram);
    // The format's name stays in the heading with the reason after it, although nothing could be
    // drawn.
    EXPECT_EQ(page.header()->text(), QStringLiteral("Mega Drive · Снимок кадра 100 · Mode 5 · Просмотр этого формата недоступен"));
    EXPECT_TRUE(page.image()->currentImage().isNull());
    EXPECT_TRUE(page.selection()->text().isEmpty());
    EXPECT_TRUE(page.palette()->isHidden());
}

TEST(VideoMap, ThePlaneIsDrawnCellByCellAndAShorterPlaneMovesTheSelectionHome)
{
    Page page(DebugVideoInspector::Map);
    DebugInspectionSnapshot tall = mode5Snapshot();
    // The taller plane is needed for a cell in row 40, which the shorter plane at the end of the
    // test no longer has.
    setRegister(tall, 16, 0x10); // 32 x 64 cells
    // Cell (5, 40) of plane A: priority, both flips, palette 1, tile 0x12.
    putWord(tall.domainCaptures[VdpDomain::Vram], 0xC000 + 5 * 2 + ((40 * 64) & 0x1FC0), 0xB812);
    // Cell (6, 40): the same tile and palette without flips or priority.
    putWord(tall.domainCaptures[VdpDomain::Vram], 0xC000 + 6 * 2 + ((40 * 64) & 0x1FC0), 0x2012);
    page.inspector.setSnapshot(tall);
    ASSERT_FALSE(page.source()->isHidden());
    EXPECT_EQ(page.source()->count(), 3);
    EXPECT_EQ(page.source()->itemText(2), QStringLiteral("Окно"));
    EXPECT_EQ(page.image()->currentImage().size(), QSize(256, 512));
    // At zoom 1 the click positions below are image pixels, 8 to a cell.
    EXPECT_EQ(page.image()->currentZoom(), 1);

    // The expected cell is built by hand, not decoded from the table. A fault in decoding the word
    // 0xB812 would therefore show up as a difference.
    const VdpView view = VdpView::fromSnapshot(tall);
    QImage expected(8, 8, QImage::Format_RGB32);
    TileEntry cell;
    cell.tile = 0x12;
    cell.palette = 1;
    cell.hflip = cell.vflip = cell.priority = 1;
    drawTile(expected, view, cell, 0, 0, 40);
    // Cell (5, 40) starts at pixel (5 * 8, 40 * 8), which is (40, 320).
    EXPECT_EQ(page.image()->currentImage().copy(40, 320, 8, 8), expected);
    // Every cell, with its flips and palette, as the decoders draw it.
    const PlaneGeometry geometry = planeGeometry(view, 0);
    QImage plane(256, 512, QImage::Format_RGB32);
    for (quint32 r = 0; r < 64; ++r) {
        for (quint32 c = 0; c < 32; ++c)
            drawTile(plane, view, decodeNameCell(view, geometry, planeCellAddress(geometry, c, r)), int(c) * 8,
                     int(r) * 8, int(r));
    }
    EXPECT_EQ(page.image()->currentImage(), plane);

    page.click(5 * 8 + 3, 40 * 8 + 3);
    // An entry takes two bytes and a row of 32 cells takes 64, so column 5 adds 10 and row 40 adds
    // 0xA00. The address is 0xCA0A.
    const quint32 entry = 0xC000 + 10 + 0xA00;
    EXPECT_EQ(page.selection()->text(),
              QStringLiteral("(5, 40) · ") + memoryLink(4, entry, QStringLiteral("Запись таблицы")) + QStringLiteral(" · ")
                  + memoryLink(4, 0x12 * 32, QStringLiteral("Тайл 012")) + QStringLiteral(" · ")
                  + memoryLink(5, 32, QStringLiteral("CRAM")) + QStringLiteral(" · H V P"));
    // The neighbour's entry lies two bytes further. Its flags are clear, so the text has to end
    // with the CRAM link.
    page.click(6 * 8 + 3, 40 * 8 + 3);
    EXPECT_EQ(page.selection()->text(),
              QStringLiteral("(6, 40) · ") + memoryLink(4, entry + 2, QStringLiteral("Запись таблицы"))
                  + QStringLiteral(" · ") + memoryLink(4, 0x12 * 32, QStringLiteral("Тайл 012")) + QStringLiteral(" · ")
                  + memoryLink(5, 32, QStringLiteral("CRAM")))
        << "no separator after the last item";

    DebugInspectionSnapshot shorter = tall;
    // The plane is now 32 rows high and row 40 is gone. The selection goes to (0, 0) and is not
    // moved to the nearest remaining row.
    setRegister(shorter, 16, 0x00);
    page.inspector.setSnapshot(shorter);
    EXPECT_EQ(page.image()->currentImage().size(), QSize(256, 256));
    EXPECT_EQ(page.image()->currentCell(), QPoint(0, 0));
    EXPECT_TRUE(page.selection()->text().startsWith(QStringLiteral("(0, 0) · ")
                                                    + memoryLink(4, 0xC000, QStringLiteral("Запись таблицы"))));
}

TEST(VideoMap, Mode4AndTmsShowTheirSingleNameTableWithoutAPlaneChoice)
{
    Page page(DebugVideoInspector::Map);
    DebugInspectionSnapshot mode4 = mode5Snapshot();
    editInfo(mode4).systemValues[1] = 2;
    editInfo(mode4).systemValues[3] = 192;
    // The Mode 5 memories are replaced by smaller ones: 16 KB of VRAM and 32 bytes of CRAM.
    mode4.domainCaptures.insert(VdpDomain::Vram, patternBytes(0x4000, 4));
    mode4.domainCaptures.insert(VdpDomain::Cram, QByteArray(32, '\x15'));
    page.inspector.setSnapshot(mode4);
    EXPECT_TRUE(page.source()->isHidden());
    // The map has 28 rows of cells, 224 pixels, even though the value set above is 192. It shows
    // the whole table and not just that many lines.
    EXPECT_EQ(page.image()->currentImage().size(), QSize(256, 224));
    EXPECT_TRUE(page.header()->text().endsWith(QStringLiteral(" · Mode 4")));

    // The same page goes straight from one format to the other, so nothing of the Mode 4 view may
    // remain.
    page.inspector.setSnapshot(tmsSnapshot());
    EXPECT_TRUE(page.source()->isHidden());
    // The TMS table has 32 by 24 cells, four rows fewer than the Mode 4 one.
    EXPECT_EQ(page.image()->currentImage().size(), QSize(256, 192));
    EXPECT_TRUE(page.header()->text().endsWith(QStringLiteral(" · Graphics I")));
    // TMS cells have no palette and no flags.
    EXPECT_FALSE(page.selection()->text().contains(QStringLiteral("CRAM")));
}

TEST(VideoSprites, TheListFollowsTheLinksAndTheSelectedSpriteKeepsItsIndexWhenItsRowMoves)
{
    Page page(DebugVideoInspector::Sprites);
    DebugInspectionSnapshot snapshot = mode5Snapshot();
    // The arguments after the snapshot are the index, x, y, the attribute word, the link and, when
    // given, the size. The links run 0, 1, 2, 5, 3, and the link to 0 at sprite 3 ends the list.
    putSprite(snapshot, 0, 10, 20, 0x0001, 1);
    putSprite(snapshot, 1, 30, 40, 0x0002, 2);
    putSprite(snapshot, 2, 50, 60, 0x0003, 5);
    putSprite(snapshot, 5, -8, 100, 0xB812, 3, 6);
    putSprite(snapshot, 3, 70, 80, 0x0004, 0);
    page.inspector.setSnapshot(snapshot);
    QTableWidget* table = page.sprites();
    ASSERT_EQ(table->rowCount(), 5);
    // Sprite 5 comes fourth in link order and so sits in row 3. Size 6 reads as 16×24, and 0xB812
    // splits into tile 0x12, palette 1, both flips and priority.
    const QStringList fifth {QStringLiteral("5"), QStringLiteral("-8"), QStringLiteral("100"), QStringLiteral("16×24"),
                             QStringLiteral("012"), QStringLiteral("1"), QStringLiteral("H V P")};
    for (int column = 0; column < 7; ++column)
        EXPECT_EQ(table->item(3, column)->text(), fifth.at(column)) << column;
    EXPECT_EQ(table->currentRow(), 0);

    table->setCurrentCell(3, 0);
    // A sprite's entry takes eight bytes, so number 5 lies at 0xF000 + 5 * 8 = 0xF028. The address
    // follows the sprite's index, not its row.
    EXPECT_EQ(page.selection()->text(), memoryLink(4, 0xF028, QStringLiteral("Запись таблицы")) + QStringLiteral(" · ")
                                            + memoryLink(4, 0x12 * 32, QStringLiteral("Тайл 012")) + QStringLiteral(" · ")
                                            + memoryLink(5, 32, QStringLiteral("CRAM")));
    EXPECT_EQ(page.image()->currentImage().size(), QSize(16, 24));
    EXPECT_EQ(page.image()->currentZoom(), 2);
    // The preview has no grid: a click on it selects nothing.
    page.click(3, 3);
    // This matters because the other views do select a cell on a left click, and (-1, -1) stands
    // for no cell.
    EXPECT_EQ(page.image()->currentCell(), QPoint(-1, -1));

    DebugInspectionSnapshot moved = snapshot;
    // The links now run 0, 5, 1 and end there. Sprites 2 and 3 drop out, and sprite 5 moves from
    // row 3 to row 1.
    putSprite(moved, 0, 10, 20, 0x0001, 5);
    putSprite(moved, 5, -8, 100, 0xB812, 1, 6);
    putSprite(moved, 1, 30, 40, 0x0002, 0);
    page.inspector.setSnapshot(moved);
    ASSERT_EQ(table->rowCount(), 3);
    // Keeping the row number would fail here, as row 3 no longer exists. The selection has to be
    // found again by sprite index.
    EXPECT_EQ(table->currentRow(), 1);
    EXPECT_EQ(table->item(1, 0)->text(), QStringLiteral("5"));
    EXPECT_TRUE(page.selection()->text().startsWith(memoryLink(4, 0xF028, QStringLiteral("Запись таблицы"))));
}

TEST(VideoPalette, ColoursShowAsSwatchesWithTheirCramLinkAndTmsAsAFixedPalette)
{
    Page page(DebugVideoInspector::Palette);
    page.inspector.setSnapshot(mode5Snapshot());
    // Sixteen swatches of 20 pixels give the width, and four palettes of 16 pixels give the
    // height.
    EXPECT_EQ(page.image()->currentImage().size(), QSize(320, 64));
    // Column 3 of row 1 is colour 16 + 3 = 19.
    EXPECT_EQ(page.image()->currentImage().pixel(3 * 20 + 5, 16 + 5), nineBitColour(cramWord(19)));
    // The last pixel column of a swatch is a black dividing line, here at x = 79.
    EXPECT_EQ(page.image()->currentImage().pixel(3 * 20 + 19, 16 + 5), qRgb(0, 0, 0));
    page.click(3 * 20 + 5, 16 + 5);
    // The mask drops the alpha byte, and the padding restores leading zeros: a value of 0x24
    // becomes 000024.
    const QString rgb = QString::number(nineBitColour(cramWord(19)) & 0xFFFFFF, 16).toUpper().rightJustified(6, u'0');
    // Colour 19 is the word at byte 19 * 2 = 38.
    EXPECT_EQ(page.selection()->text(),
              QStringLiteral("Цвет 19 · #") + rgb + QStringLiteral(" · ") + memoryLink(5, 38, QStringLiteral("CRAM")));

    page.inspector.setSnapshot(tmsSnapshot());
    EXPECT_EQ(page.image()->currentImage().size(), QSize(320, 16));
    EXPECT_TRUE(page.header()->text().endsWith(QStringLiteral(" · Фиксированная палитра TMS")));
    // The click at x = 82 falls in the swatch that starts at 80, which is number 4. With no CRAM
    // behind a fixed colour, the text ends after its value.
    page.click(4 * 20 + 2, 2);
    EXPECT_EQ(page.selection()->text(), QStringLiteral("Цвет 4 · #5455ED"));
}

// A 32X frame in packed pixels: line l's data at word 0x100 + 160 l, pixel x
// of it naming palette entry (x + l) & 0xFF, whose word is that index.
DebugInspectionSnapshot packed32xSnapshot(qint32 mode)
{
    DebugInspectionSnapshot snapshot = mode5Snapshot();
    // The 32X is added to a Mode 5 snapshot whose own format is left alone, so the heading can
    // fall back to Mode 5 when no 32X buffer can be read.
    editInfo(snapshot).systemValues[0] = VdpHardware::Has32x;
    addField(snapshot, "32X VDP", "Mode", quint64(mode));
    addField(snapshot, "32X VDP", "Height", 224);
    // Buffer 1 is named as the displayed one and is also the only one stored below. Buffer 0 is
    // left out to test a missing capture.
    addField(snapshot, "32X VDP", "Displayed framebuffer", 1);
    QByteArray frame(0x20000, '\0');
    for (int l = 0; l < 224; ++l) {
        putWord(frame, 2 * l, quint16(0x100 + 160 * l));
        // Adding the line number shifts each line by one pixel against the one above, so a line
        // read from the wrong place gives other colours.
        for (int x = 0; x < 320; ++x)
            frame[2 * (0x100 + 160 * l) + x] = char((x + l) & 0xFF);
    }
    QByteArray palette(512, '\0');
    // The factor gives the 256 entries different words, and the largest, 255 * 129 = 32895, still
    // fits in 16 bits.
    for (int i = 0; i < 256; ++i)
        putWord(palette, 2 * i, quint16(i * 129));
    snapshot.domainCaptures.insert(VdpDomain::Frame32x1, frame);
    snapshot.domainCaptures.insert(VdpDomain::Palette32x, palette);
    return snapshot;
}

TEST(VideoFramebuffer, A32xFrameIsDecodedFromTheChosenBufferWithItsLineLinks)
{
    Page page(DebugVideoInspector::Framebuffer);
    // The page starts on buffer 0 even though buffer 1 is the displayed one, so choosing the
    // active buffer is left to the user.
    page.inspector.setSnapshot(packed32xSnapshot(1));
    ASSERT_EQ(page.source()->count(), 2);
    EXPECT_EQ(page.source()->itemText(0), QStringLiteral("Буфер 0"));
    EXPECT_EQ(page.source()->itemText(1), QStringLiteral("Буфер 1 (активный)"));
    // Buffer 0 is missing: no image, the format name stays.
    EXPECT_TRUE(page.image()->currentImage().isNull());
    EXPECT_TRUE(page.header()->text().endsWith(QStringLiteral(" · Mode 5")));

    page.source()->setCurrentIndex(1);
    const QImage frame = page.image()->currentImage();
    ASSERT_EQ(frame.size(), QSize(320, 224));
    EXPECT_TRUE(page.header()->text().endsWith(QStringLiteral(" · 32X Packed pixel")));
    const quint16 word = quint16(((7 + 3) & 0xFF) * 129);
    EXPECT_EQ(frame.pixel(7, 3), qRgb((word & 31) * 255 / 31, ((word >> 5) & 31) * 255 / 31, ((word >> 10) & 31) * 255 / 31));
    page.click(7, 3);
    // The line table link points at entry 3, byte 6. The data link doubles the word position 736
    // to get byte 1472.
    EXPECT_EQ(page.selection()->text(), memoryLink(15, 6, QStringLiteral("Таблица строк")) + QStringLiteral(" · ")
                                            + memoryLink(15, 2 * (0x100 + 480), QStringLiteral("Данные строки")));

    page.inspector.setSnapshot(packed32xSnapshot(0));
    EXPECT_TRUE(page.header()->text().endsWith(QStringLiteral(" · Вывод 32X отключён")));
    EXPECT_TRUE(page.image()->currentImage().isNull());
    EXPECT_EQ(page.selection()->text(), memoryLink(15, 6, QStringLiteral("Таблица строк")));
}

TEST(VideoFramebuffer, FirecoreShowsItsRasterInBlocksOrSaysThatItIsOff)
{
    Page page(DebugVideoInspector::Framebuffer);
    DebugInspectionSnapshot raster = mode5Snapshot();
    InspectInfoRecord& info = editInfo(raster);
    info.systemValues[0] = VdpHardware::HasFirecore;
    // This value turns the raster on. The second snapshot below has the Firecore flag without it.
    info.systemValues[1] = 4;
    info.systemValues[2] = 256;
    raster.domainCaptures.insert(VdpDomain::Vram, patternBytes(0x20000, 9));
    page.inspector.setSnapshot(raster);
    EXPECT_TRUE(page.header()->text().endsWith(QStringLiteral(" · Firecore Bitmap / YUV · Снимок растра 256×224")));
    // Two by two pixels form a block, and the selection works on blocks instead of 8 by 8 cells.
    EXPECT_EQ(page.image()->currentCellSize(), QSize(2, 2));
    // Position (9, 5) divided by 2 gives block 4, 2.
    page.click(9, 5);
    // The address is built from the raster's start at 0x4E00, two block rows of 640 bytes each,
    // and 16 bytes for the four blocks to the left, at 4 bytes a block.
    EXPECT_EQ(page.selection()->text(),
              QStringLiteral("Блок 4, 2 · ") + memoryLink(4, 0x4E00 + 2 * 640 + 16, QStringLiteral("VRAM")));

    // The hardware flag alone is not enough: the format is still Mode 5, so the page explains why
    // it has no raster and draws nothing.
    DebugInspectionSnapshot tiles = mode5Snapshot();
    editInfo(tiles).systemValues[0] = VdpHardware::HasFirecore;
    page.inspector.setSnapshot(tiles);
    EXPECT_TRUE(page.header()->text().endsWith(QStringLiteral(" · Растровый режим Firecore не включён")));
    EXPECT_TRUE(page.image()->currentImage().isNull());
}

} // namespace
