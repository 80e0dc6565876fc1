#pragma once

#include <QString>
#include <QWidget>

// Plain text that wraps like a word-wrapping label, but renews without a
// relayout while the old and new texts each fit on one line: the per-frame
// heading of an inspector then repaints this line alone, not the window.
class DebugHeadingText : public QWidget {
    Q_OBJECT

public:
    explicit DebugHeadingText(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return shown; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool fitsOneLine(const QString& text) const;

    QString shown;
};
