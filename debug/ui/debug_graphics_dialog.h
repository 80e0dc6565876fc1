#pragma once

#include "debug/debug_capture_types.h"

#include <QColor>
#include <QDialog>
#include <QList>

class DebugStateInspector;
class DebugVideoInspector;
class QCheckBox;
class QColorDialog;
class QLabel;
class QPushButton;
class QTabWidget;

// The debugger's graphics window: its first page hides single video layers
// and picks the backdrop colour beneath them, its other pages show the
// video processor's tiles, name tables, sprites, palettes, registers and the
// 32X frame buffer or Firecore raster. It never talks to the session: the
// user's choices leave as signals, and the owner hands it the hardware
// capabilities and the inspection snapshots. GUI thread only.
class DebugGraphicsDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kLayerCount = 6;

    explicit DebugGraphicsDialog(QWidget* parent = nullptr);
    ~DebugGraphicsDialog() override;

    // What the loaded game offers and what the owner keeps: available and
    // hidden layer bits (hidden is cut to available), whether the controls
    // may be used (enabled and not hardcore), the backdrop colour and
    // whether the game runs on Firecore hardware. Emits nothing.
    void setHardware(quint32 available, quint32 hidden, bool hardcore, bool enabled, const QColor& color,
                     bool firecore);
    // Errors and snapshots without data clear every inspection page; data
    // goes to the current page only, while visible and for the video page.
    void setInspection(const DebugInspectionSnapshot& snapshot);
    // Video while visible on any page but the control page.
    DebugInspectionRequest inspectionRequest() const;

signals:
    void maskChanged(uint disabled);
    void backdropChanged(uint rgb);
    void inspectionChanged();
    void memoryRequested(uint domain, uint offset);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildControlPage();
    void buildInspectionPages();
    void layerToggled(int layer, bool shown);
    void restoreLayers();
    void openColorPicker();
    void colorPicked(const QColor& color);
    void resetColor();
    void updateColorButton();
    void currentTabChanged(int index);
    void hideColorPicker();

    QTabWidget* tabs = nullptr;
    QList<DebugVideoInspector*> videoPages;
    DebugStateInspector* registersPage = nullptr;
    QList<QCheckBox*> layerBoxes;
    QLabel* emptyLabel = nullptr;
    QPushButton* restoreButton = nullptr;
    QPushButton* colorButton = nullptr;
    QPushButton* resetColorButton = nullptr;
    QColorDialog* colorPicker = nullptr;
    quint32 availableLayers = 0;
    quint32 hiddenLayers = 0;
    QColor backdropColor {255, 0, 255};
};
