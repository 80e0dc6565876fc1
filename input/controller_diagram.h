#pragma once

#include <QList>
#include <QPainterPath>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QTransform>
#include <QWidget>

// The picture of the shown player's controller on the controls page: the
// buttons that can be bound (targets, game button ids) are outlined, the
// selected one in green (red while it is being captured), the held ones in
// cyan; clicks and double clicks on a target are reported.
class ControllerDiagram : public QWidget {
    Q_OBJECT

public:
    struct TargetRegion {
        int target = -1;
        QPainterPath path;
    };

    explicit ControllerDiagram(QWidget* parent = nullptr);
    ~ControllerDiagram() override;

    void setProfile(int profile);
    void setSixButton(bool sixButton);
    void setDeviceKind(int kind);
    void setTargets(const QList<int>& targets);
    void setSelection(int target, bool capturing);
    void setPressedMask(int mask);

    QSize sizeHint() const override;

    // The target under a widget position; -1 for none.
    int targetAt(const QPointF& position) const;
    const QList<TargetRegion>& regions() const { return m_regions; }
    bool hasPicture() const { return !m_picture.isNull(); }
    QTransform pictureTransform() const;

signals:
    void targetClicked(int target);
    void targetDoubleClicked(int target);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct StripCell {
        int target;
        QRect rect;
    };

    void reloadPicture();
    void rebuildRegions();
    void clearMarks();
    QRect pictureArea() const;
    int bottomReserve() const;
    bool hasPauseButton() const;
    QRect pauseFrame() const;
    QRect pauseKey() const;
    bool hasButtonTwoStrip() const;
    QRect buttonTwoStrip() const;
    QRect otherButtonsStrip() const;
    QList<StripCell> otherButtonCells() const;
    QString title() const;
    void paintTarget(QPainter& painter, int target, const QPainterPath& path) const;
    void paintPauseButton(QPainter& painter) const;
    void paintOtherButtons(QPainter& painter) const;
    void paintButtonTwoStrip(QPainter& painter) const;

    int m_profile = 0;
    bool m_sixButton = true;
    int m_deviceKind = 0;
    QString m_picturePath;
    QPixmap m_picture;
    QSet<int> m_targets;
    int m_selected = -1;
    bool m_capturing = false;
    int m_pressedMask = 0;
    QList<TargetRegion> m_regions;
};

// Grows the shapes into regions (24 units beyond each button) and splits
// overlapping regions along the bisector of their centres.
QList<ControllerDiagram::TargetRegion> buildTargetRegions(int profile, bool sixButton, int deviceKind,
                                                          const QSet<int>& targets);
