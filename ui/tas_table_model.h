#pragma once

#include "recording/tas_command.h"
#include "recording/tas_view_state.h"

#include <QAbstractTableModel>
#include <QString>

#include <functional>

// One input column of the TAS grid.
struct TasColumn {
    QString label;
    quint32 port = 0;
    quint32 field = 0;
    quint16 mask = 0;
    bool checkable = false;
    quint32 glyph = 0;
};

inline constexpr int TasCurrentFrameRole = Qt::UserRole + 1;
inline constexpr int TasNeedsComputeRole = Qt::UserRole + 2;
inline constexpr int TasMarkRole = Qt::UserRole + 3;
inline constexpr int TasGlyphRole = Qt::UserRole + 73;

// The rows of the last TAS view state: one row per frame of the section the
// window shows, one column per input of the connected players. Edits become
// commands handed to the callback; the model itself never changes them.
class TasTableModel : public QAbstractTableModel {
public:
    static constexpr quint64 sectionRows = 8192;

    explicit TasTableModel(QObject* parent = nullptr);

    void setViewState(const TasViewState& state, quint32 playerMask);
    // Resets the model with a new section start (0 when beyond the end).
    void setSectionStart(quint64 start);
    void setCommandCallback(std::function<void(const TasCommand&)> callback);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    const TasViewState& viewState() const { return m_state; }
    quint64 sectionStart() const { return m_sectionStart; }
    quint32 playerMask() const { return m_playerMask; }
    const QList<TasColumn>& columns() const { return m_columns; }
    // The column of grid column c (c >= 1), or null.
    const TasColumn* column(int gridColumn) const;

private:
    void rebuildColumns();
    bool rowLoaded(quint64 frame) const;
    quint64 fieldValue(const TasColumn& column, const MovieInput& input) const;
    void reportRows(quint64 first, quint64 end, const QList<int>& roles);

    TasViewState m_state;
    quint32 m_playerMask = 255;
    quint64 m_sectionStart = 0;
    QList<TasColumn> m_columns;
    std::function<void(const TasCommand&)> m_callback;
};

// Pico accessory devices selected by the low byte of "picoProfile".
quint32 tasAccessoryMask(quint32 profileByte);
