#pragma once

#include <QAbstractTableModel>
#include <QByteArray>

#include <array>

// The hex view of one memory page: 16 rows of 16 byte cells and a text
// column. Bytes that differ from the previous update of the same page are
// marked (amber background, black, underlined). Only the first 256 bytes are
// shown, compared and marked; a longer page keeps the rest for values that
// start near the page's end. Never editable; GUI thread only.
class DebugMemoryPageModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kBytesPerRow = 16;
    static constexpr int kRows = 16;
    static constexpr int kPageBytes = kBytesPerRow * kRows;
    static constexpr int kTextColumn = kBytesPerRow;

    explicit DebugMemoryPageModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Replaces the page; with markChanges, a page at the same offset marks
    // the bytes that differ from the present ones. Repaints only the rows
    // whose look changed; an identical unmarked page emits nothing.
    void setPage(quint32 offset, const QByteArray& bytes, bool markChanges);

    // The page position of a valid hex cell holding a byte, else -1.
    int byteIndex(const QModelIndex& index) const;

    const QByteArray& pageBytes() const { return bytes; }
    quint32 pageOffset() const { return offset; }

private:
    using ChangeMask = std::array<quint32, kPageBytes / 32>;

    static bool isSet(const ChangeMask& mask, int position);
    bool isMarked(int position) const { return isSet(changeMask, position); }
    QVariant hexCellData(int position, int role) const;
    QString rowText(int row) const;
    void announceHeader(quint32 oldOffset, int oldLength, int newLength);

    QByteArray bytes;
    ChangeMask changeMask {};
    quint32 offset = 0;
};
