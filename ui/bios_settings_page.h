#pragma once

#include <QString>
#include <QStringList>

#include <array>

class QComboBox;
class QLabel;
class QStackedWidget;
class QWidget;
class UserPrompts;

// The box that ends a BIOS import: what was imported, then a blank line and
// the problems; the nothing text when neither. Always plain text.
void showBiosImportResult(UserPrompts& prompts, QWidget* parent, const QString& title, const QStringList& imported,
                          const QString& errors, const QString& nothingText);

// Page 6 of the settings dialog: the Sega CD images per region with the
// stored choice, the MegaLD and the 32X images, each group with a re-check
// and an import from a folder. Everything acts at once; OK and Cancel
// change nothing here.
class BiosSettingsPage {
public:
    // Builds the page in place of the placeholder at index of stack.
    BiosSettingsPage(QStackedWidget* stack, int index, QWidget* dialog, const QString& dataDirectory,
                     UserPrompts& prompts);

    void refreshSegaCd();
    void refreshMegaLd();
    void refresh32x();

private:
    enum class Group { SegaCd, MegaLd, Bios32x };

    QWidget* buildSegaCdGroup();
    QWidget* buildMegaLdGroup();
    QWidget* build32xGroup();
    QWidget* buttonRow(const QString& checkName, const QString& importName, Group group);
    void chooseSegaCd(int region);
    void import(Group group);

    QWidget* const dialog;
    const QString dataDirectory;
    UserPrompts& prompts;
    std::array<QLabel*, 3> cdStatus {};
    std::array<QComboBox*, 3> cdChoice {};
    std::array<QLabel*, 2> ldStatus {};
    std::array<QLabel*, 3> status32x {};
};
