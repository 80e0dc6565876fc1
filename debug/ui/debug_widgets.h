#pragma once

#include <QString>

class QLabel;
class QLayout;
class QPushButton;
class QVBoxLayout;

// The small widgets the debug windows share.

// A push button that never takes Return as the window's default.
QPushButton* toolButton(const QString& text, const QString& objectName);
// The same button, added to a row.
QPushButton* addToolButton(QLayout* row, const QString& text, const QString& objectName);
// A wrapping plain-text line, added to a column.
QLabel* addTextLine(QVBoxLayout* layout, const QString& objectName);
// The translated "Консоль A" for console 0, "Консоль B" for any other.
QString consoleName(quint32 console);
