/*
 * Shows an editable path for each data folder and stores the edited ones through
 * DataDirectories::applyLayout. The constructor builds the rows and files them in a map under the
 * folder's name. save compares each row with the path read when the row was built and passes the
 * differing ones on in a single call, using the same names as keys. When applyLayout refuses, the
 * name it reports leads back to the row that shows the message, and focusFailedRow can then move
 * the focus there. Typing, browsing and the default button change only the widgets.
 */
#include "ui/folders_settings_page.h"

#include "app/data_directories.h"
#include "app/text_lookup.h"
#include "ui/settings_page_frame.h"
#include "ui/user_prompts.h"

#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A name without an entry in the table gets the title "BIOS", so a new folder needs its own entry
// here. The table holds source text and the translation happens on each call, so the static map
// does not depend on the language.
QString folderTitle(const QString& name)
{
    static const QMap<QString, const char16_t*> titles {
        {QStringLiteral("pico-pages"), u"Страницы Pico"}, {QStringLiteral("pico-zones"), u"Зоны Pico"},
        {QStringLiteral("cheats"), u"Читы"},              {QStringLiteral("movies"), u"Записи ввода"},
        {QStringLiteral("patches"), u"Патчи"},            {QStringLiteral("saves"), u"Память игр"},
        {QStringLiteral("screenshots"), u"Скриншоты"},    {QStringLiteral("scripts"), u"Скрипты"},
        {QStringLiteral("shaders"), u"Шейдеры"},          {QStringLiteral("states"), u"Быстрые сохранения"},
        {QStringLiteral("videos"), u"Видео"},
    };
    const auto title = titles.constFind(name);
    return title == titles.constEnd() ? QStringLiteral("BIOS") : translateText(QString::fromUtf16(*title));
}

// Trimmed, with "/" separators.
QString typedFolder(const QLineEdit* edit)
{
    // Only on Windows does "saves\old" become "saves/old"; elsewhere a backslash is a legal file
    // name character and stays.
    return QDir::fromNativeSeparators(edit->text().trimmed());
}

} // namespace

FoldersSettingsPage::FoldersSettingsPage(QStackedWidget* stack, QWidget* owner, const QString& directory,
                                         UserPrompts& userPrompts)
    : dataDirectory(directory)
    , prompts(userPrompts)
    , dialog(owner)
{
    QFormLayout* form = createSettingsPage(
        stack, translateText(QStringLiteral("Папки")),
        translateText(QStringLiteral("Относительные пути отсчитываются от папки settings.ini. Полные пути "
                                     "сохраняются отдельно для Windows и Linux. При нажатии «ОК» недостающие папки "
                                     "будут созданы. Уже сохранённые файлы останутся на месте.")));
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(10);
    // Takes the page from the end of the stack, so this must run right after createSettingsPage
    // and before another page is added. The page must be a QScrollArea, as the cast gives null for
    // other widgets.
    viewport = qobject_cast<QScrollArea*>(stack->widget(stack->count() - 1));
    viewport->setObjectName(QStringLiteral("foldersPageViewport"));
    saveError = new QLabel(dialog);
    saveError->setObjectName(QStringLiteral("folderSaveError"));
    saveError->setWordWrap(true);
    // Plain text keeps characters such as "<" in a message from being read as markup.
    saveError->setTextFormat(Qt::PlainText);
    saveError->setStyleSheet(errorStyle());
    saveError->hide();
    // This loop sets the order on screen; the rows map sorts by name instead. saveError goes in
    // after it and so stands below the rows.
    for (const QString& name : DataDirectories::folderNames())
        addRow(form, name);
    form->addRow(saveError);
}

// Lightness runs from 0 to 255: above 127 the window counts as light and gets the darker red. The
// style is set once when a label is made, so a later palette change does not recolour it.
QString FoldersSettingsPage::errorStyle() const
{
    const bool light = dialog->palette().color(QPalette::Window).lightness() > 127;
    return QStringLiteral("color: %1;").arg(light ? QStringLiteral("#a43028") : QStringLiteral("#f08c82"));
}

void FoldersSettingsPage::addRow(QFormLayout* form, const QString& name)
{
    Row row;
    row.title = folderTitle(name);
    // Normalized the way save normalizes the typed text, so spelling alone is no change: "saves/"
    // and "saves" both compare as "saves".
    row.opening = QDir::cleanPath(QDir::fromNativeSeparators(DataDirectories::configuredFolder(dataDirectory, name)));
    row.defaultPath = DataDirectories::defaultFolderPath(dataDirectory, name);
    // The default as it appears in the edit: the placeholder shows it and the default button types
    // it in. save falls back to the same default when the edit is empty.
    const QString stored = QDir::toNativeSeparators(DataDirectories::defaultFolder(dataDirectory, name));

    auto* widget = new QWidget;
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    column->addLayout(line);

    row.path = new QLineEdit(QDir::toNativeSeparators(DataDirectories::configuredFolder(dataDirectory, name)));
    row.path->setObjectName(QStringLiteral("folderPath_%1").arg(name));
    row.path->setAccessibleName(row.title);
    row.path->setMinimumWidth(80);
    row.path->setPlaceholderText(stored);
    row.path->setToolTip(QDir::toNativeSeparators(DataDirectories::folderPath(dataDirectory, name)));
    line->addWidget(row.path, 1);

    auto* browseButton = new QPushButton;
    browseButton->setObjectName(QStringLiteral("browseFolder_%1").arg(name));
    browseButton->setIcon(widget->style()->standardIcon(QStyle::SP_DirOpenIcon));
    browseButton->setFixedWidth(32);
    browseButton->setToolTip(translateText(QStringLiteral("Выбрать папку…")));
    browseButton->setAccessibleName(browseButton->toolTip());
    line->addWidget(browseButton);

    auto* defaultButton = new QPushButton;
    defaultButton->setObjectName(QStringLiteral("defaultFolder_%1").arg(name));
    defaultButton->setIcon(widget->style()->standardIcon(QStyle::SP_DialogResetButton));
    defaultButton->setFixedWidth(32);
    defaultButton->setToolTip(
        translateText(QStringLiteral("Папка по умолчанию: %1")).arg(QDir::toNativeSeparators(row.defaultPath)));
    defaultButton->setAccessibleName(translateText(QStringLiteral("По умолчанию")));
    line->addWidget(defaultButton);

    row.error = new QLabel;
    row.error->setObjectName(QStringLiteral("folderError_%1").arg(name));
    row.error->setWordWrap(true);
    row.error->setTextFormat(Qt::PlainText);
    row.error->setStyleSheet(errorStyle());
    row.error->hide();
    column->addWidget(row.error);
    form->addRow(row.title + QLatin1Char(':'), widget);

    QLineEdit* path = row.path;
    QLabel* error = row.error;
    // Connected after the initial text is set, so filling the row does not trigger it. It also
    // runs for setText, so the browse and default buttons clear old messages too. The lambda uses
    // the page object, which must therefore live as long as the edits can change.
    QObject::connect(path, &QLineEdit::textChanged, path, [this, path, error](const QString& text) {
        path->setToolTip(text);
        error->clear();
        error->hide();
        saveError->clear();
        saveError->hide();
    });
    QObject::connect(defaultButton, &QPushButton::clicked, path, [path, stored] { path->setText(stored); });
    rows.insert(name, row);
    // Captures the name and looks the row up at click time, because the local row is gone by then.
    // The insert above must come first: operator[] would otherwise create a row with null
    // pointers.
    QObject::connect(browseButton, &QPushButton::clicked, path, [this, name] { browse(rows[name]); });
}

void FoldersSettingsPage::browse(const Row& row)
{
    const QString typed = typedFolder(row.path);
    // A relative path is resolved against the data directory and an absolute one is kept: with
    // "/data" as the directory, "saves" starts the dialog in "/data/saves".
    const QString start = typed.isEmpty() ? row.defaultPath : QDir(dataDirectory).absoluteFilePath(typed);
    const QString chosen = prompts.existingDirectory(dialog, translateText(QStringLiteral("Папка: %1")).arg(row.title),
                                                     start);
    if (!chosen.isEmpty())
        row.path->setText(QDir::toNativeSeparators(chosen));
}

FoldersSettingsPage::SaveResult FoldersSettingsPage::save(QStringList* changedNames)
{
    FolderLayout changes;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        QString value = typedFolder(it->path);
        // An emptied edit means the default folder; without this step an empty path would be
        // passed on as the change.
        if (value.isEmpty())
            value = DataDirectories::defaultFolder(dataDirectory, it.key());
        value = QDir::cleanPath(value);
        if (value != it->opening)
            changes.insert(it.key(), value);
        it->error->clear();
        it->error->hide();
    }
    saveError->clear();
    saveError->hide();
    // With no differences applyLayout is not called at all.
    if (changes.isEmpty())
        return SaveResult::Unchanged;
    QString error;
    QString failed;
    if (!DataDirectories::applyLayout(dataDirectory, changes, &error, &failed)) {
        // A reported name that has no row sends the message to the page-wide label and leaves no
        // row to focus.
        const auto row = rows.constFind(failed);
        showError(row == rows.constEnd() ? saveError : row->error, error);
        failedRow = row == rows.constEnd() ? nullptr : row->path;
        return SaveResult::Refused;
    }
    // Filled only on success, and the caller may pass null; on the other results the list is left
    // untouched.
    if (changedNames)
        *changedNames = changes.keys();
    return SaveResult::Saved;
}

void FoldersSettingsPage::showError(QLabel* label, const QString& text)
{
    label->setText(text);
    label->show();
    // The label has only just been shown and the layout has not placed it yet, so scrolling waits
    // for the event loop. With the label as context, the call is dropped if the label is destroyed
    // first.
    QTimer::singleShot(0, label, [this, label] { viewport->ensureWidgetVisible(label, 50, 50); });
}

void FoldersSettingsPage::focusFailedRow()
{
    // Null until a refusal has named a row, and then there is nothing to focus.
    if (failedRow)
        failedRow->setFocus(Qt::OtherFocusReason);
}
