#pragma once

#include <QPlainTextEdit>

class QWidget;

// Plain-text editor for Lua sources: a line-number gutter, Lua colours, a
// hard length limit on every input path and plain-text-only pasting.
// goToLine moves to a line and tints it until the extra selections change.
class LuaSourceEditor : public QPlainTextEdit {
public:
    static constexpr int maximumLength = 0x40000;

    explicit LuaSourceEditor(QWidget* parent = nullptr);

    void goToLine(int line);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void updateGutterWidth();
    void scrollGutter(const QRect& rect, int dy);
    void paintGutter(QPainter& painter, const QRect& rect);
    int gutterWidth() const;
    // The length the document would have with `added` characters in place of
    // the selection and `replaced` more.
    qsizetype lengthAfter(qsizetype added, qsizetype replaced = 0) const;

    QWidget* gutter;
};
