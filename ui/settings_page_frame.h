#pragma once

#include <QIcon>
#include <QPalette>
#include <QSize>
#include <QString>

class QFormLayout;
class QStackedWidget;

// A scrollable page appended to stack: a bold title, a wrapped description
// and a form whose rows stay at the top. Returns the form.
QFormLayout* createSettingsPage(QStackedWidget* stack, const QString& title, const QString& description);

// The line icon of navigation entry index (0..9) in the palette's text
// colour, with the highlighted-text colour for the selected mode; any other
// index gives empty pixmaps.
QIcon settingsPageIcon(int index, const QPalette& palette);

// The settings dialog's size and minimum size on a screen whose available
// area is available.
struct SettingsDialogSize {
    QSize initial;
    QSize minimum;
};
SettingsDialogSize settingsDialogSize(const QSize& available);
