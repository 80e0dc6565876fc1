#pragma once

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

// The TAS table with paint-by-dragging over checkable cells.
class TasGrid : public QTableView {
public:
    explicit TasGrid(QWidget* parent = nullptr);

    // A paint gesture starts (true) or ends (false).
    std::function<void(bool)> groupHandler;
    // Rows first..last of column get value.
    std::function<void(int, int, int, bool)> paintHandler;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_dragging = false;
    int m_anchorColumn = 0;
    int m_lastRow = 0;
    bool m_value = false;
};

// A horizontal header that draws each column's glyph under its text.
class TasHeader : public QHeaderView {
public:
    explicit TasHeader(QWidget* parent = nullptr);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

// Draws rows and cells of the TAS grid: current and needs-compute rows,
// checked cells, glyphs and the marker and play symbols.
class TasCellDelegate : public QStyledItemDelegate {
public:
    explicit TasCellDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
