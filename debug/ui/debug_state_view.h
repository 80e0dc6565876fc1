#pragma once

#include "debug/debug_capture_types.h"

#include <QWidget>

class QLabel;
class QTableWidget;

// The heading of a snapshot: system name, the console when two run, and the
// frame ("Mega Drive · Консоль B · Снимок кадра 1200").
QString inspectionHeading(const DebugInspectionSnapshot& snapshot);

// A passive page that shows the hardware state of a snapshot as a table of
// device, parameter and value; for the video kind the VDP registers first.
// kind is one DebugInspectionPage value: Video, Audio or Hardware.
class DebugStateInspector : public QWidget {
public:
    explicit DebugStateInspector(quint32 kind, QWidget* parent = nullptr);

    void setInspection(const DebugInspectionSnapshot& snapshot);

private:
    int showRegisterRows(const InspectInfoRecord& info);
    int showFieldRows(const InspectInfoRecord& info, int firstRow);
    void showMessage(const QString& text);

    QLabel* heading = nullptr;
    QTableWidget* table = nullptr;
    quint32 kind = 0;
};
