/*
 * Runs Qt's static open-file dialog with the options stored at construction, so they apply to each
 * chooseFile call.
 */
#include "netplay/rom_file_chooser.h"

RomFileChooser::RomFileChooser(QFileDialog::Options options)
    : m_options(options)
{
}

RomFileChooser::~RomFileChooser() = default;

QString RomFileChooser::chooseFile(QWidget* parent, const QString& caption, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter, nullptr, m_options);
}
