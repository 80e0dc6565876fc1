/*
 * Carries the user's layer and colour choices out as signals and leads snapshots in to the page
 * that is open. availableLayers, hiddenLayers and backdropColor are the shared state: setHardware
 * writes them from the owner and fills the widgets with signals blocked, while the user's handlers
 * change them and emit. Showing, hiding or changing the tab emits inspectionChanged, after which
 * inspectionRequest tells what is wanted and setInspection delivers it. Pages not in view are
 * emptied, so an old snapshot does not reappear on them.
 */
#include "debug/ui/debug_graphics_dialog.h"

#include "app/text_lookup.h"
#include "debug/ui/debug_state_view.h"
#include "debug/ui/debug_video_view.h"
#include "debug/ui/debug_widgets.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

// CustomizeWindowHint drops the default title bar hints, which leaves the title and the close
// button named here.
constexpr Qt::WindowFlags kWindowFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint;
// Position of the last tab: control 0, tiles 1, map 2, sprites 3, palette 4, registers 5. It must
// change with the order in which the pages are built.
constexpr int kFramebufferTab = 6;
// Bit 5 matches the sixth entry in layerText, as a layer's index is also its bit number.
constexpr quint32 kLayer32x = 1u << 5;

// The same colour backdropColor starts with, so there is nothing to reset at first.
const QColor kDefaultBackdrop(255, 0, 255);

QString layerText(int layer)
{
    // Ordered by layer bit; the index must be below kLayerCount.
    static const char* const texts[DebugGraphicsDialog::kLayerCount] = {
        "Плоскость A", "Плоскость B", "Окно", "Спрайты", "Фон", "Слой 32X",
    };
    return translateText(QString::fromUtf8(texts[layer]));
}


} // namespace

DebugGraphicsDialog::DebugGraphicsDialog(QWidget* parent)
    : QDialog(parent, kWindowFlags)
{
    setObjectName(QStringLiteral("debugGraphicsDialog"));
    setWindowTitle(translateText(QStringLiteral("Графика")));
    setModal(false);
    setMinimumWidth(280);
    resize(610, 450);
    auto* layout = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("debugGraphicsTabs"));
    layout->addWidget(tabs);
    // The control page must come first: inspectionRequest takes tab 0 as the one that needs no
    // capture.
    buildControlPage();
    buildInspectionPages();
    // Connected once all pages exist. Adding the first tab already changes the current index, and
    // currentTabChanged uses registersPage, which would still be null.
    connect(tabs, &QTabWidget::currentChanged, this, &DebugGraphicsDialog::currentTabChanged);
    updateColorButton();
    // Starts as with no game loaded: the empty label shown, all layer boxes and the frame buffer
    // tab hidden, the colour buttons disabled.
    setHardware(0, 0, false, false, backdropColor, false);
}

DebugGraphicsDialog::~DebugGraphicsDialog() = default;

void DebugGraphicsDialog::buildControlPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    emptyLabel = new QLabel(translateText(QStringLiteral("Игра не загружена")));
    emptyLabel->setObjectName(QStringLiteral("debugGraphicsEmpty"));
    layout->addWidget(emptyLabel);
    for (int layer = 0; layer < kLayerCount; ++layer) {
        auto* box = new QCheckBox(layerText(layer));
        box->setObjectName(QStringLiteral("debugVideo%1").arg(layer));
        box->hide();
        // toggled carries the state alone, so each connection captures its layer number.
        connect(box, &QCheckBox::toggled, this, [this, layer](bool shown) { layerToggled(layer, shown); });
        layout->addWidget(box);
        // The list index is the layer number, which setHardware relies on.
        layerBoxes.append(box);
    }
    restoreButton = toolButton(translateText(QStringLiteral("Включить все слои")), QStringLiteral("debugRestoreVideo"));
    connect(restoreButton, &QPushButton::clicked, this, &DebugGraphicsDialog::restoreLayers);
    layout->addWidget(restoreButton);
    auto* colorRow = new QHBoxLayout;
    colorButton = toolButton(translateText(QStringLiteral("Цвет подложки…")), QStringLiteral("debugBackdropColor"));
    resetColorButton =
        toolButton(translateText(QStringLiteral("Сбросить цвет подложки")), QStringLiteral("debugBackdropReset"));
    connect(colorButton, &QPushButton::clicked, this, &DebugGraphicsDialog::openColorPicker);
    connect(resetColorButton, &QPushButton::clicked, this, &DebugGraphicsDialog::resetColor);
    colorRow->addWidget(colorButton);
    colorRow->addWidget(resetColorButton);
    layout->addLayout(colorRow);
    layout->addStretch();
    tabs->addTab(page, translateText(QStringLiteral("Управление")));
}

void DebugGraphicsDialog::buildInspectionPages()
{
    // Each title belongs to the DebugVideoInspector::View with the same number, so the two orders
    // must agree.
    static const char* const titles[] = {"Тайлы", "Карта", "Спрайты", "Палитра", "Буфер 32X"};
    for (int view = 0; view < 5; ++view) {
        auto* page = new DebugVideoInspector(DebugVideoInspector::View(view), this);
        connect(page, &DebugVideoInspector::memoryRequested, this, &DebugGraphicsDialog::memoryRequested);
        tabs->addTab(page, translateText(QString::fromUtf8(titles[view])));
        videoPages.append(page);
    }
    registersPage = new DebugStateInspector(DebugInspectionPage::Video, this);
    // Inserted before the last video page, which puts the registers at 5 and moves the frame
    // buffer to 6, the value of kFramebufferTab.
    tabs->insertTab(tabs->indexOf(videoPages.last()), registersPage, translateText(QStringLiteral("Регистры")));
}

void DebugGraphicsDialog::setHardware(quint32 available, quint32 hidden, bool hardcore, bool enabled,
                                      const QColor& color, bool firecore)
{
    availableLayers = available;
    tabs->setTabText(kFramebufferTab, translateText(firecore ? QStringLiteral("Растр Firecore")
                                                             : QStringLiteral("Буфер 32X")));
    // Firecore shows its raster in this tab without the 32X bit. On other hardware available 0x1F
    // hides the tab and 0x3F shows it.
    tabs->setTabVisible(kFramebufferTab, firecore || (available & kLayer32x));
    hiddenLayers = hidden & available;
    backdropColor = color;
    emptyLabel->setVisible(available == 0);
    // An open picker must not outlive the right to change the colour.
    if (hardcore || !enabled || available == 0)
        hideColorPicker();
    const bool controls = enabled && !hardcore;
    for (int layer = 0; layer < kLayerCount; ++layer) {
        QCheckBox* box = layerBoxes.at(layer);
        // Without the blocker setChecked would run layerToggled and send the owner's own mask back
        // to it as maskChanged.
        const QSignalBlocker blocker(box);
        box->setVisible(available & (1u << layer));
        box->setEnabled(controls);
        // A set bit means hidden and a checked box means shown: hiddenLayers 4 unchecks layer 2
        // alone.
        box->setChecked(!(hiddenLayers & (1u << layer)));
    }
    restoreButton->setEnabled(controls && hiddenLayers != 0);
    colorButton->setEnabled(controls && available != 0);
    // Comes after colorButton is enabled or disabled, because the reset button's state depends on
    // it.
    updateColorButton();
}

void DebugGraphicsDialog::setInspection(const DebugInspectionSnapshot& snapshot)
{
    // Clearing reaches all pages and does not depend on visibility, which lets hideEvent use it.
    if (!hasInspectionData(snapshot)) {
        for (DebugVideoInspector* page : std::as_const(videoPages))
            page->setSnapshot(snapshot);
        registersPage->setInspection(snapshot);
        return;
    }
    // Data can arrive after the window was hidden, or come from a capture made for another page;
    // both are ignored.
    if (!isVisible() || !(snapshot.captureMask & DebugInspectionPage::Video))
        return;
    QWidget* current = tabs->currentWidget();
    if (current == registersPage) {
        registersPage->setInspection(snapshot);
        return;
    }
    // With the control page open no entry matches and the snapshot goes nowhere.
    for (DebugVideoInspector* page : std::as_const(videoPages)) {
        if (page == current)
            page->setSnapshot(snapshot);
    }
}

DebugInspectionRequest DebugGraphicsDialog::inspectionRequest() const
{
    DebugInspectionRequest request;
    // On the control page or while hidden the request keeps its default contents.
    if (isVisible() && tabs->currentIndex() > 0)
        request.captureMask = DebugInspectionPage::Video;
    return request;
}

// Runs for changes by the user, since the code that sets boxes blocks their signals. Hiding layer
// 3 with nothing else hidden gives the mask 8.
void DebugGraphicsDialog::layerToggled(int layer, bool shown)
{
    if (shown)
        hiddenLayers &= ~(1u << layer);
    else
        hiddenLayers |= 1u << layer;
    restoreButton->setEnabled(hiddenLayers != 0);
    emit maskChanged(hiddenLayers);
}

void DebugGraphicsDialog::restoreLayers()
{
    hiddenLayers = 0;
    for (QCheckBox* box : std::as_const(layerBoxes)) {
        // Blocked so that the owner gets one maskChanged(0) below instead of one signal for each
        // box.
        const QSignalBlocker blocker(box);
        box->setChecked(true);
    }
    restoreButton->setEnabled(false);
    emit maskChanged(0);
}

void DebugGraphicsDialog::openColorPicker()
{
    // Created on first use and then reused; as a child of this dialog it is destroyed with it.
    if (!colorPicker) {
        colorPicker = new QColorDialog(backdropColor, this);
        colorPicker->setObjectName(QStringLiteral("debugBackdropPicker"));
        colorPicker->setOption(QColorDialog::DontUseNativeDialog);
        colorPicker->setWindowFlags(windowFlags());
        colorPicker->setWindowTitle(translateText(QStringLiteral("Цвет подложки")));
        colorPicker->setModal(false);
        // colorSelected comes when the user accepts a colour, so trying colours in the picker
        // sends nothing to the owner.
        connect(colorPicker, &QColorDialog::colorSelected, this, &DebugGraphicsDialog::colorPicked);
    }
    // Set on every opening, because setHardware or a reset may have changed the colour since the
    // last one.
    colorPicker->setCurrentColor(backdropColor);
    colorPicker->show();
    colorPicker->raise();
    colorPicker->activateWindow();
}

void DebugGraphicsDialog::colorPicked(const QColor& color)
{
    // A choice that comes in after the controls were disabled is dropped.
    if (!colorButton->isEnabled())
        return;
    backdropColor = color;
    updateColorButton();
    // rgb() has the alpha in its top byte; the mask leaves 0xRRGGBB, so the default backdrop is
    // sent as 0xFF00FF.
    emit backdropChanged(quint32(color.rgb()) & 0xFFFFFFu);
}

void DebugGraphicsDialog::resetColor()
{
    backdropColor = kDefaultBackdrop;
    updateColorButton();
    emit backdropChanged(quint32(kDefaultBackdrop.rgb()) & 0xFFFFFFu);
}

// Call after a change of the colour or of colorButton's enabled state; both decide whether a reset
// is offered.
void DebugGraphicsDialog::updateColorButton()
{
    QPixmap swatch(16, 16);
    swatch.fill(backdropColor);
    colorButton->setIcon(QIcon(swatch));
    resetColorButton->setEnabled(backdropColor != kDefaultBackdrop && colorButton->isEnabled());
}

// Empties the pages that are not current and asks the owner for data for the new one.
void DebugGraphicsDialog::currentTabChanged(int)
{
    QWidget* current = tabs->currentWidget();
    const DebugInspectionSnapshot empty;
    for (DebugVideoInspector* page : std::as_const(videoPages)) {
        if (page != current)
            page->setSnapshot(empty);
    }
    if (registersPage != current)
        registersPage->setInspection(empty);
    emit inspectionChanged();
}

void DebugGraphicsDialog::hideColorPicker()
{
    // Null until the picker is first opened.
    if (colorPicker)
        colorPicker->hide();
}

void DebugGraphicsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    emit inspectionChanged();
}

void DebugGraphicsDialog::hideEvent(QHideEvent* event)
{
    hideColorPicker();
    QDialog::hideEvent(event);
    // Empties every page, so the next showing starts without old data.
    setInspection(DebugInspectionSnapshot());
    emit inspectionChanged();
}
