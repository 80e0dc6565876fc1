/*
 * Builds a settings window with a page list on the left, a page stack on the right, and a message
 * line and OK/Cancel buttons below. A row number in the list is also the page's index in the
 * stack, so pages must be added to the stack in list order. A selection, by click or through
 * selectPage, ends in navigate, which builds the BIOS and controls pages on their first visit
 * through callbacks that must be set by then. The message line belongs to the controls page and
 * stays hidden on the others.
 */
#include "ui/settings_dialog.h"

#include "app/text_lookup.h"
#include "input/controls_page.h"
#include "ui/settings_page_frame.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

// CustomizeWindowHint drops the default window decorations, leaving just the title, system menu
// and close button named here.
SettingsDialog::SettingsDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("emulatorSettingsDialog"));
    setWindowTitle(translateText(QStringLiteral("Настройки эмулятора — Vimo Corvisio")));
    // The parent's screen sets the size limits, then the primary screen; with neither, 1280x800 is
    // assumed.
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const SettingsDialogSize size = settingsDialogSize(screen ? screen->availableGeometry().size() : QSize(1280, 800));
    resize(size.initial);
    setMinimumSize(size.minimum);
    setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(14);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(18);
    layout->addLayout(columns, 1);
    buildNavigation();
    columns->addWidget(navigation, 0);
    stack = new QStackedWidget(this);
    stack->setObjectName(QStringLiteral("settingsPages"));
    columns->addWidget(stack, 1);

    validation = new QLabel(this);
    validation->setObjectName(QStringLiteral("settingsValidationError"));
    validation->setWordWrap(true);
    validation->setTextFormat(Qt::PlainText);
    validation->setStyleSheet(QStringLiteral("color: #f08c82;"));
    validation->hide();
    layout->addWidget(validation);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("settingsButtons"));
    buttons->button(QDialogButtonBox::Ok)->setText(translateText(QStringLiteral("ОК")));
    buttons->button(QDialogButtonBox::Cancel)->setText(translateText(QStringLiteral("Отмена")));
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    layout->addWidget(buttons);
    // Connected once the stack and message label exist, because navigate uses both.
    connect(navigation, &QListWidget::currentRowChanged, this, &SettingsDialog::navigate);
}

void SettingsDialog::buildNavigation()
{
    navigation = new QListWidget(this);
    navigation->setObjectName(QStringLiteral("settingsNavigation"));
    navigation->setFixedWidth(236);
    navigation->setIconSize(QSize(24, 24));
    navigation->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    navigation->setSpacing(4);
    navigation->setStyleSheet(QStringLiteral(
        "QListWidget { outline: none; padding: 4px; } QListWidget::item { min-height: 44px; padding: 2px 12px; "
        "border-radius: 5px; } QListWidget::item:selected { background: palette(highlight); color: "
        "palette(highlighted-text); }"));
    navigation->addItems({translateText(QStringLiteral("Общие")), translateText(QStringLiteral("Игры")),
                          translateText(QStringLiteral("Перемотка")), translateText(QStringLiteral("Запись")),
                          translateText(QStringLiteral("Достижения")), translateText(QStringLiteral("Звук")),
                          QStringLiteral("BIOS"), translateText(QStringLiteral("Управление")),
                          translateText(QStringLiteral("Сетевая игра")), translateText(QStringLiteral("Папки"))});
    // item() returns null past the end of the list, so the labels above must number at least
    // pageCount, in the order of the page constants.
    for (int index = 0; index < pageCount; ++index)
        navigation->item(index)->setIcon(settingsPageIcon(index, palette()));
}

// Holds the BIOS page's stack index until navigate hands the widget to the builder. The
// replacement must take the same index, or later rows would show the wrong pages.
QWidget* SettingsDialog::addBiosPlaceholder()
{
    biosPlaceholder = new QWidget(stack);
    stack->addWidget(biosPlaceholder);
    return biosPlaceholder;
}

// Reserves the controls page's index with an empty scroll area; navigate creates its content on
// the first visit.
QScrollArea* SettingsDialog::addControlsViewport()
{
    controlsViewport = new QScrollArea(stack);
    controlsViewport->setObjectName(QStringLiteral("controlsPageViewport"));
    controlsViewport->setWidgetResizable(true);
    controlsViewport->setFrameShape(QFrame::NoFrame);
    stack->addWidget(controlsViewport);
    return controlsViewport;
}

// Out-of-range pages are clamped, so -1 selects row 0.
void SettingsDialog::selectPage(int page)
{
    const int row = std::clamp(page, 0, pageCount - 1);
    // setCurrentRow emits nothing when the row is unchanged, so navigate is called directly. This
    // also retries a row that was selected before its page was in the stack.
    if (navigation->currentRow() == row)
        navigate(row);
    else
        navigation->setCurrentRow(row);
}

int SettingsDialog::currentPage() const
{
    return navigation->currentRow();
}

void SettingsDialog::navigate(int row)
{
    // The list reports -1 when it has no current row.
    if (row < 0 || row >= stack->count())
        return;
    // The stack still shows the old page here, which is how leaving the controls page is detected.
    // Key capture must not outlive the page, and its message is dropped.
    if (stack->currentIndex() == controlsPage && row != controlsPage && controlsPageWidget) {
        controlsPageWidget->cancelCapture();
        validation->clear();
    }
    if (row == biosPage && !biosBuilt && biosPlaceholder) {
        // Set before the builder runs, so a nested navigate cannot build the page twice.
        biosBuilt = true;
        // The builder replaces the placeholder.
        QWidget* placeholder = std::exchange(biosPlaceholder, nullptr);
        if (buildBiosPage)
            buildBiosPage(placeholder);
    }
    if (row == controlsPage) {
        // If the factory returns null, the next visit tries again.
        if (!controlsPageWidget && controlsViewport && createControlsPage)
            controlsPageWidget = createControlsPage(controlsViewport);
        stack->setCurrentIndex(row);
        // Shows a message that showFeedback stored while another page was open.
        validation->setVisible(!validation->text().isEmpty());
        return;
    }
    stack->setCurrentIndex(row);
    validation->hide();
}

void SettingsDialog::showFeedback(const QString& text, bool error)
{
    // Lightness runs from 0 to 255; a background of 200 counts as light and gets the darker text
    // colours.
    const bool light = validation->palette().color(QPalette::Window).lightness() > 127;
    const QString colour = error ? (light ? QStringLiteral("#a43028") : QStringLiteral("#f08c82"))
                                 : (light ? QStringLiteral("#18783c") : QStringLiteral("#70d993"));
    validation->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(colour));
    validation->setText(text);
    validation->setVisible(stack->currentIndex() == controlsPage && !text.isEmpty());
}

// A gate returning false keeps the dialog open; without a gate, OK closes it.
void SettingsDialog::accept()
{
    if (!acceptGate || acceptGate())
        QDialog::accept();
}

// Escape and the window's close button also arrive here, so capture ends however the dialog is
// dismissed.
void SettingsDialog::reject()
{
    if (controlsPageWidget)
        controlsPageWidget->cancelCapture();
    QDialog::reject();
}
