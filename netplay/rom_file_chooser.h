#pragma once

#include <QFileDialog>
#include <QString>

class QWidget;

// Asks the user for the game file of a netplay session: a modal open-file
// dialog with no start directory. Tests pass the non-native dialog, which
// they can answer, or answer in a subclass.
class RomFileChooser {
public:
    explicit RomFileChooser(QFileDialog::Options options = {});
    virtual ~RomFileChooser();

    RomFileChooser(const RomFileChooser&) = delete;
    RomFileChooser& operator=(const RomFileChooser&) = delete;

    // The chosen path, empty when cancelled.
    virtual QString chooseFile(QWidget* parent, const QString& caption, const QString& filter);

private:
    QFileDialog::Options m_options;
};
