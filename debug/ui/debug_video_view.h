#pragma once

#include "debug/debug_capture_types.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

class DebugHeadingText;
class DebugVideoImage;
class QComboBox;
class QLabel;
class QScrollArea;
class QTableWidget;
struct VdpView;

// One page of the graphics window: a view of the console's video memory
// decoded from its own copy of the latest inspection snapshot (tile sheet,
// name table, sprite table, palettes or a bitmap frame buffer), drawn at a
// zoom with a cell grid, and a line of memory links describing the selected
// cell, colour or sprite. Activating a link asks for the memory window. A
// snapshot that would draw the same picture only updates the heading. GUI
// thread only; it never calls the core.
class DebugVideoInspector : public QWidget {
    Q_OBJECT

public:
    enum View { Tiles = 0, Map = 1, Sprites = 2, Palette = 3, Framebuffer = 4 };

    explicit DebugVideoInspector(View view, QWidget* parent = nullptr);

    // Ignores a valid snapshot without video data; takes every other one.
    void setSnapshot(const DebugInspectionSnapshot& snapshot);

signals:
    void memoryRequested(uint domain, uint offset);

private:
    struct Picture {
        QImage image;
        QSize cellSize {-1, -1};
        int zoom = 1;
    };

    // debug_video_compare.cpp
    bool drawsSame(const DebugInspectionSnapshot& older, const DebugInspectionSnapshot& newer) const;
    bool sameFramebuffer(const VdpView& older, const VdpView& newer) const;
    bool samePalette(const VdpView& older, const VdpView& newer) const;
    bool samePatterns(const VdpView& older, const VdpView& newer) const;
    bool sameSprites(const VdpView& older, const VdpView& newer) const;

    // debug_video_pictures.cpp
    void updateCombos(const VdpView& view);
    Picture buildPicture(const VdpView& view);
    Picture tilesPicture(const VdpView& view) const;
    Picture mapPicture(const VdpView& view) const;
    void fillSpriteTable(const VdpView& view);
    Picture palettePicture(const VdpView& view);
    Picture framebufferPicture(const VdpView& view);

    // debug_video_details.cpp
    void updateDetails();
    QStringList framebufferDetails(const VdpView& view) const;
    QStringList paletteDetails(const VdpView& view) const;
    QStringList tilesDetails(const VdpView& view) const;
    QStringList mapDetails(const VdpView& view) const;
    QStringList spriteDetails(const VdpView& view);

    void refresh();
    void showNoData(const QString& text);
    void selectCell(const QPoint& cell);
    void openLink(const QString& link);
    bool decodesPatterns() const;
    bool hasSelection() const;
    int sourceIndex() const;
    int paletteIndex() const;

    View view;
    DebugHeadingText* headerLabel = nullptr;
    QComboBox* sourceCombo = nullptr;
    QComboBox* paletteCombo = nullptr;
    QTableWidget* spriteTable = nullptr;
    QScrollArea* scrollArea = nullptr;
    DebugVideoImage* imageWidget = nullptr;
    QLabel* selectionLabel = nullptr;
    DebugInspectionSnapshot snapshot;
    QPoint selectedCell {-1, -1};
    quint32 selectedSprite = 0;
    QString description;
};
