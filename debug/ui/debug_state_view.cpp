/*
 * Turns a debug snapshot into a heading and a three-column table of hardware state. setInspection
 * picks the path: a snapshot with an error or without data becomes a message over an empty table,
 * otherwise the register rows are written first and the matching state fields after them. The two
 * row writers share the table: the first returns the row where the second starts, and the second
 * sets the final row count. Cells are rewritten in place, so a refresh with the same layout keeps
 * its items.
 */
#include "debug/ui/debug_state_view.h"

#include "app/text_lookup.h"
#include "debug/ui/debug_table_cells.h"
#include "debug/ui/debug_widgets.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr quint32 kRegisterDomain = 7;
constexpr int kMaxRegisterRows = 32;

QString tableName(quint32 kind)
{
    if (kind == DebugInspectionPage::Video)
        return QStringLiteral("debugVideoRegisters");
    if (kind == DebugInspectionPage::Audio)
        return QStringLiteral("debugAudioState");
    return QStringLiteral("debugHardwareState");
}

// Zero digits selects decimal, so 10 shows as "10"; other counts select hex with a 0x prefix. The
// count is capped at 16, the number of hex digits in 64 bits.
QString valueText(const InspectStateField& field)
{
    if (field.digits == 0)
        return QString::number(field.value);
    return QStringLiteral("0x") + hexText(field.value, int(qMin(field.digits, 16u)));
}

} // namespace

// Reads snapshot.info without a test, so the caller must know that it is set; setInspection calls
// this after hasInspectionData has passed.
QString inspectionHeading(const DebugInspectionSnapshot& snapshot)
{
    QString system = fixedFieldText(snapshot.info->systemName, sizeof snapshot.info->systemName);
    if (snapshot.consoleCount > 1)
        system += QStringLiteral(" · ") + consoleName(snapshot.consoleIndex);
    const QString frame = translateText(QStringLiteral("Снимок кадра %1")).arg(snapshot.frameNumber);
    // Both values go into one arg call, which replaces the markers in a single pass. With chained
    // calls a system name containing "%2" would have the frame text put into it.
    return QStringLiteral("%1 · %2").arg(system, frame);
}

DebugStateInspector::DebugStateInspector(quint32 kind, QWidget* parent)
    : QWidget(parent)
    , kind(kind)
{
    auto* layout = new QVBoxLayout(this);
    heading = new QLabel(this);
    // Error texts and system names come from the snapshot, so they are shown literally even if
    // they look like markup.
    heading->setTextFormat(Qt::PlainText);
    layout->addWidget(heading, 0);
    table = new QTableWidget(this);
    table->setObjectName(tableName(kind));
    setupInspectorTable(table, {translateText(QStringLiteral("Устройство")), translateText(QStringLiteral("Параметр")),
                                   translateText(QStringLiteral("Значение"))});
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table, 1);
    // Sends a default snapshot down the normal path so that the heading and row count get their
    // first state. It uses both widgets and must stay after their creation.
    setInspection(DebugInspectionSnapshot());
}

void DebugStateInspector::setInspection(const DebugInspectionSnapshot& snapshot)
{
    if (!snapshot.errorText.isEmpty()) {
        showMessage(snapshot.errorText);
        return;
    }
    if (!hasInspectionData(snapshot)) {
        showMessage(translateText(QStringLiteral("Нет данных снимка")));
        return;
    }
    const InspectInfoRecord& info = *snapshot.info;
    // The snapshot did not capture this page's kind, so the previous heading and rows stay on
    // screen.
    if (!(snapshot.captureMask & kind))
        return;
    const int registerRows = showRegisterRows(info);
    const int rows = showFieldRows(info, registerRows);
    // The total includes register rows, so the "no data" text needs both writers to come up empty.
    heading->setText(rows == 0 ? translateText(QStringLiteral("Для этого устройства нет данных"))
                               : inspectionHeading(snapshot));
}

void DebugStateInspector::showMessage(const QString& text)
{
    heading->setText(text);
    // Dropping the rows keeps values of an earlier snapshot from standing under the message.
    table->setRowCount(0);
}

// The domain with id kRegisterDomain supplies just the number of registers; the values come from
// info.videoRegisters. Without that domain the result is 0 and the fields start at the top.
int DebugStateInspector::showRegisterRows(const InspectInfoRecord& info)
{
    if (kind != DebugInspectionPage::Video)
        return 0;
    const quint32 domains = qMin(info.domainCount, InspectInfoRecord::kMaxDomains);
    int rows = 0;
    for (quint32 i = 0; i < domains; ++i) {
        if (info.domains[i].id == kRegisterDomain) {
            // A domain size of 24 gives 24 rows, a size of 64 gives 32. videoRegisters must hold
            // at least kMaxRegisterRows values.
            rows = int(qMin(info.domains[i].size, quint32(kMaxRegisterRows)));
            break;
        }
    }
    // Grows the table but never shrinks it: cutting here would delete the field items below, which
    // showFieldRows is about to reuse.
    if (table->rowCount() < rows)
        table->setRowCount(rows);
    for (int i = 0; i < rows; ++i) {
        setTableText(table, i, 0, QStringLiteral("VDP"));
        setTableText(table, i, 1, QStringLiteral("R") + hexText(quint64(i), 2));
        setTableText(table, i, 2, QStringLiteral("0x") + hexText(info.videoRegisters[i], 2));
    }
    return rows;
}

int DebugStateInspector::showFieldRows(const InspectInfoRecord& info, int firstRow)
{
    const quint32 fields = qMin(info.fieldCount, InspectInfoRecord::kMaxFields);
    int row = firstRow;
    for (quint32 i = 0; i < fields; ++i) {
        const InspectStateField& field = info.fields[i];
        // groups is a bit mask, so one field can appear on several pages.
        if (!(field.groups & kind))
            continue;
        if (table->rowCount() <= row)
            table->setRowCount(row + 1);
        setTableText(table, row, 0, translateText(fixedFieldText(field.device, sizeof field.device)));
        setTableText(table, row, 1, translateText(fixedFieldText(field.name, sizeof field.name)));
        setTableText(table, row, 2, valueText(field));
        ++row;
    }
    // Removes rows left over from a longer snapshot. With 24 registers and 5 matching fields, row
    // is 29 here and rows from 29 on go away.
    table->setRowCount(row);
    return row;
}
