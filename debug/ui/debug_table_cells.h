#pragma once

#include "debug/debug_hex_address.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstddef>

class QComboBox;
class QTableWidget;

// The UTF-8 text of a fixed-size field, up to its first NUL.
QString fixedFieldText(const char* field, size_t capacity);

// The common set-up of the inspectors' tables: one column per header, no
// editing, single selection, alternating rows, rows one line + 8 px high.
void setupInspectorTable(QTableWidget* table, const QStringList& headers);

// Writes a cell's text only when it changed, creating the item on demand, so
// that selection and scrolling survive the refreshes.
void setTableText(QTableWidget* table, int row, int column, const QString& text);

// Shows the combo only with more than one item; replaces its items (signals
// blocked, former index kept when in range) only when they differ.
void setComboItems(QComboBox* combo, const QStringList& items);
