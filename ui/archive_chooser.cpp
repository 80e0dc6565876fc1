/*
 * Shows the games of an archive as a list and hands back the one picked. The constructor fills the
 * list in the order of the entries it was given, and chosenEntry turns the current row back into
 * an entry by position. The caller passes the dialog's result code to chosenEntry, so one call
 * covers both the accepted and the cancelled case.
 */
#include "ui/archive_chooser.h"

#include "app/text_lookup.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

qint64 sizeInKiB(qint64 bytes)
{
    // Rounds up, so only an empty entry shows 0: 1 byte gives 1, 1024 bytes give 1, 1025 bytes
    // give 2.
    return (bytes + 1023) / 1024;
}

} // namespace

ArchiveChooserDialog::ArchiveChooserDialog(const QList<ArchiveRomEntry>& entries, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint
                          | Qt::WindowCloseButtonHint)
    , entries(entries)
{
    setWindowTitle(translateText(QStringLiteral("Выбор игры из архива")));
    resize(620, 420);
    setMinimumSize(380, 260);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(translateText(QStringLiteral("Выберите игру для загрузки:")), this));

    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("archiveGameList"));
    list->setAccessibleName(translateText(QStringLiteral("Игры в архиве")));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setTextElideMode(Qt::ElideNone);
    // Row n must stay entry n, because chosenEntry looks the entry up by row; sorting the list
    // would break that.
    for (const ArchiveRomEntry& entry : entries) {
        auto* item = new QListWidgetItem(entry.name, list);
        item->setData(Qt::UserRole, entry.index);
        item->setToolTip(translateText(QStringLiteral("%1\n%2 КиБ")).arg(entry.name).arg(sizeInKiB(entry.size)));
    }
    // Preselects the first game, so OK works at once; an empty list keeps row -1, which
    // chosenEntry answers with nothing.
    list->setCurrentRow(0);
    layout->addWidget(list, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* load = buttons->button(QDialogButtonBox::Ok);
    load->setText(translateText(QStringLiteral("Загрузить")));
    load->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setText(translateText(QStringLiteral("Отмена")));
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    list->setFocus();
}

std::optional<ArchiveRomEntry> ArchiveChooserDialog::chosenEntry(int result) const
{
    const int row = list->currentRow();
    if (result != QDialog::Accepted || row < 0 || row >= entries.size())
        return std::nullopt;
    return entries.at(row);
}
