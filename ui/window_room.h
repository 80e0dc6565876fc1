#pragma once

#include <QObject>
#include <QSize>
#include <QStringList>

class QLineEdit;
class QPushButton;
class QString;
class QTableView;
class QWidget;

// Keeps a top-level window no smaller than its layout needs at its current
// width in its current font, wrapped texts included, and never below a
// floor: a text that grows (a warning, a two-line hint) grows the window
// instead of squeezing its neighbours. Qt's own minimum of a window with
// wrapped texts leaves their height out.
class WindowRoom : public QObject {
    Q_OBJECT

public:
    // Watches window (its parent) from now on and sets its minimum at once.
    explicit WindowRoom(QWidget& window, QSize floor = {});

    // The layout's least size with its wrapped texts at window's width.
    static QSize wholeMinimum(const QWidget& window);
    // The width at which edit shows text whole, unelided at its exact width,
    // with the margins its own minimum counts and the style's frame.
    static int lineEditWidthFor(const QLineEdit& edit, const QString& text);
    // The width at which button's text, at its exact width, keeps the
    // style's button margin clear on each side inside the button's frame;
    // the style's own hint leaves a long text that margin in all.
    static int pushButtonWidthFor(const QPushButton& button);
    // The width at which column of table shows its header and each of texts
    // whole, as the style lays out a cell, with its grid line.
    static int columnWidthFor(const QTableView& table, int column, const QStringList& texts);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keepWhole();

    QWidget& m_window;
    QSize m_floor;
};
