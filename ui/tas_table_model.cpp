/*
 * Presents the last TAS view state as a table and turns cell edits into commands. setViewState
 * stores the state and, when its structure changed, rebuilds the column list; each TasColumn then
 * says which port, field and mask to use, and data() reads it through fieldValue while setData
 * sends it back as a TasCommand. A row is a frame counted from m_sectionStart, while the input
 * rows held cover just a window of frames, so each access converts row to frame and then frame to
 * window offset. An edit leaves the stored state as it was, and the new value appears with a later
 * view state.
 */
#include "ui/tas_table_model.h"

#include "app/text_lookup.h"

#include <QJsonValue>

#include <algorithm>

namespace {

constexpr int kTextAlignmentRole = Qt::TextAlignmentRole;

QString text(const char* source)
{
    return translateText(QString::fromUtf8(source));
}

// Tells "P1 A" from labels such as "Pico: ...", whose second character is no digit. Callers rely
// on the two-character player part followed by a space.
bool isPlayerLabel(const QString& label)
{
    return label.size() > 2 && label.at(0) == QLatin1Char('P') && label.at(1).isDigit();
}

// Low byte first: bytes 0x34, 0x12 give 0x1234. The caller must keep at + 1 below 32.
quint16 little16(const std::array<quint8, 32>& bytes, int at)
{
    return quint16(bytes[size_t(at)] | (bytes[size_t(at + 1)] << 8));
}

} // namespace

// Bit j - 1 of the result enables accessory j. Profile bytes count from 1, so 2 picks the second
// entry, 31, which enables accessories 1 to 5; 0 and values above 12 enable none.
quint32 tasAccessoryMask(quint32 profileByte)
{
    static constexpr quint32 kMasks[] = {255, 31, 255, 255, 65535, 3855, 65535, 31, 511, 8191, 8191, 2097151};
    return profileByte >= 1 && profileByte <= 12 ? kMasks[profileByte - 1] : 0;
}

TasTableModel::TasTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void TasTableModel::setCommandCallback(std::function<void(const TasCommand&)> callback)
{
    m_callback = std::move(callback);
}

// Grid column 0 is the frame number and has no TasColumn, hence the shift by one. The pointer goes
// into m_columns, so it must not be kept across rebuildColumns.
const TasColumn* TasTableModel::column(int gridColumn) const
{
    return gridColumn >= 1 && gridColumn <= m_columns.size() ? &m_columns[gridColumn - 1] : nullptr;
}

int TasTableModel::rowCount(const QModelIndex& parent) const
{
    // The start is checked first because the unsigned subtraction below would wrap. With 10000
    // frames, a section at 0 has 8192 rows and one at 8192 has 1808.
    if (parent.isValid() || m_sectionStart >= m_state.frameCount)
        return 0;
    return int(std::min(m_state.frameCount - m_sectionStart, sectionRows));
}

int TasTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size()) + 1;
}

// The first comparison protects the unsigned subtraction. A window starting at 100 with 50 rows
// holds frames 100 to 149.
bool TasTableModel::rowLoaded(quint64 frame) const
{
    return frame >= m_state.windowFirst && frame - m_state.windowFirst < quint64(m_state.rows.size());
}

// Returns the raw field as 64 bits. Signed 16-bit fields are sign-extended, so 0xFFFF comes back
// as all ones and data() reads it as -1. For fields 44 to 47 the column's port is a bit number,
// not a player port.
quint64 TasTableModel::fieldValue(const TasColumn& column, const MovieInput& input) const
{
    const auto& e = input.extension;
    const quint32 port = column.port;
    switch (column.field) {
    case 0:
        // A column with a mask yields 0 or 1 whichever bit it tests, so the value can serve
        // directly as a check state.
        return column.mask != 0 ? ((input.buttons[port & 7] & column.mask) != 0 ? 1 : 0) : input.buttons[port & 7];
    case 1:
        return quint64(qint64(qint16(quint16(input.devices[port % 3] & 0xFFFF))));
    case 2:
        return quint64(qint64(qint16(quint16((input.devices[port % 3] >> 16) & 0xFFFF))));
    case 3:
        return (input.devices[port % 3] >> 32) & 1;
    case 4:
        return input.events & 1;
    case 40:
        return little16(e, 4);
    case 41:
        return little16(e, 6);
    case 42:
        return quint64(qint64(qint16(little16(e, 12))));
    case 43:
        return quint64(qint64(qint16(little16(e, 14))));
    case 44:
        return (e[2] >> port) & 1;
    case 45:
        return (e[3] >> port) & 1;
    case 46:
        // The bits run on over consecutive bytes: bit 9 is bit 1 of e[9].
        return (e[8 + port / 8] >> (port % 8)) & 1;
    case 47:
        return (e[16] >> port) & 1;
    default:
        // Fields 16 to 36 map to the extension bytes 0 to 20 in order.
        if (column.field >= 16 && column.field <= 36)
            return e[column.field - 16];
        return 0;
    }
}

QVariant TasTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const quint64 frame = m_sectionStart + quint64(index.row());
    if (role == kTextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role == TasCurrentFrameRole)
        return frame == m_state.currentFrame;
    // Answered before the loaded check, like the current-frame role, so rows outside the window
    // still get their tint.
    if (role == TasNeedsComputeRole)
        return frame >= m_state.furthestFrame;
    if (index.column() == 0) {
        QStringList texts;
        // A frame may carry several marks; the tooltip shows each text on its own line.
        for (const TasMark& mark : m_state.marks) {
            if (mark.frame == frame)
                texts.append(mark.text);
        }
        if (role == Qt::DisplayRole)
            return QString::number(frame);
        if (role == Qt::ToolTipRole)
            return texts.join(QLatin1Char('\n'));
        if (role == TasMarkRole)
            return !texts.isEmpty();
        return {};
    }
    const TasColumn* c = column(index.column());
    if (!c)
        return {};
    // Frames outside the window show an ellipsis and report no check state or value until a view
    // state brings their input.
    if (!rowLoaded(frame))
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("…")) : QVariant();
    const quint64 v = fieldValue(*c, m_state.rows[qsizetype(frame - m_state.windowFirst)]);
    // These are the fields fieldValue sign-extends. Any new signed field must be added here too,
    // or its negative values show as huge positive numbers.
    const bool signedField = c->field == 1 || c->field == 2 || c->field == 42 || c->field == 43;
    const QVariant value = signedField ? QVariant(qlonglong(v)) : QVariant(qulonglong(v));
    switch (role) {
    case Qt::CheckStateRole:
        return c->checkable ? QVariant(v != 0 ? Qt::Checked : Qt::Unchecked) : QVariant();
    case Qt::DisplayRole:
        if (!c->checkable)
            return value;
        // A pressed player button without a glyph shows its name without the player part: "P1
        // Start" gives "Start".
        if (v != 0 && c->glyph == 0 && isPlayerLabel(c->label))
            return c->label.mid(3);
        return {};
    case Qt::EditRole:
        return value;
    case TasGlyphRole:
        // The fallback glyph 2 marks checked columns that have neither their own glyph nor a
        // player label; player buttons without a glyph return 0 because they show text instead.
        if (c->checkable && v != 0)
            return c->glyph != 0 ? int(c->glyph) : (isPlayerLabel(c->label) ? 0 : 2);
        return {};
    default:
        return {};
    }
}

QVariant TasTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section) : QVariant();
    if (section == 0)
        return role == Qt::DisplayRole ? QVariant(text("Кадр")) : QVariant();
    const TasColumn* c = column(section);
    if (role == TasGlyphRole)
        return c ? int(c->glyph) : 0;
    if (!c)
        return {};
    if (role == Qt::ToolTipRole)
        return c->label;
    if (role != Qt::DisplayRole)
        return {};
    const bool player = isPlayerLabel(c->label);
    // The blank second line reserves height for the glyph that TasHeader paints. The name is left
    // to the tooltip.
    if (c->glyph != 0)
        return player ? c->label.left(2) + QStringLiteral("\n ") : QStringLiteral(" ");
    // Splits "P1 A" into two lines, which keeps the columns narrow.
    if (player && c->label.at(2) == QLatin1Char(' '))
        return QString(c->label).replace(2, 1, QLatin1Char('\n'));
    return c->label;
}

// Editing needs a loaded row and no running file task; otherwise the cell can just be selected.
// TasGrid tests the checkable flag before it starts a paint gesture.
Qt::ItemFlags TasTableModel::flags(const QModelIndex& index) const
{
    const Qt::ItemFlags base = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (!index.isValid() || index.column() == 0 || index.row() < 0 || m_state.fileTaskRunning
        || !rowLoaded(m_sectionStart + quint64(index.row())))
        return base;
    const TasColumn* c = column(index.column());
    if (!c)
        return base;
    return c->checkable ? base | Qt::ItemIsUserCheckable : base | Qt::ItemIsEditable;
}

// True means the edit was valid and was handed to the callback if one is set. No dataChanged is
// emitted here, since the stored state still has the old value.
bool TasTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const TasColumn* c = index.isValid() ? column(index.column()) : nullptr;
    // An invalid index has row -1, which would wrap as an unsigned frame. The next check rejects
    // that index through the null column.
    const quint64 frame = m_sectionStart + quint64(std::max(index.row(), 0));
    if (!c || !rowLoaded(frame) || (role != Qt::CheckStateRole && role != Qt::EditRole))
        return false;
    TasCommand command;
    // Button columns carry a mask and are addressed by port and mask; the others go by field
    // number and port.
    command.kind = c->mask != 0 ? TasCommand::SetButtons : TasCommand::SetInputField;
    command.frame = frame;
    command.count = 1;
    command.port = c->port;
    command.mask = c->mask;
    command.field = c->field;
    if (role == Qt::CheckStateRole) {
        command.value = value.toInt() == Qt::Checked ? 1 : 0;
    } else {
        bool converted = false;
        // A negative number is sent as its 64-bit two's complement, the same form fieldValue
        // returns. Text that is not an integer sends no command.
        command.value = quint64(value.toLongLong(&converted));
        if (!converted)
            return false;
    }
    if (m_callback)
        m_callback(command);
    return true;
}

// Takes absolute frames with end excluded, and first must not lie before m_sectionStart. With a
// section at 8192, frames 8200 to 8202 become rows 8 and 9. Callers clip their ranges to the
// section, which can leave them empty, so an empty range is ignored.
void TasTableModel::reportRows(quint64 first, quint64 end, const QList<int>& roles)
{
    if (first >= end || columnCount() == 0)
        return;
    emit dataChanged(index(int(first - m_sectionStart), 0), index(int(end - 1 - m_sectionStart), columnCount() - 1),
                     roles);
}

void TasTableModel::setViewState(const TasViewState& state, quint32 playerMask)
{
    // These inputs decide the row count and the columns. A change in any of them needs a full
    // model reset; otherwise changed rows are reported one range at a time, and the view keeps its
    // selection and scroll position.
    const bool sameStructure = state.frameCount == m_state.frameCount && state.description == m_state.description
        && state.ports == m_state.ports && playerMask == m_playerMask;
    if (!sameStructure) {
        beginResetModel();
        m_state = state;
        m_playerMask = playerMask;
        // The movie may have become shorter than the section start. It is corrected inside the
        // reset, so the view never asks for rows past the end.
        if (m_sectionStart >= m_state.frameCount)
            m_sectionStart = 0;
        rebuildColumns();
        endResetModel();
        return;
    }
    // The old values must be saved before m_state is replaced, because the ranges to repaint
    // depend on both states.
    const quint64 oldFirst = m_state.windowFirst;
    const quint64 oldEnd = oldFirst + quint64(m_state.rows.size());
    const quint64 oldCurrent = m_state.currentFrame;
    const quint64 oldFurthest = m_state.furthestFrame;
    m_state = state;
    if (m_sectionStart >= m_state.frameCount)
        m_sectionStart = 0;
    const quint64 start = m_sectionStart;
    const quint64 end = start + std::min(m_state.frameCount - start, sectionRows);
    const quint64 newEnd = m_state.windowFirst + quint64(m_state.rows.size());
    // Rows that left the window turn back into ellipses and rows that entered it gain values, so
    // the span over both windows is reported, clipped to the section. It is sent even if the
    // window stayed put, as the inputs inside may differ. The empty role list means every role.
    reportRows(std::max(start, std::min(oldFirst, m_state.windowFirst)), std::min(end, std::max(oldEnd, newEnd)), {});
    // The old and new current frames may lie outside both windows, yet their highlight has to
    // move.
    for (const quint64 frame : {oldCurrent, m_state.currentFrame}) {
        if (frame >= start && frame < end)
            reportRows(frame, frame + 1, {});
    }
    // Frames between the two limits change their needs-compute state. Going from 100 to 120 flips
    // 100 to 119; the range also takes in frame 120, which is harmless.
    const quint64 low = std::max(start, std::min(oldFurthest, m_state.furthestFrame));
    const quint64 high = std::min(end, std::max(oldFurthest, m_state.furthestFrame) + 1);
    if (oldFurthest != m_state.furthestFrame)
        reportRows(low, high, {TasNeedsComputeRole});
}

void TasTableModel::setSectionStart(quint64 start)
{
    // Each row now stands for another frame and the row count may differ, so a reset is needed
    // rather than dataChanged. The columns do not depend on the section and stay.
    beginResetModel();
    m_sectionStart = start >= m_state.frameCount ? 0 : start;
    endResetModel();
}

// Call it inside a model reset, after m_state and m_playerMask are set. The order of the add calls
// is the order of the grid columns.
void TasTableModel::rebuildColumns()
{
    m_columns.clear();
    const auto add = [this](const QString& label, quint32 port, quint32 field, quint16 mask, bool checkable,
                            quint32 glyph = 0) { m_columns.append({label, port, field, mask, checkable, glyph}); };
    for (quint32 port = 0; port < 8; ++port) {
        // Each port takes ten bytes in ports and its device type is the first: port 3 reads byte
        // 30. Types 0 and 11, and players missing from the mask, get no columns.
        const quint8 device = m_state.ports[size_t(port) * 10];
        if (!(m_playerMask & (1u << port)) || device == 0 || device == 11)
            continue;
        const QString prefix = QStringLiteral("P%1 ").arg(port + 1);
        const auto button = [&](const QString& label, quint16 mask, quint32 glyph = 0) {
            // Buttons use field 0 with a nonzero mask; that mask is what makes setData send
            // SetButtons.
            add(prefix + label, port, 0, mask, true, glyph);
        };
        // Types 1 to 5 share the four directions and have no axis columns, so they skip the code
        // below the switch.
        if (device >= 1 && device <= 5) {
            button(text("Вверх"), 0x10, 7);
            button(text("Вниз"), 0x20, 8);
            button(text("Влево"), 0x40, 9);
            button(text("Вправо"), 0x80, 10);
            if (device <= 2) {
                button(QStringLiteral("A"), 0x2);
                button(QStringLiteral("B"), 0x1);
                button(QStringLiteral("C"), 0x100);
                if (device == 2) {
                    button(QStringLiteral("X"), 0x400);
                    button(QStringLiteral("Y"), 0x200);
                    button(QStringLiteral("Z"), 0x800);
                    button(QStringLiteral("Mode"), 0x4);
                }
                button(QStringLiteral("Start"), 0x8);
            } else {
                button(QStringLiteral("1"), 0x1);
                button(QStringLiteral("2"), 0x100);
                if (device == 4)
                    button(QStringLiteral("Start"), 0x8);
                else if (device == 3)
                    button(text("Пауза"), 0x8);
            }
            continue;
        }
        switch (device) {
        case 6:
            button(text("Курок"), 0x2);
            button(text("Перезарядка"), 0x4);
            break;
        case 7:
            button(text("Курок"), 0x2);
            button(QStringLiteral("B"), 0x1);
            button(QStringLiteral("C"), 0x100);
            button(QStringLiteral("Start"), 0x8);
            button(text("Перезарядка"), 0x4);
            break;
        case 8:
            button(text("Курок"), 0x2);
            button(QStringLiteral("Start"), 0x8);
            button(text("Перезарядка"), 0x4);
            break;
        case 9:
            button(text("Левая"), 0x2);
            button(text("Правая"), 0x1);
            button(text("Средняя"), 0x100);
            button(QStringLiteral("Start"), 0x8);
            break;
        case 10:
            button(QStringLiteral("1"), 0x1);
            break;
        case 12:
            button(QStringLiteral("1"), 0x1);
            button(QStringLiteral("2"), 0x100);
            button(text("Пауза"), 0x8);
            break;
        default:
            break;
        }
        // Axis data exists for three ports: fieldValue takes the port modulo 3, so a column for
        // port 3 would show port 0's values.
        if (port <= 2) {
            // Types 9 and 12 are labelled as movement deltas, the others as positions. Type 10 has
            // a single axis.
            const bool relative = device == 9 || device == 12;
            add(prefix + (relative ? QStringLiteral("ΔX") : QStringLiteral("X")), port, 1, 0, false);
            if (device != 10)
                add(prefix + (relative ? QStringLiteral("ΔY") : QStringLiteral("Y")), port, 2, 0, false);
            if (device >= 6 && device <= 8)
                add(prefix + text("Вне экрана"), port, 3, 0, true);
        }
    }
    const QJsonValue profile = m_state.description.value(QStringLiteral("picoProfile"));
    // These columns belong to player 1 and disappear when that player is filtered out, even if the
    // description has a profile.
    if (!profile.isUndefined() && (m_playerMask & 1)) {
        add(text("Pico: активен"), 0, 16, 0, true);
        add(text("Страница"), 0, 17, 0, false);
        add(text("Перо X"), 0, 40, 0, false);
        add(text("Перо Y"), 0, 41, 0, false);
        const char* pen[] = {"Касание", "Перо рядом", "Планшет", "Красная кнопка", "Микрофон"};
        for (quint32 bit = 0; bit < 5; ++bit)
            add(text(pen[bit]), bit, 44, 0, true);
        const char* arrows[] = {"Вверх", "Вниз", "Влево", "Вправо"};
        for (quint32 bit = 0; bit < 4; ++bit)
            add(text(arrows[bit]), bit, 45, 0, true, 7 + bit);
        // A profile that is not an integer reads as 0 and adds no accessory columns.
        const quint32 accessories = tasAccessoryMask(quint32(profile.toInteger()) & 0xFF);
        for (quint32 j = 1; j <= 21; ++j) {
            if (accessories & (1u << (j - 1)))
                add(text("Устройство %1").arg(j), j - 1, 46, 0, true);
        }
        add(text("Мышь ΔX"), 0, 42, 0, false);
        add(text("Мышь ΔY"), 0, 43, 0, false);
        for (quint32 bit = 0; bit < 3; ++bit)
            add(text("Мышь %1").arg(bit + 1), bit, 47, 0, true);
        // Fields 33 to 36 read extension bytes 17 to 20.
        add(text("Клавиша"), 0, 33, 0, false);
        add(QStringLiteral("Shift"), 0, 34, 0, false);
        add(text("Слово"), 0, 35, 0, false);
        add(text("Клавиатура"), 0, 36, 0, true);
    }
    // Added whatever the player mask or devices are, so the grid has at least one input column.
    add(text("Сброс"), 0, 4, 0, true);
}
