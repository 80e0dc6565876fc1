#pragma once

#include <QColor>
#include <QIconEngine>
#include <QRectF>

class QPainter;

// Small vector symbols drawn in a palette colour, so that they follow the
// style, the selection and the disabled state at any size. Kinds:
// 0 none, 1 play triangle, 2 filled dot, 3 hollow circle, 4 check mark,
// 5 minus, 6 plus, 7 arrow up, 8 arrow down, 9 arrow left, 10 arrow right,
// 11 bookmark; any other kind draws nothing.
void paintToolGlyph(QPainter& painter, const QRectF& rect, int kind, const QColor& colour);

namespace UiSymbol {

// Item data role holding the glyph kind of an item (0 or absent: none).
constexpr int GlyphRole = Qt::UserRole + 73;

// An icon engine painting one glyph kind in the application palette's
// window-text colour (highlighted text when selected, the disabled group
// when disabled). A QIcon built on it owns it.
class Engine : public QIconEngine {
public:
    explicit Engine(int kind);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;

    int kind() const { return m_kind; }

private:
    int m_kind;
};

} // namespace UiSymbol
