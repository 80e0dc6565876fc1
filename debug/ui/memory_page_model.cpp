/*
 * Serves a page of bytes to a Qt table view as hex cells, a text column and offset headers. Row
 * times 16 plus column is the position that links a cell, its byte and its bit in the change mask.
 * setPage replaces the contents: it compares the old and new bytes, stores the new state and only
 * then emits the signals, so a view that reads back at once gets the new page. The table's size is
 * fixed; a short page leaves cells empty and removes no rows, so no model reset is needed.
 */
#include "debug/ui/memory_page_model.h"

#include "debug/ui/debug_table_cells.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QStringList>

namespace {

constexpr int kHeaderDigits = 6;

// The 256 two-digit byte texts, built once and shared by every cell.
const QStringList& byteTexts()
{
    static const QStringList texts = [] {
        QStringList all;
        all.reserve(256);
        for (int value = 0; value < 256; ++value)
            all.append(hexText(quint64(value), 2));
        return all;
    }();
    return texts;
}

// Underline and nothing else, so that the view's own font is kept.
QFont markFont()
{
    QFont font;
    font.setUnderline(true);
    return font;
}

int shownLength(const QByteArray& page)
{
    // The mask has one bit for each of the first 256 bytes, so a longer page must be cut to that
    // before positions are used as bit numbers.
    return int(qMin<qsizetype>(page.size(), DebugMemoryPageModel::kPageBytes));
}

int filledRows(int length)
{
    // Counts a partly filled row as filled: 17 bytes give (17 + 15) / 16 = 2 rows, and 0 bytes
    // give 0.
    return (length + DebugMemoryPageModel::kBytesPerRow - 1) / DebugMemoryPageModel::kBytesPerRow;
}

} // namespace

DebugMemoryPageModel::DebugMemoryPageModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

int DebugMemoryPageModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child items, so any valid parent has no rows.
    return parent.isValid() ? 0 : kRows;
}

int DebugMemoryPageModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kTextColumn + 1;
}

bool DebugMemoryPageModel::isSet(const ChangeMask& mask, int position)
{
    // Position 37 is bit 5 of word 1. The index is not checked, so position must lie in 0 to 255.
    return (mask[size_t(position / 32)] >> (position % 32)) & 1u;
}

int DebugMemoryPageModel::byteIndex(const QModelIndex& index) const
{
    if (!index.isValid() || index.column() >= kTextColumn)
        return -1;
    const int position = index.row() * kBytesPerRow + index.column();
    return position < bytes.size() ? position : -1;
}

QVariant DebugMemoryPageModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.row() >= kRows || index.column() < 0
        || index.column() > kTextColumn)
        return {};
    if (index.column() == kTextColumn)
        return role == Qt::DisplayRole ? QVariant(rowText(index.row())) : QVariant();
    return hexCellData(index.row() * kBytesPerRow + index.column(), role);
}

QVariant DebugMemoryPageModel::hexCellData(int position, int role) const
{
    // Answered before the length check, so cells without a byte are aligned as well.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    if (position >= bytes.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // char may be signed; without the cast a byte of 0xFF would become the index -1.
        return byteTexts().at(quint8(bytes.at(position)));
    case Qt::BackgroundRole:
        return isMarked(position) ? QVariant(QBrush(QColor(233, 190, 80))) : QVariant();
    // The background is a fixed colour, so the text colour is fixed with it and stays readable
    // under a dark palette.
    case Qt::ForegroundRole:
        return isMarked(position) ? QVariant(QBrush(Qt::black)) : QVariant();
    case Qt::FontRole:
        return isMarked(position) ? QVariant(markFont()) : QVariant();
    default:
        return {};
    }
}

// The printable ASCII of the row's bytes, "." for every other byte.
QString DebugMemoryPageModel::rowText(int row) const
{
    const int first = row * kBytesPerRow;
    const int end = qMin(first + kBytesPerRow, int(qMin<qsizetype>(bytes.size(), kPageBytes)));
    QString text;
    for (int i = first; i < end; ++i) {
        const auto value = quint8(bytes.at(i));
        text.append(value >= 0x20 && value <= 0x7E ? QChar(value) : QChar(u'.'));
    }
    return text;
}

QVariant DebugMemoryPageModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || section < 0)
        return {};
    if (orientation == Qt::Horizontal) {
        if (section < kBytesPerRow)
            return hexText(quint64(section), 2);
        return section == kTextColumn ? QVariant(QStringLiteral("ASCII")) : QVariant();
    }
    if (section >= kRows)
        return {};
    // A row without bytes has an empty title, which is why the headers also depend on the page's
    // length.
    if (section * kBytesPerRow >= bytes.size())
        return QString();
    // With the page at 0x1200, row 3 is titled 001230.
    return hexText(quint32(offset + quint32(section * kBytesPerRow)), kHeaderDigits);
}

Qt::ItemFlags DebugMemoryPageModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= kRows || index.column() < 0
        || index.column() > kTextColumn)
        return Qt::NoItemFlags;
    if (index.column() == kTextColumn)
        return Qt::ItemIsEnabled;
    // Cells past the end of a short page are neither enabled nor selectable.
    if (index.row() * kBytesPerRow + index.column() < bytes.size())
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return Qt::NoItemFlags;
}

void DebugMemoryPageModel::setPage(quint32 newOffset, const QByteArray& newBytes, bool markChanges)
{
    // Present marks rule out the early return: an identical page must still clear them.
    const bool anyMark = changeMask != ChangeMask {};
    if (newOffset == offset && newBytes == bytes && !anyMark)
        return;
    // At another offset the bytes belong to other addresses, so a difference there is no change of
    // value and is not marked.
    const bool marking = markChanges && newOffset == offset;
    const int oldLength = shownLength(bytes);
    const int newLength = shownLength(newBytes);
    ChangeMask mask {};
    int firstRow = -1;
    int lastRow = -1;
    const auto touch = [&](int position) {
        const int row = position / kBytesPerRow;
        if (firstRow < 0)
            firstRow = row;
        // Positions only go up in the loop below, so the last row touched is also the highest.
        lastRow = row;
    };
    // Runs to the longer length so that cells gaining or losing their byte are repainted; such
    // cells are never marked.
    for (int i = 0; i < qMax(oldLength, newLength); ++i) {
        const bool wasMarked = isSet(changeMask, i);
        if (i >= oldLength || i >= newLength) {
            // Inside exactly one of the two pages.
            touch(i);
            continue;
        }
        if (bytes.at(i) == newBytes.at(i)) {
            // The byte stayed the same but loses its mark from the last update, so its row looks
            // different.
            if (wasMarked)
                touch(i);
            continue;
        }
        if (marking)
            mask[size_t(i / 32)] |= 1u << (i % 32);
        // A differing byte needs a repaint even when it is not marked, since its text changes.
        touch(i);
    }
    const quint32 oldOffset = offset;
    offset = newOffset;
    bytes = newBytes;
    changeMask = mask;
    // One signal spans the first to the last touched row. It includes the text column, which shows
    // the same bytes.
    if (firstRow >= 0)
        emit dataChanged(index(firstRow, 0), index(lastRow, kTextColumn));
    announceHeader(oldOffset, oldLength, newLength);
}

// The row headers change with the offset and with the number of filled rows.
void DebugMemoryPageModel::announceHeader(quint32 oldOffset, int oldLength, int newLength)
{
    // At the same offset only the number of titled rows matters: 20 to 30 bytes stays at 2 rows
    // and emits nothing, 20 to 40 goes from 2 to 3. At a new offset the titles change unless both
    // pages are empty.
    const bool changed = oldOffset == offset ? filledRows(oldLength) != filledRows(newLength)
                                             : oldLength != 0 || newLength != 0;
    if (changed)
        emit headerDataChanged(Qt::Vertical, 0, kRows - 1);
}
