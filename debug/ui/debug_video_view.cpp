/*
 * Builds the widgets of one video page and keeps picture, heading, selection and details in step
 * with its copy of the snapshot. A new snapshot either changes just the heading or goes through
 * refresh, which fills the combos, builds the picture from their choices, corrects the selected
 * cell and finally updates the details. Changing a combo runs the same path again, while a click
 * on the picture moves only the selection and its details. The description text is shared state:
 * refresh resets it, the picture builders add to it, and the heading is put together afterwards.
 */
#include "debug/ui/debug_video_view.h"

#include "app/text_lookup.h"
#include "debug/ui/debug_heading_text.h"
#include "debug/ui/debug_state_view.h"
#include "debug/ui/debug_table_cells.h"
#include "debug/ui/debug_video_image.h"
#include "debug/ui/vdp_tiles.h"
#include "debug/ui/vdp_view.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kSpritePreviewHeight = 116;

// The first match wins, so the TMS names are reached only when no other kind applies. Mode numbers
// there add up: 10 is Multicolor (8) plus Graphics II (2), and 18 is Text (16) plus Graphics II.
QString formatName(const VdpView& view)
{
    if (view.videoKind == VdpKind::FirecoreBitmap)
        return QStringLiteral("Firecore Bitmap / YUV");
    if (view.firecore6bpp())
        return QStringLiteral("Firecore 6 bpp");
    if (view.videoKind == VdpKind::Mode5)
        return QStringLiteral("Mode 5");
    if (view.videoKind == VdpKind::Mode4)
        return QStringLiteral("Mode 4");
    switch (view.tmsMode()) {
    case 0:
        return QStringLiteral("Graphics I");
    case 2:
        return QStringLiteral("Graphics II");
    case 8:
        return QStringLiteral("Multicolor");
    case 10:
        return QStringLiteral("Multicolor + Graphics II");
    case 16:
        return QStringLiteral("Text");
    default:
        return view.tmsMode() > 18 ? QStringLiteral("VDP") : QStringLiteral("Text + Graphics II");
    }
}

// A link target "domain/offset": a part that is not a decimal number within
// 32 bits reads as 0.
quint32 linkNumber(const QString& part)
{
    // toULongLong would also accept a sign or surrounding spaces, so the digits are checked first.
    // An empty part needs its own test because all_of is true for an empty range.
    if (part.isEmpty() || !std::all_of(part.cbegin(), part.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return 0;
    bool ok = false;
    const qulonglong value = part.toULongLong(&ok, 10);
    // 4294967295 passes, while 4294967296 gives 0, as does a number too long for 64 bits, for
    // which ok is false.
    return ok && value <= 0xFFFFFFFFull ? quint32(value) : 0;
}

} // namespace

DebugVideoInspector::DebugVideoInspector(View view, QWidget* parent)
    : QWidget(parent)
    , view(view)
{
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    headerLabel = new DebugHeadingText(this);
    headerLabel->setObjectName(QStringLiteral("debugVideoHeading"));
    sourceCombo = new QComboBox(this);
    paletteCombo = new QComboBox(this);
    paletteCombo->setAccessibleName(translateText(QStringLiteral("Палитра")));
    header->addWidget(headerLabel, 1);
    header->addWidget(sourceCombo);
    header->addWidget(paletteCombo);
    layout->addLayout(header);
    // The table exists only in the sprite view. In the others spriteTable stays null, so code
    // shared by all views has to test it.
    if (view == Sprites) {
        spriteTable = new QTableWidget(this);
        spriteTable->setObjectName(QStringLiteral("debugVideoSpriteList"));
        setupInspectorTable(spriteTable,
                            {translateText(QStringLiteral("Запись таблицы")), QStringLiteral("X"), QStringLiteral("Y"),
                             translateText(QStringLiteral("Размер")), translateText(QStringLiteral("Тайл")),
                             translateText(QStringLiteral("Палитра")), translateText(QStringLiteral("Флаги"))});
        spriteTable->setSelectionBehavior(QAbstractItemView::SelectRows);
        spriteTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        spriteTable->setToolTip(translateText(QStringLiteral(
            "Порядок строк соответствует порядку обхода таблицы в снимке. H и V обозначают отражение, P обозначает приоритет.")));
        connect(spriteTable, &QTableWidget::currentCellChanged, this, [this] { updateDetails(); });
        layout->addWidget(spriteTable, 1);
    }
    scrollArea = new QScrollArea(this);
    scrollArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Created without a parent because QScrollArea::setWidget takes ownership.
    imageWidget = new DebugVideoImage;
    imageWidget->setObjectName(QStringLiteral("debugVideoSnapshotImage"));
    scrollArea->setWidget(imageWidget);
    if (view == Sprites) {
        // The fixed height keeps the preview small and leaves the remaining space to the sprite
        // list.
        scrollArea->setFixedHeight(kSpritePreviewHeight);
        layout->addWidget(scrollArea, 0);
    } else {
        layout->addWidget(scrollArea, 1);
    }
    selectionLabel = new QLabel(this);
    selectionLabel->setObjectName(QStringLiteral("debugVideoSelection"));
    selectionLabel->setTextFormat(Qt::RichText);
    selectionLabel->setWordWrap(true);
    selectionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                            | Qt::LinksAccessibleByKeyboard);
    connect(selectionLabel, &QLabel::linkActivated, this, &DebugVideoInspector::openLink);
    layout->addWidget(selectionLabel, 0);
    imageWidget->setClickHandler([this](const QPoint& cell) { selectCell(cell); });
    // Either choice changes what is drawn, so both need a full refresh and not just new details.
    connect(sourceCombo, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(paletteCombo, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    // Comes last because refresh touches all the widgets created above; with no snapshot yet it
    // shows the no-data text.
    refresh();
}

void DebugVideoInspector::setSnapshot(const DebugInspectionSnapshot& next)
{
    // Such a snapshot holds nothing to draw here, so the last picture stays. One with an error or
    // without data goes on, so that its message can replace the picture.
    if (hasInspectionData(next) && !(next.captureMask & DebugInspectionPage::Video))
        return;
    // Has to be compared before the stored snapshot is overwritten, or it would be compared with
    // itself.
    const bool same = drawsSame(snapshot, next);
    snapshot = next;
    // description still fits the unchanged picture, so the one left by the last refresh is reused.
    if (same)
        headerLabel->setText(inspectionHeading(snapshot) + QStringLiteral(" · ") + description);
    else
        refresh();
}

void DebugVideoInspector::refresh()
{
    // Holds back currentCellChanged while the table is rebuilt. A null pointer is allowed here and
    // blocks nothing.
    const QSignalBlocker blocker(spriteTable);
    if (!snapshot.errorText.isEmpty()) {
        showNoData(snapshot.errorText);
        return;
    }
    if (!hasInspectionData(snapshot)) {
        showNoData(translateText(QStringLiteral("Нет данных снимка")));
        return;
    }
    const VdpView vdp = VdpView::fromSnapshot(snapshot);
    // Starts the text afresh; without this, the parts added by the picture builders would pile up
    // with each refresh.
    description = formatName(vdp);
    updateCombos(vdp);
    const Picture picture = buildPicture(vdp);
    if (decodesPatterns() && !tilesViewable(vdp)) {
        if (spriteTable)
            spriteTable->setRowCount(0);
        description += QStringLiteral(" · ") + translateText(QStringLiteral("Просмотр этого формата недоступен"));
    }
    headerLabel->setText(inspectionHeading(snapshot) + QStringLiteral(" · ") + description);
    const QSize cell = picture.cellSize;
    // Keeps the selection while it still falls inside the picture. With 8 by 8 cells and an image
    // 128 wide, column 16 starts at pixel 128, which is outside, so the selection returns to the
    // first cell. An empty picture leaves it alone.
    if (cell.width() > 0 && cell.height() > 0 && !picture.image.isNull()
        && (selectedCell.x() < 0 || selectedCell.y() < 0 || selectedCell.x() * cell.width() >= picture.image.width()
            || selectedCell.y() * cell.height() >= picture.image.height()))
        selectedCell = QPoint(0, 0);
    imageWidget->setImage(picture.image, picture.cellSize, picture.zoom);
    imageWidget->setSelectedCell(selectedCell);
    updateDetails();
}

// Clears whatever could still show the previous snapshot, including the links in the selection
// text. selectedCell is kept, so the selection can return with the next usable picture.
void DebugVideoInspector::showNoData(const QString& text)
{
    headerLabel->setText(text);
    if (spriteTable)
        spriteTable->setRowCount(0);
    sourceCombo->hide();
    paletteCombo->hide();
    imageWidget->setImage(QImage(), QSize(-1, -1), 1);
    selectionLabel->clear();
}

void DebugVideoInspector::selectCell(const QPoint& cell)
{
    selectedCell = cell;
    imageWidget->setSelectedCell(cell);
    updateDetails();
}

void DebugVideoInspector::openLink(const QString& link)
{
    // Empty parts are kept, so "3/" still has two parts and means domain 3, offset 0. A link with
    // more or fewer parts is ignored.
    const QStringList parts = link.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (parts.size() != 2 || !hasInspectionData(snapshot))
        return;
    emit memoryRequested(linkNumber(parts.at(0)), linkNumber(parts.at(1)));
}

bool DebugVideoInspector::decodesPatterns() const
{
    return view == Tiles || view == Map || view == Sprites;
}

bool DebugVideoInspector::hasSelection() const
{
    return selectedCell.x() >= 0 && selectedCell.y() >= 0;
}

// An empty combo has index -1, which the picture builders could not use as a plane or section
// number, so it counts as 0.
int DebugVideoInspector::sourceIndex() const
{
    return qMax(sourceCombo->currentIndex(), 0);
}

int DebugVideoInspector::paletteIndex() const
{
    return qMax(paletteCombo->currentIndex(), 0);
}
