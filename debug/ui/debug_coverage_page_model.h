#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QtGlobal>

// One page of coverage values (at most 256 bytes) as 16 bytes a row: column
// 0 the row's offset, columns 1-16 one cell per byte reading "U" never seen,
// "C" code, "R" data read or "B" both, coloured by value.
class CoveragePageModel : public QAbstractTableModel {
public:
    explicit CoveragePageModel(QObject* parent = nullptr);

    // Resets the model for another page or length; otherwise reports only
    // the changed span of cells.
    void setPage(quint32 base, const QByteArray& values);
    quint32 base() const { return pageBase; }
    const QByteArray& values() const { return pageValues; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The byte a cell shows, or -1 for the offset column and cells past the
    // page's bytes.
    int byteIndex(const QModelIndex& index) const;

private:
    QVariant byteData(int byte, int role) const;
    void reportChanged(int first, int last);

    QByteArray pageValues;
    quint32 pageBase = 0;
};
