#pragma once

#include "media/rom_archive.h"

#include <QDialog>
#include <QList>

#include <optional>

class QListWidget;

// The modal choice of one game among the entries of a ZIP or 7z archive.
class ArchiveChooserDialog : public QDialog {
    Q_OBJECT

public:
    ArchiveChooserDialog(const QList<ArchiveRomEntry>& entries, QWidget* parent = nullptr);

    // The entry of the current row after an accepted dialog; empty when the
    // dialog was rejected or no row is current.
    std::optional<ArchiveRomEntry> chosenEntry(int result) const;

private:
    const QList<ArchiveRomEntry> entries;
    QListWidget* list = nullptr;
};
