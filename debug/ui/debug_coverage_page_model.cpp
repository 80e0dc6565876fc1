/*
 * Presents one page of coverage values as a table with sixteen bytes per row, the row's offset in
 * column 0 and a coloured letter for each byte. setPage() stores the values and tells the views
 * what to redraw. byteIndex() maps a cell to its byte for data(), flags() and the dialog, so the
 * cells after the end of a short last row stay blank and cannot be selected.
 */
#include "debug/ui/debug_coverage_page_model.h"

#include "app/text_lookup.h"
#include "debug/ui/debug_table_cells.h"

#include <QBrush>
#include <QColor>

namespace {

constexpr int kBytesPerRow = 16;

// Bit 0 means code and bit 1 a data read, so 3 is both. The three tables here share this order and
// need a value from 0 to 3.
QString valueLetter(int value)
{
    static const char letters[] = {'U', 'C', 'R', 'B'};
    return QString(QLatin1Char(letters[value]));
}

QString valueMeaning(int value)
{
    static const char* const meanings[] = {"Не наблюдалось", "Код", "Чтение данных", "Код и данные"};
    return translateText(QString::fromUtf8(meanings[value]));
}

QColor valueBackground(int value)
{
    // Entry 0 only keeps the indexes aligned: byteData() asks for no colour for an unobserved
    // byte.
    static const QRgb colours[] = {0, 0xB3DCFF, 0xBCE7BB, 0xECC9F9};
    return QColor(colours[value]);
}

} // namespace

CoveragePageModel::CoveragePageModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

// A reset makes views drop their current cell and selection, so it is kept for a new base or size.
// An update of the same page reports only the span from the first to the last changed byte, and
// nothing if all are equal.
void CoveragePageModel::setPage(quint32 base, const QByteArray& values)
{
    if (base != pageBase || values.size() != pageValues.size()) {
        beginResetModel();
        pageBase = base;
        pageValues = values;
        endResetModel();
        return;
    }
    int first = -1;
    int last = -1;
    for (int i = 0; i < int(values.size()); ++i) {
        if (values.at(i) == pageValues.at(i))
            continue;
        if (first < 0)
            first = i;
        last = i;
    }
    if (first < 0)
        return;
    // Stored before the signal, because views answer it by reading data().
    pageValues = values;
    reportChanged(first, last);
}

// A changed range is a rectangle of cells. Bytes 14 to 17 would run from column 15 to column 2, so
// a span over several rows reports all byte columns instead.
void CoveragePageModel::reportChanged(int first, int last)
{
    const int firstRow = first / kBytesPerRow;
    const int lastRow = last / kBytesPerRow;
    if (firstRow == lastRow)
        emit dataChanged(index(firstRow, first % kBytesPerRow + 1), index(lastRow, last % kBytesPerRow + 1));
    else
        emit dataChanged(index(firstRow, 1), index(lastRow, kBytesPerRow));
}

int CoveragePageModel::rowCount(const QModelIndex& parent) const
{
    // Rounds up, so 20 bytes take two rows and an empty page none.
    return parent.isValid() ? 0 : int((pageValues.size() + kBytesPerRow - 1) / kBytesPerRow);
}

int CoveragePageModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kBytesPerRow + 1;
}

// With 20 bytes, row 1, column 4 is byte 19, and column 5 would be byte 20, which gives -1.
int CoveragePageModel::byteIndex(const QModelIndex& index) const
{
    if (!index.isValid() || index.column() < 1 || index.column() > kBytesPerRow)
        return -1;
    const int byte = index.row() * kBytesPerRow + index.column() - 1;
    return byte < pageValues.size() ? byte : -1;
}

QVariant CoveragePageModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.column() == 0) {
        if (role != Qt::DisplayRole)
            return {};
        return hexText(quint64(pageBase) + quint64(index.row()) * kBytesPerRow, 8);
    }
    const int byte = byteIndex(index);
    return byte < 0 ? QVariant() : byteData(byte, role);
}

QVariant CoveragePageModel::byteData(int byte, int role) const
{
    // The mask keeps the index inside the four-entry tables whatever the other bits hold.
    const int value = pageValues.at(byte) & 3;
    switch (role) {
    case Qt::DisplayRole:
        return valueLetter(value);
    case Qt::ToolTipRole:
        return QStringLiteral("0x%1 · %2").arg(hexText(quint64(pageBase) + quint64(byte), 0), valueMeaning(value));
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::BackgroundRole:
        // An empty variant leaves the view's own colours, including the alternating rows. Coloured
        // cells also fix a dark text, which stays readable on the pale backgrounds under any
        // theme.
        return value == 0 ? QVariant() : QVariant(QBrush(valueBackground(value)));
    case Qt::ForegroundRole:
        return value == 0 ? QVariant() : QVariant(QBrush(QColor(0x181C25)));
    default:
        return {};
    }
}

QVariant CoveragePageModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > kBytesPerRow)
        return {};
    if (section == 0)
        return translateText(QStringLiteral("Смещение"));
    // Column 1 is headed 0 and column 16 F, the byte's last hex digit when the base is a multiple
    // of 16.
    return hexText(quint64(section - 1), 1);
}

Qt::ItemFlags CoveragePageModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (byteIndex(index) >= 0)
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled;
}
