/*
 * Builds and runs the form for one watch. The constructor creates the widgets, then fills the
 * console box and after it the domain box, since the domains listed depend on the chosen console.
 * From then on a console change refills the domains, and a domain change moves the address field
 * to that domain's base. Pressing OK leads through accept() to takeWidgets(), which turns the
 * widgets back into an entry, checks it against the current context and stores it only if it
 * passes; otherwise the dialog stays open with a message.
 */
#include "debug/ui/debug_watch_editor.h"

#include "app/text_lookup.h"
#include "debug/ui/debug_watch_format.h"
#include "debug/ui/debug_widgets.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Domain ids tried in this order when the watch's own domain is not in the list; after them the
// first item is taken.
constexpr quint32 kPreferredDomains[] = {2, 3};

// Leaves the selection alone when no item carries the value, so a box filled just before keeps its
// first item.
void selectData(QComboBox* box, int value)
{
    const int index = box->findData(value);
    if (index >= 0)
        box->setCurrentIndex(index);
}

// An empty box has index -1 and reads as 0, so callers get a number even when no console or domain
// is offered.
int currentInt(const QComboBox* box)
{
    return box->currentIndex() < 0 ? 0 : box->currentData().toInt();
}

// The result points into the caller's list, so that list must outlive it; takeWidgets() keeps its
// context in a local for this reason.
const InspectDomainDescriptor* findDomain(const QList<DebugDomainEntry>& domains, quint32 console, quint32 id)
{
    const DebugDomainEntry* entry = findWatchDomain(domains, console, id);
    return entry ? &entry->domain : nullptr;
}

} // namespace

DebugWatchEditor::DebugWatchEditor(const DebugWatchEntry& entry, bool isNew, DebugWatchContext opened,
                                   CurrentContext current, QWidget* parent)
    : QDialog(parent)
    , original(entry)
    , edited(entry)
    , creating(isNew)
    , opened(std::move(opened))
    , current(std::move(current))
{
    setObjectName(QStringLiteral("debugWatchEditor"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(translateText(isNew ? QStringLiteral("Добавить наблюдение") : QStringLiteral("Изменить наблюдение")));
    setModal(true);
    buildForm();
    fillConsoleBox();
    fillDomainBox();
    // Connected only after both boxes are filled, so the initial filling does not run these slots.
    // The handlers ignore the index the signal carries and read the boxes themselves.
    connect(consoleBox, &QComboBox::currentIndexChanged, this, &DebugWatchEditor::fillDomainBox);
    connect(domainBox, &QComboBox::currentIndexChanged, this, &DebugWatchEditor::followDomain);
    (isNew ? addressField : nameField)->setFocus(Qt::OtherFocusReason);
}

void DebugWatchEditor::buildForm()
{
    auto* layout = new QVBoxLayout(this);
    // Ties the dialog to its size hint, so it grows and shrinks when the advanced section or the
    // feedback line is shown or hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* form = new QFormLayout;
    nameField = new QLineEdit(original.name, this);
    nameField->setObjectName(QStringLiteral("debugWatchEditorName"));
    // Counts UTF-16 units, the same measure cutWatchName() uses when the name is read back.
    nameField->setMaxLength(int(kMaxWatchNameUnits));
    nameField->setMinimumWidth(180);
    form->addRow(translateText(QStringLiteral("Имя")), nameField);
    addressField = new QLineEdit(this);
    addressField->setObjectName(QStringLiteral("debugWatchEditorOffset"));
    // Restricts typing only: an empty field or a bare "0x" is still an acceptable intermediate
    // state here, and parseWatchAddress() turns both down on OK.
    addressField->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("(?:0[xX])?[0-9a-fA-F]{1,8}")), addressField));
    // textEdited fires for the user's input but not for setText(), so the text followDomain()
    // writes does not count as an edit.
    connect(addressField, &QLineEdit::textEdited, this, [this] { addressEdited = true; });
    form->addRow(translateText(QStringLiteral("Адрес (hex)")), addressField);
    widthBox = new QComboBox(this);
    widthBox->setObjectName(QStringLiteral("debugWatchEditorWidth"));
    // The label shows bits while the item data holds bytes, the unit of entry.width: "16 бит"
    // carries 2.
    for (const int width : {1, 2, 4})
        widthBox->addItem(translateText(QStringLiteral("%1 бит")).arg(width * 8), width);
    selectData(widthBox, int(original.width));
    form->addRow(translateText(QStringLiteral("Размер")), widthBox);
    layout->addLayout(form);

    advancedButton = new QToolButton(this);
    advancedButton->setObjectName(QStringLiteral("debugWatchEditorAdvanced"));
    advancedButton->setText(translateText(QStringLiteral("Дополнительные параметры")));
    advancedButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    advancedButton->setArrowType(Qt::RightArrow);
    advancedButton->setCheckable(true);
    advancedButton->setAutoRaise(true);
    connect(advancedButton, &QToolButton::toggled, this, &DebugWatchEditor::setAdvancedShown);
    layout->addWidget(advancedButton, 0, Qt::AlignLeft);
    advancedSection = buildAdvancedSection();
    advancedSection->hide();
    layout->addWidget(advancedSection);

    feedback = new QLabel(this);
    feedback->setTextFormat(Qt::PlainText);
    feedback->setWordWrap(true);
    feedback->hide();
    layout->addWidget(feedback);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &DebugWatchEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DebugWatchEditor::reject);
    layout->addWidget(buttons);
}

QWidget* DebugWatchEditor::buildAdvancedSection()
{
    auto* section = new QWidget(this);
    auto* form = new QFormLayout(section);
    form->setContentsMargins(0, 0, 0, 0);
    // Console and domain stay empty here because their items depend on the context;
    // fillConsoleBox() and fillDomainBox() add them.
    consoleBox = new QComboBox(section);
    consoleBox->setObjectName(QStringLiteral("debugWatchEditorConsole"));
    form->addRow(translateText(QStringLiteral("Консоль")), consoleBox);
    domainBox = new QComboBox(section);
    domainBox->setObjectName(QStringLiteral("debugWatchEditorDomain"));
    form->addRow(translateText(QStringLiteral("Область памяти")), domainBox);
    formatBox = new QComboBox(section);
    formatBox->setObjectName(QStringLiteral("debugWatchEditorFormat"));
    // The item data are the format codes formatWatchValue() switches on, so the two must stay in
    // step.
    formatBox->addItem(QStringLiteral("Hex"), 0);
    formatBox->addItem(translateText(QStringLiteral("Без знака")), 1);
    formatBox->addItem(translateText(QStringLiteral("Со знаком")), 2);
    formatBox->addItem(translateText(QStringLiteral("Двоичный")), 3);
    selectData(formatBox, original.format);
    form->addRow(translateText(QStringLiteral("Формат")), formatBox);
    orderBox = new QComboBox(section);
    orderBox->setObjectName(QStringLiteral("debugWatchEditorOrder"));
    // Code 0 follows the domain's own byte order, 1 forces big-endian and 2 little-endian, as the
    // value formatting reads them.
    orderBox->addItem(translateText(QStringLiteral("Порядок области")), 0);
    orderBox->addItem(QStringLiteral("Big-endian"), 1);
    orderBox->addItem(QStringLiteral("Little-endian"), 2);
    selectData(orderBox, original.order);
    form->addRow(translateText(QStringLiteral("Порядок байтов")), orderBox);
    return section;
}

void DebugWatchEditor::setAdvancedShown(bool shown)
{
    advancedButton->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    advancedSection->setVisible(shown);
}

// Offers a console when the opened context has a domain on it. An edited watch's own console is
// offered even without one, so that a watch whose domain is gone can still be shown where it was.
void DebugWatchEditor::fillConsoleBox()
{
    const QSignalBlocker blocker(consoleBox);
    for (quint32 console = 0; console < 2; ++console) {
        bool offered = !creating && original.instance == console;
        for (const DebugDomainEntry& domain : opened.domains)
            offered = offered || domain.console == console;
        if (offered)
            consoleBox->addItem(consoleName(console), console);
    }
    const int index = consoleBox->findData(original.instance);
    consoleBox->setCurrentIndex(index >= 0 ? index : 0);
}

// Rebuilds the list for the selected console. The selection starts again from the original watch's
// domain, not from the one last chosen on the other console.
void DebugWatchEditor::fillDomainBox()
{
    {
        // Clearing and adding items change the current index; with signals blocked followDomain()
        // runs once, below, on the finished list.
        const QSignalBlocker blocker(domainBox);
        domainBox->clear();
        const quint32 console = quint32(currentInt(consoleBox));
        for (const DebugDomainEntry& domain : opened.domains) {
            if (domain.console == console)
                domainBox->addItem(translateText(watchDomainName(domain.domain)), domain.domain.id);
        }
        // Keeps a missing domain selectable under its old id, but only on the watch's own console.
        // Without this item the box would fall to another domain, and pressing OK would silently
        // move the watch.
        if (!creating && console == original.instance && domainBox->findData(original.domain) < 0) {
            domainBox->addItem(translateText(QStringLiteral("Область %1 (недоступна)")).arg(original.domain),
                               original.domain);
        }
        // For example, if the list holds ids 1 and 3 and the original domain is 7, the lookups for
        // 7 and 2 fail and 3 is selected.
        int index = domainBox->findData(original.domain);
        for (const quint32 preferred : kPreferredDomains) {
            if (index < 0)
                index = domainBox->findData(preferred);
        }
        domainBox->setCurrentIndex(index >= 0 ? index : 0);
    }
    followDomain();
}

// The address field shows addresses on the selected domain's base.
void DebugWatchEditor::followDomain()
{
    // A missing domain counts as base 0, so the field then shows the bare offset. placeWatch()
    // also takes the value as the offset without a domain, so an untouched field reads back
    // unchanged. With base 0x8000 and offset 0x10 the field shows 0x8010, which is read back as
    // 0x10.
    const InspectDomainDescriptor* domain =
        findDomain(opened.domains, quint32(currentInt(consoleBox)), quint32(currentInt(domainBox)));
    const quint32 base = domain ? domain->base : 0;
    addressField->setPlaceholderText(formatWatchAddress(base, 0));
    // Text the user typed is never overwritten; after a domain change it is simply read against
    // the new base. A new watch keeps an empty field and gets only the placeholder.
    if (!creating && !addressEdited)
        addressField->setText(formatWatchAddress(base, original.offset));
}

void DebugWatchEditor::accept()
{
    if (takeWidgets())
        QDialog::accept();
}

bool DebugWatchEditor::takeWidgets()
{
    // Without a callback the opening context stands in for the current one, and the comparison
    // below passes.
    const DebugWatchContext now = current ? current() : opened;
    // The boxes were filled from the opened context, so their choices may mean something else once
    // the identity or generation differs. The dialog cannot recover from this and asks to be
    // opened again.
    if (now.identityText != opened.identityText || now.generation != opened.generation) {
        showFeedback(translateText(QStringLiteral("Контекст памяти изменился. Откройте редактор заново.")));
        return false;
    }
    const std::optional<quint32> value = parseWatchAddress(addressField->text());
    // Starts from the original so that fields without a widget, such as the id, carry over.
    DebugWatchEntry entry = original;
    entry.instance = quint32(currentInt(consoleBox));
    entry.domain = quint32(currentInt(domainBox));
    entry.width = quint32(currentInt(widthBox));
    entry.format = currentInt(formatBox);
    entry.order = currentInt(orderBox);
    entry.name = cutWatchName(nameField->text().trimmed());
    // The 0 for unparsable text only lets the placement be computed; the missing value is refused
    // below. The domain comes from the current context, so a range that changed since opening is
    // honoured.
    const WatchPlacement place = placeWatch(value.value_or(0), entry.width,
                                            findDomain(now.domains, entry.instance, entry.domain));
    entry.offset = place.offset;
    // Lets the name, format or byte order of a watch be changed while its domain is missing or too
    // small for it. Changing console, domain, offset or width makes the range check count again.
    const bool samePlace = !creating && entry.instance == original.instance && entry.domain == original.domain
        && entry.offset == original.offset && entry.width == original.width;
    // The well-formed check holds even for an unchanged place; only the range check is waived.
    if (!value || !isWellFormedWatch(entry) || !(place.inRange || samePlace)) {
        showFeedback(translateText(QStringLiteral("Значение выходит за границы доступной области памяти.")));
        return false;
    }
    // Written last, so a refused attempt leaves the result as it was.
    edited = entry;
    return true;
}

void DebugWatchEditor::showFeedback(const QString& text)
{
    feedback->setText(text);
    feedback->show();
}
