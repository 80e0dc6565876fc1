/*
 * Builds one panel's widgets from a list of controls, keeps them in step with later states and
 * reports what the user does. update decides whether the widgets can stay or must be rebuilt, then
 * applyControl writes the differences. The bindings list has one entry per control in the order of
 * the state, and signal handlers refer to controls by that index. User signals meet in userEvent,
 * which marks a change as pending so that states published before the answer do not overwrite it.
 * The updating flag keeps values set by code from going out as events.
 */
#include "ui/script_panel_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Serves as a byte limit in the validator and as a character limit on the line edit. UTF-8 needs
// at least one byte per QString character, so the character limit cuts nothing the validator would
// accept.
constexpr int textLimitBytes = 1024;

// Accepts a text whose UTF-8 form fits the script side's limit.
class TextLimit : public QValidator {
public:
    using QValidator::QValidator;

    // Invalid, unlike Intermediate, makes the line edit refuse the input at once. 512 Cyrillic
    // letters take 1024 bytes and pass; one more is refused.
    State validate(QString& input, int&) const override
    {
        return input.toUtf8().size() <= textLimitBytes ? Acceptable : Invalid;
    }
};

class PanelNumber : public QDoubleSpinBox {
public:
    using QDoubleSpinBox::QDoubleSpinBox;
};

// Plots values scaled to their own lowest and highest entry. Assigning values does not repaint;
// the caller has to call update() afterwards.
class PanelGraph : public QWidget {
public:
    using QWidget::QWidget;

    QList<double> values;

protected:
    void paintEvent(QPaintEvent*) override;
};

// Gives the position of value between low and high, 0 to 1: 5 between 0 and 20 gives 0.25. A flat
// series sits at half height, which also avoids dividing by zero.
double plotFraction(double value, double low, double high)
{
    if (high == low)
        return 0.5;
    // The difference of two finite numbers can overflow: from -1.5e308 to 1.5e308 it is infinite.
    // Halving all three keeps the ratio and makes the difference 1.5e308.
    if (!std::isfinite(high - low)) {
        value /= 2;
        low /= 2;
        high /= 2;
    }
    return (value - low) / (high - low);
}

void PanelGraph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRect(frame);
    // Needed before the search below, which would return end iterators for an empty list.
    if (values.isEmpty())
        return;
    const auto [low, high] = std::minmax_element(values.cbegin(), values.cend());
    const qsizetype n = values.size();
    QPolygonF line;
    line.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        // A single value is centered, as dividing by n - 1 would be 0/0. In a frame 108 wide,
        // three values lie 4, 54 and 104 from its left edge.
        const double x = n == 1 ? frame.center().x()
                                : frame.left() + 4 + (double(i) / double(n - 1)) * (frame.width() - 8);
        // Screen y grows downwards, so the fraction is inverted: the highest value lies 4 below
        // the top edge.
        const double y = frame.top() + 4 + (frame.height() - 8) * (1 - plotFraction(values.at(i), *low, *high));
        line.append(QPointF(x, y));
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    // A polyline of one point draws nothing.
    if (n == 1)
        painter.drawPoint(line.first());
    else
        painter.drawPolyline(line);
}

// Digits after the point that show the number exactly.
int digitCount(double value)
{
    // The shortest text that reads back as the same double, so 0.1 counts one digit rather than
    // its long binary tail.
    const QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    const QString mantissa = e < 0 ? text : text.left(e);
    const qsizetype point = mantissa.indexOf(QLatin1Char('.'));
    int digits = point < 0 ? 0 : int(mantissa.size() - point - 1);
    // The exponent shifts the point: 2.5e-7 has one mantissa digit and needs 1 + 7 = 8. For 1e+20
    // the result is negative, which decimalsFor raises to 0.
    if (e >= 0) {
        bool fits = false;
        const int exponent = text.mid(e + 1).toInt(&fits);
        if (fits)
            digits -= exponent;
    }
    return digits;
}

// The spin box rounds its range and value to its decimals, so the most demanding number decides:
// range 0 to 1, step 0.05 and value 0.125 give 3.
int decimalsFor(const ScriptPanelControl& control)
{
    return std::max({0, digitCount(control.min), digitCount(control.max), digitCount(control.step),
                     digitCount(control.value.toDouble())});
}

// A button, check box or group shows "&" instead of making a mnemonic.
QString withoutMnemonic(const QString& text)
{
    QString shown = text;
    return shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Rounds to the nearest pixel, so 1080 gives 972. Clamping happens in double, before the
// conversion to int could overflow.
int ninetyPercent(int extent)
{
    return int(std::clamp(std::round(extent * 0.9), double(INT_MIN), double(INT_MAX)));
}

// lineEdit() is protected in the spin box, so its editor is looked up as a child. Callers check
// for null.
QLineEdit* editorOf(QDoubleSpinBox* spin)
{
    return spin->findChild<QLineEdit*>();
}

} // namespace

// Makes only the frame and an empty scroll area. The first update finds no content widget there
// and builds the controls.
ScriptPanelManager::PanelWindow::PanelWindow(ScriptPanelManager& owner, QWidget* parent,
                                             const ScriptPanelState& panel)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
    , manager(owner)
    , scriptId(panel.scriptId)
    , scriptSerial(panel.scriptSerial)
    , panelId(panel.panelId)
{
    setObjectName(QStringLiteral("luaScriptPanel"));
    // Showing a panel leaves the keyboard focus in the window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowModality(Qt::NonModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scrollArea = new QScrollArea(this);
    scrollArea->setFrameShape(QFrame::NoFrame);
    // Stretches the content to the visible area, so wrapped labels follow the window's width.
    scrollArea->setWidgetResizable(true);
    layout->addWidget(scrollArea);
}

// All three numbers must match, so a panel with the same id but another serial gets its own
// window.
bool ScriptPanelManager::PanelWindow::hasKey(qint64 script, qint64 serial, qint64 panel) const
{
    return scriptId == script && scriptSerial == serial && panelId == panel;
}

// A full update drops pending changes and a pending close, and brings back a window that this
// close had hidden. Otherwise a window waiting for its close takes over the title only.
void ScriptPanelManager::PanelWindow::update(const ScriptPanelState& panel, bool full)
{
    // Restoring the earlier value instead of false keeps a nested call from letting events through
    // while an outer one is still applying.
    const bool wasUpdating = updating;
    updating = true;
    if (windowTitle() != panel.title)
        setWindowTitle(panel.title);
    // Read before a full update clears it, as the decision to show the window again depends on it.
    const bool closeWasPending = pendingClose != 0;
    if (full)
        pendingClose = 0;
    if (full || !closeWasPending) {
        const bool rebuilt = !keepsWidgets(panel.controls);
        if (rebuilt)
            rebuild(panel.controls);
        for (qsizetype i = 0; i < bindings.size(); ++i) {
            PanelBinding& binding = bindings[i];
            // A change is settled once the script side has handled that event or a later one. With
            // 12 pending, a state at 11 leaves the user's value alone; a state at 12 releases it,
            // and its own value is applied right below.
            if (full || (binding.pendingChange != 0 && panel.lastEventSequence >= binding.pendingChange))
                binding.pendingChange = 0;
            applyControl(binding, panel.controls.at(i), full, rebuilt);
        }
        if (full && closeWasPending && isHidden())
            show();
    }
    updating = wasUpdating;
}

// Only identity and nesting matter here; text, value and range can change in place. The comparison
// goes by position, so reordered controls cause a rebuild.
bool ScriptPanelManager::PanelWindow::keepsWidgets(const QList<ScriptPanelControl>& controls) const
{
    if (!scrollArea->widget() || controls.size() != bindings.size())
        return false;
    for (qsizetype i = 0; i < controls.size(); ++i) {
        const ScriptPanelControl& applied = bindings.at(i).applied;
        const ScriptPanelControl& control = controls.at(i);
        if (control.id != applied.id || control.parent != applied.parent || control.type != applied.type)
            return false;
    }
    return true;
}

void ScriptPanelManager::PanelWindow::rebuild(const QList<ScriptPanelControl>& controls)
{
    // The bindings point at widgets that setWidget deletes below, so they are dropped first.
    bindings.clear();
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setAlignment(Qt::AlignTop);
    scrollArea->setWidget(content);
    // addControl finds a parent only among the bindings already added, so a container has to come
    // before its children in the list.
    for (const ScriptPanelControl& control : controls)
        addControl(control, layout);
}

namespace {

// A value widget with its caption beside it (or above it, for a graph).
QWidget* captioned(QWidget* parent, QWidget* value, QLabel*& caption, QBoxLayout::Direction direction)
{
    auto* container = new QWidget(parent);
    auto* layout = new QBoxLayout(direction, container);
    layout->setContentsMargins(0, 0, 0, 0);
    caption = new QLabel(container);
    caption->setTextFormat(Qt::PlainText);
    caption->setWordWrap(true);
    caption->setBuddy(value);
    // The value widget is created without a parent; from here the container owns it.
    value->setParent(container);
    layout->addWidget(caption, 0);
    layout->addWidget(value, 1);
    return container;
}

} // namespace

// Creates the widgets of one control but leaves text and value unset; applyControl fills them in
// the same update because rebuilt is true.
void ScriptPanelManager::PanelWindow::addControl(const ScriptPanelControl& control, QBoxLayout* contentLayout)
{
    QBoxLayout* target = contentLayout;
    // parent is an index into the bindings. A negative or unknown index, or one that names a
    // control without a child layout, puts the control at the top level.
    if (control.parent >= 0 && control.parent < bindings.size() && bindings.at(control.parent).childLayout)
        target = bindings.at(control.parent).childLayout;
    QWidget* host = target->parentWidget();
    PanelBinding binding;
    switch (control.type) {
    case ScriptPanelControl::Row: {
        auto* row = new QWidget(host);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        binding.widget = row;
        binding.childLayout = layout;
        break;
    }
    case ScriptPanelControl::Group: {
        auto* group = new QGroupBox(host);
        binding.widget = group;
        binding.childLayout = new QVBoxLayout(group);
        break;
    }
    case ScriptPanelControl::Label: {
        auto* label = new QLabel(host);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        binding.widget = label;
        break;
    }
    case ScriptPanelControl::Button:
        binding.widget = new QPushButton(host);
        break;
    case ScriptPanelControl::Checkbox:
        binding.widget = new QCheckBox(host);
        break;
    case ScriptPanelControl::Text: {
        auto* edit = new QLineEdit;
        edit->setMaxLength(textLimitBytes);
        edit->setValidator(new TextLimit(edit));
        binding.valueWidget = edit;
        binding.widget = captioned(host, edit, binding.caption, QBoxLayout::LeftToRight);
        break;
    }
    case ScriptPanelControl::Number: {
        auto* number = new PanelNumber;
        // With tracking on, typing 125 would report 1, 12 and 125. Now the value is reported when
        // editing ends or a step is taken.
        number->setKeyboardTracking(false);
        binding.valueWidget = number;
        binding.widget = captioned(host, number, binding.caption, QBoxLayout::LeftToRight);
        break;
    }
    case ScriptPanelControl::Select: {
        auto* box = new QComboBox;
        binding.valueWidget = box;
        binding.widget = captioned(host, box, binding.caption, QBoxLayout::LeftToRight);
        break;
    }
    // Serves graphs and also types without a case above, which then show as an empty graph with a
    // caption.
    default: {
        auto* graph = new PanelGraph;
        graph->setMinimumSize(140, 72);
        graph->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        binding.valueWidget = graph;
        binding.widget = captioned(host, graph, binding.caption, QBoxLayout::TopToBottom);
        break;
    }
    }
    // Controls without a caption use one widget both as the layout item and as the source of
    // signals.
    if (!binding.valueWidget)
        binding.valueWidget = binding.widget;
    binding.valueWidget->setObjectName(control.id);
    target->addWidget(binding.widget);
    // Must come before the connect, which reads the binding back by its index.
    bindings.append(binding);
    connectUserSignal(bindings.size() - 1, control.type);
}

// Handlers hold the index and not a pointer to the binding, because appending can move the list's
// entries. Rows, groups, labels and graphs send nothing.
void ScriptPanelManager::PanelWindow::connectUserSignal(qsizetype index, qint32 type)
{
    QWidget* value = bindings.at(index).valueWidget;
    switch (type) {
    case ScriptPanelControl::Button:
        connect(static_cast<QPushButton*>(value), &QPushButton::clicked, this,
                [this, index] { userEvent(index, ScriptUiEvent::Click, QVariant()); });
        break;
    case ScriptPanelControl::Checkbox:
        connect(static_cast<QCheckBox*>(value), &QCheckBox::toggled, this,
                [this, index](bool on) { userEvent(index, ScriptUiEvent::Change, on); });
        break;
    case ScriptPanelControl::Text: {
        auto* edit = static_cast<QLineEdit*>(value);
        connect(edit, &QLineEdit::editingFinished, this, [this, index, edit] {
            // editingFinished also fires when the focus leaves an untouched field. Clearing the
            // flag keeps Enter followed by a focus change from sending the same text twice.
            if (!edit->isModified())
                return;
            edit->setModified(false);
            userEvent(index, ScriptUiEvent::Change, edit->text());
        });
        break;
    }
    case ScriptPanelControl::Number:
        connect(static_cast<PanelNumber*>(value), &QDoubleSpinBox::valueChanged, this,
                [this, index](double number) { userEvent(index, ScriptUiEvent::Change, number); });
        break;
    case ScriptPanelControl::Select:
        // activated fires for the user's choices only. The box counts from 0 and the script's
        // value from 1, so the first entry is sent as 1.
        connect(static_cast<QComboBox*>(value), &QComboBox::activated, this,
                [this, index](int chosen) { userEvent(index, ScriptUiEvent::Change, qint32(chosen + 1)); });
        break;
    default:
        break;
    }
}

void ScriptPanelManager::PanelWindow::userEvent(qsizetype index, qint32 kind, const QVariant& value)
{
    if (updating || closingByManager || pendingClose != 0 || index >= bindings.size())
        return;
    const qint64 sequence = manager.issueSequence();
    // Only a change is held; a click leaves no shown value to protect.
    if (kind == ScriptUiEvent::Change)
        bindings[index].pendingChange = sequence;
    // A copy, because a receiver may apply a new state during the emit, and a rebuild would
    // destroy the binding.
    const QString control = bindings.at(index).applied.id;
    manager.sendEvent(*this, sequence, control, kind, value);
}

// Writes what differs from binding.applied. After a rebuild that field is only a placeholder, so
// rebuilt forces enabled state and texts to be written.
void ScriptPanelManager::PanelWindow::applyControl(PanelBinding& binding, const ScriptPanelControl& control,
                                                   bool full, bool rebuilt)
{
    // Setting a value from code emits the same signals as the user's action, so they are blocked
    // until this method returns.
    const QSignalBlocker blocker(binding.valueWidget);
    if (rebuilt || control.enabled != binding.applied.enabled)
        binding.widget->setEnabled(control.enabled);
    const bool textChanged = rebuilt || control.text != binding.applied.text;
    if (binding.caption && textChanged) {
        binding.caption->setText(control.text);
        // An empty caption is hidden and takes no room; the control id then serves as accessible
        // name.
        binding.caption->setVisible(!control.text.isEmpty());
        binding.valueWidget->setAccessibleName(control.text.isEmpty() ? control.id : control.text);
    }
    // While a change waits for its answer the user's value stays, but caption and enabled state
    // still follow the script.
    const bool valueHeld = binding.pendingChange != 0;
    switch (control.type) {
    case ScriptPanelControl::Group:
        if (textChanged)
            static_cast<QGroupBox*>(binding.widget)->setTitle(withoutMnemonic(control.text));
        break;
    case ScriptPanelControl::Label:
        if (textChanged)
            static_cast<QLabel*>(binding.widget)->setText(control.text);
        break;
    case ScriptPanelControl::Button:
        if (textChanged)
            static_cast<QPushButton*>(binding.widget)->setText(withoutMnemonic(control.text));
        break;
    case ScriptPanelControl::Checkbox: {
        auto* box = static_cast<QCheckBox*>(binding.widget);
        if (textChanged)
            box->setText(withoutMnemonic(control.text));
        if (!valueHeld && box->isChecked() != control.value.toBool())
            box->setChecked(control.value.toBool());
        break;
    }
    case ScriptPanelControl::Text: {
        auto* edit = static_cast<QLineEdit*>(binding.valueWidget);
        if (valueHeld)
            break;
        // Text being typed survives ordinary states; a full update replaces it.
        const bool userTyping = !full && edit->hasFocus() && edit->isModified();
        const QString text = control.value.toString();
        if (!userTyping && edit->text() != text)
            edit->setText(text);
        // setText resets the flag but is skipped for equal text. A flag left set would send the
        // text as a change later.
        if (full)
            edit->setModified(false);
        break;
    }
    case ScriptPanelControl::Number:
        if (!valueHeld)
            applyNumber(binding, control, full, rebuilt);
        break;
    case ScriptPanelControl::Select:
        applySelection(binding, control, rebuilt);
        break;
    case ScriptPanelControl::Graph: {
        auto* graph = static_cast<PanelGraph*>(binding.valueWidget);
        if (graph->values != control.graph) {
            graph->values = control.graph;
            graph->update();
        }
        break;
    }
    default:
        break;
    }
    // Stored even when the value was held back, so that changeRejected can return to the script's
    // latest value.
    binding.applied = control;
}

// A number being typed is left alone unless the update is full. Otherwise decimals, range, step
// and value are set in that order, since each later one relies on the earlier.
void ScriptPanelManager::PanelWindow::applyNumber(PanelBinding& binding, const ScriptPanelControl& control,
                                                  bool full, bool rebuilt)
{
    auto* spin = static_cast<PanelNumber*>(binding.valueWidget);
    QLineEdit* editor = editorOf(spin);
    const bool edited = editor && editor->isModified();
    if (!full && spin->hasFocus() && edited)
        return;
    const double value = control.value.toDouble();
    const bool unchanged = !rebuilt && spin->minimum() == control.min && spin->maximum() == control.max
                           && spin->singleStep() == control.step && spin->value() == value;
    if (!unchanged) {
        const int decimals = decimalsFor(control);
        // Decimals must be set before the range, or a maximum of 0.5 would be rounded to a whole
        // number. They shrink only on a rebuild: going from 0.125 to 0.5 keeps three digits.
        if (rebuilt || spin->decimals() < decimals)
            spin->setDecimals(decimals);
        if (spin->minimum() != control.min || spin->maximum() != control.max)
            spin->setRange(control.min, control.max);
        if (spin->singleStep() != control.step)
            spin->setSingleStep(control.step);
    }
    // With tracking off, typed digits leave value() unchanged. A full update therefore sets even
    // an equal value, which rewrites the editor's text.
    if (spin->value() != value || (full && edited)) {
        spin->setValue(value);
        if (editor)
            editor->setModified(false);
    }
}

void ScriptPanelManager::PanelWindow::applySelection(PanelBinding& binding, const ScriptPanelControl& control,
                                                     bool rebuilt)
{
    auto* box = static_cast<QComboBox*>(binding.valueWidget);
    const bool held = binding.pendingChange != 0;
    if (rebuilt || control.items != binding.applied.items) {
        const int before = box->currentIndex();
        // Clearing loses the selection, and adding items to an empty box selects the first. A held
        // choice is put back by position; otherwise the script's value is applied below.
        box->clear();
        box->addItems(control.items);
        if (held)
            box->setCurrentIndex(before);
    }
    // Script value 3 selects index 2; 0 becomes -1, which selects nothing.
    const int index = control.value.toInt() - 1;
    if (!held && box->currentIndex() != index)
        box->setCurrentIndex(index);
}

// The screen limit is set first because the size is cut to it. A content width of 300 with a 16
// pixel scroll bar gives 316; small or missing content gets at least 240 by 80, unless the limit
// is lower.
void ScriptPanelManager::PanelWindow::fitToContent()
{
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : nullptr;
    if (screen)
        limitToScreen(screen);
    const QSize hint = scrollArea->widget() ? scrollArea->widget()->sizeHint() : QSize();
    const int barExtent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const QSize limit = maximumSize();
    resize(std::min(std::max(240, hint.width() + barExtent), limit.width()),
           std::min(std::max(80, hint.height()), limit.height()));
}

// The manager also calls this when the window moves to another screen. An available area of 1920
// by 1040 allows 1728 by 936, and a larger window shrinks to fit.
void ScriptPanelManager::PanelWindow::limitToScreen(const QScreen* screen)
{
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    setMaximumSize(ninetyPercent(available.width()), ninetyPercent(available.height()));
}

// The user's close is sent as an event and hides the window at once, before the script answers.
// The object stays until the manager removes it, so closeRejected can show it again. A second
// close while one waits sends nothing.
void ScriptPanelManager::PanelWindow::closeEvent(QCloseEvent* event)
{
    if (!closingByManager && pendingClose == 0) {
        const qint64 sequence = manager.issueSequence();
        pendingClose = sequence;
        manager.sendEvent(*this, sequence, QString(), ScriptUiEvent::Close, QVariant());
        // Refused from inside the emit: the window was never hidden, so it
        // stays open rather than disappearing with no answer to come.
        if (pendingClose != sequence) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

// Another sequence number belongs to an older close and is ignored. The window is still visible
// when the refusal arrives during the emit.
void ScriptPanelManager::PanelWindow::closeRejected(qint64 sequence)
{
    if (pendingClose == 0 || sequence != pendingClose)
        return;
    pendingClose = 0;
    if (isHidden())
        show();
}

// Only the latest change can be undone: if edit 8 was followed by 9, a refusal of 8 finds no match
// and the user's newer value stays.
void ScriptPanelManager::PanelWindow::changeRejected(const QString& control, qint64 sequence)
{
    for (PanelBinding& binding : bindings) {
        if (binding.applied.id != control || binding.pendingChange != sequence)
            continue;
        binding.pendingChange = 0;
        // The refused value is still in the number's editor; drop it so the
        // script's value comes back even while the field has focus.
        if (binding.applied.type == ScriptPanelControl::Number) {
            if (QLineEdit* editor = editorOf(static_cast<QDoubleSpinBox*>(binding.valueWidget)))
                editor->setModified(false);
        }
        const bool wasUpdating = updating;
        updating = true;
        // The stored state is applied to itself, so texts and enabled state compare equal and only
        // the released value is put back. A text field needs no step like the one above, as its
        // modified flag was cleared before sending.
        applyControl(binding, binding.applied, false, false);
        updating = wasUpdating;
        return;
    }
}
