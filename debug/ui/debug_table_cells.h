#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class QComboBox;
class QTableWidget;

// A number as uppercase hex digits, left-padded with "0" to at least width
// digits (0: no padding) and never cut.
QString hexText(quint64 value, int width);

// The common set-up of the inspectors' tables: one column per header, no
// editing, single selection, alternating rows, rows one line + 8 px high.
void setupInspectorTable(QTableWidget* table, const QStringList& headers);

// Writes a cell's text only when it changed, creating the item on demand, so
// that selection and scrolling survive the refreshes.
void setTableText(QTableWidget* table, int row, int column, const QString& text);

// Shows the combo only with more than one item; replaces its items (signals
// blocked, former index kept when in range) only when they differ.
void setComboItems(QComboBox* combo, const QStringList& items);
