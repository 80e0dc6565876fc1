// The three Pico windows and the handlers of their controls.
#include "input/pico_keyboard.h"
#include "input/pico_surface.h"
#include "input/pico_windows_impl.h"

#include "app/text_lookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// With the customise flag Qt shows only the title bar parts named here, which leaves out the
// minimise and maximise buttons.
constexpr Qt::WindowFlags kWindowFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
    | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint;
// The console's page is polled ten times a second while the page timer runs.
constexpr int kPageTimerMs = 100;
// The key table places its keys on a grid of this many columns.
constexpr int kKeyboardColumns = 32;

// Not modal, so the main window stays usable while a Pico window is open. The parent owns the
// dialog.
QDialog* toolWindow(QWidget* parent, const QString& title, const char* name)
{
    auto* window = new QDialog(parent, kWindowFlags);
    window->setModal(false);
    window->setWindowTitle(translateText(title));
    window->setObjectName(QLatin1String(name));
    return window;
}

QPushButton* arrowButton(QWidget* parent, QStyle::StandardPixmap arrow, const QString& name)
{
    auto* button = new QPushButton(parent);
    button->setIcon(parent->style()->standardIcon(arrow));
    // The button has an icon and no text, so screen readers need the name.
    button->setAccessibleName(name);
    button->setToolTip(name);
    return button;
}

// The up arrow falls to the default case. The caller passes only the codes of keys that
// isPicoArrowKey() accepts, so other codes do not end up here.
QStyle::StandardPixmap arrowOfKey(int code)
{
    switch (code) {
    case 0x6B:
        return QStyle::SP_ArrowLeft;
    case 0x72:
        return QStyle::SP_ArrowDown;
    case 0x74:
        return QStyle::SP_ArrowRight;
    default:
        return QStyle::SP_ArrowUp;
    }
}

} // namespace

// Only the watchers and the timer are made here; the windows wait for create(), so a session
// without a Pico game builds no widgets.
PicoWindows::Impl::Impl(PicoWindows* owner, PicoSessionLink session, const QString& dataDirectory,
                        QWidget* dialogParent)
    : owner(owner)
    , session(std::move(session))
    , dataDirectory(dataDirectory)
    , dialogParent(dialogParent)
    , bookWatcher(new QFutureWatcher<PicoBook::Book>(owner))
    , imageWatcher(new QFutureWatcher<QImage>(owner))
    , pageTimer(new QTimer(owner))
{
    pageTimer->setObjectName(QStringLiteral("picoPageTimer"));
    pageTimer->setInterval(kPageTimerMs);
    // The owner is the context of these connections, so the handlers run in its thread although
    // the jobs run on pool threads, and the connections end with the owner.
    QObject::connect(bookWatcher, &QFutureWatcherBase::finished, owner, [this] { bookLoaded(); });
    QObject::connect(imageWatcher, &QFutureWatcherBase::finished, owner, [this] { pageImageLoaded(); });
    QObject::connect(pageTimer, &QTimer::timeout, owner, [this] { followCorePage(); });
}

// May be called before each use of a window: once the page window exists, all three do, and the
// call does nothing.
void PicoWindows::Impl::create()
{
    if (pageWindow)
        return;
    buildPageWindow();
    buildTabletWindow();
    buildDevicesWindow();
    for (QDialog* window : {pageWindow.data(), tabletWindow.data(), devicesWindow.data()}) {
        // Without focus, a click on a button leaves the keyboard focus where it was, and Space or
        // Enter cannot press a Pico button by accident. The loop reaches only the widgets that
        // exist now, so a button added later has to be set up the same way.
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
            button->setFocusPolicy(Qt::NoFocus);
        for (QComboBox* box : window->findChildren<QComboBox*>())
            box->setFocusPolicy(Qt::NoFocus);
    }
    // A first size with all panels counted; applyProfile() adjusts it again once the profile has
    // hidden some of them.
    devicesWindow->adjustSize();
}

void PicoWindows::Impl::buildPageWindow()
{
    pageWindow = toolWindow(dialogParent, QStringLiteral("Книга Pico"), "picoPageWindow");
    auto* layout = new QVBoxLayout(pageWindow);
    auto* row = new QHBoxLayout;
    previousPageButton = arrowButton(pageWindow, QStyle::SP_ArrowLeft, translateText(QStringLiteral("Предыдущая страница")));
    previousPageButton->setObjectName(QStringLiteral("picoPreviousPage"));
    previousPageButton->setFixedWidth(32);
    pageLabel = new QLabel(pageWindow);
    pageLabel->setObjectName(QStringLiteral("picoPageLabel"));
    pageLabel->setMinimumWidth(84);
    pageLabel->setAlignment(Qt::AlignCenter);
    nextPageButton = arrowButton(pageWindow, QStyle::SP_ArrowRight, translateText(QStringLiteral("Следующая страница")));
    nextPageButton->setObjectName(QStringLiteral("picoNextPage"));
    nextPageButton->setFixedWidth(32);
    auto* zonesCheck = new QCheckBox(translateText(QStringLiteral("Зоны нажатий")), pageWindow);
    zonesCheck->setObjectName(QStringLiteral("picoShowZones"));
    // Set before the signal is connected, so no handler runs; it matches the surface's own default
    // of showing zones.
    zonesCheck->setChecked(true);
    auto* tabletButton = new QPushButton(translateText(QStringLiteral("Планшет")), pageWindow);
    tabletButton->setObjectName(QStringLiteral("picoToggleTablet"));
    auto* devicesButton = new QPushButton(translateText(QStringLiteral("Устройства")), pageWindow);
    devicesButton->setObjectName(QStringLiteral("picoToggleDevices"));
    // The casts give the list one common element type, which the range loop cannot work out from
    // mixed widget pointers.
    for (QWidget* widget : {static_cast<QWidget*>(previousPageButton), static_cast<QWidget*>(pageLabel),
                            static_cast<QWidget*>(nextPageButton), static_cast<QWidget*>(zonesCheck),
                            static_cast<QWidget*>(tabletButton), static_cast<QWidget*>(devicesButton)})
        row->addWidget(widget);
    layout->addLayout(row);
    pageSurface = new Surface(pageWindow);
    pageSurface->setObjectName(QStringLiteral("picoPageSurface"));
    // The surface knows nothing of the input record; the first argument of penReport() marks this
    // pen as the storybook's, where the tablet's handler passes true.
    pageSurface->penHandler = [this](const QPointF& raw, bool inside, bool left, bool right) {
        penReport(false, raw, inside, left, right);
    };
    // The stretch gives the spare height to the page, and the button row and the status line keep
    // theirs.
    layout->addWidget(pageSurface, 1);
    statusLabel = new QLabel(pageWindow);
    statusLabel->setObjectName(QStringLiteral("picoStatusLabel"));
    // The title comes from the user's files: never markup.
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setWordWrap(true);
    layout->addWidget(statusLabel);
    pageWindow->resize(580, 450);

    QObject::connect(zonesCheck, &QCheckBox::toggled, pageWindow, [this](bool on) {
        pageSurface->showZones = on;
        pageSurface->update();
    });
    QObject::connect(previousPageButton, &QPushButton::clicked, pageWindow, [this] { turnPage(-1); });
    QObject::connect(nextPageButton, &QPushButton::clicked, pageWindow, [this] { turnPage(1); });
    // The pointer is read when the button is clicked, not now: the tablet and accessory windows
    // are built after this one and are still null here.
    QObject::connect(tabletButton, &QPushButton::clicked, pageWindow, [this] { toggleWindow(tabletWindow); });
    QObject::connect(devicesButton, &QPushButton::clicked, pageWindow, [this] { toggleWindow(devicesWindow); });
}

void PicoWindows::Impl::buildTabletWindow()
{
    tabletWindow = toolWindow(dialogParent, QStringLiteral("Планшет Pico"), "picoTabletWindow");
    auto* layout = new QVBoxLayout(tabletWindow);
    tabletSurface = new Surface(tabletWindow);
    tabletSurface->setObjectName(QStringLiteral("picoTabletSurface"));
    // Tablet mode makes the surface draw the tablet picture and take only its active area as the
    // target.
    tabletSurface->tabletMode = true;
    // The tablet has its own fixed raw rectangle, apart from the page's, so the two surfaces
    // report different coordinates.
    tabletSurface->rawRect = Surface::kTabletRawRect;
    tabletSurface->penHandler = [this](const QPointF& raw, bool inside, bool left, bool right) {
        penReport(true, raw, inside, left, right);
    };
    layout->addWidget(tabletSurface);
    tabletWindow->resize(500, 370);
}

// Builds the panels for all profiles at once; applyConfiguration() later shows those that the
// loaded game uses. It therefore relies on each panel and button member being set here.
void PicoWindows::Impl::buildDevicesWindow()
{
    devicesWindow = toolWindow(dialogParent, QStringLiteral("Устройства Pico"), "picoDevicesWindow");
    auto* layout = new QVBoxLayout(devicesWindow);
    layout->addWidget(buildDirectionRow());
    keyboardCaptureCheck
        = new QCheckBox(translateText(QStringLiteral("Ввод с клавиатуры ПК · Esc — освободить")), devicesWindow);
    keyboardCaptureCheck->setObjectName(QStringLiteral("picoKeyboardCapture"));
    // The check box is the switch for the capture: Escape, deactivation and closing uncheck it and
    // reach setCapture() through this signal.
    QObject::connect(keyboardCaptureCheck, &QCheckBox::toggled, devicesWindow, [this](bool on) { setCapture(on); });
    layout->addWidget(keyboardCaptureCheck);
    layout->addWidget(buildKeyboardPanel());
    layout->addWidget(buildAccessoryPanel());
    microphoneButton = new QPushButton(translateText(QStringLiteral("Активность микрофона")), devicesWindow);
    microphoneButton->setObjectName(QStringLiteral("picoMicrophone"));
    // Pressed and released are used instead of clicked, so the input stays on for as long as the
    // mouse button is held.
    QObject::connect(microphoneButton, &QPushButton::pressed, devicesWindow, [this] {
        input.setMicrophone(true);
        sendInput();
    });
    QObject::connect(microphoneButton, &QPushButton::released, devicesWindow, [this] {
        input.setMicrophone(false);
        sendInput();
    });
    layout->addWidget(microphoneButton);
    layout->addWidget(buildWordPanel());
    mouseHintLabel = new QLabel(translateText(QStringLiteral("Мышь Pico: нажмите на игровой экран для захвата. "
                                                             "Голосовые кнопки передают события, а не распознают речь.")),
                                devicesWindow);
    mouseHintLabel->setObjectName(QStringLiteral("picoMouseHint"));
    mouseHintLabel->setWordWrap(true);
    layout->addWidget(mouseHintLabel);
}

// The four direction buttons form a cross on a 3 x 3 grid, with the red button beside it. Unlike
// the other panels, this row is shown for every profile.
QWidget* PicoWindows::Impl::buildDirectionRow()
{
    auto* row = new QWidget(devicesWindow);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addStretch();
    auto* grid = new QGridLayout;
    grid->setSpacing(3);
    struct Direction {
        const char* name;
        QStyle::StandardPixmap arrow;
        int row;
        int column;
    };
    // The position in this table is the direction number given to the input record: 0 up, 1 down,
    // 2 left, 3 right. Reordering the rows would swap the directions.
    static constexpr Direction kDirections[] = {{"Вверх", QStyle::SP_ArrowUp, 0, 1},
                                                {"Вниз", QStyle::SP_ArrowDown, 2, 1},
                                                {"Влево", QStyle::SP_ArrowLeft, 1, 0},
                                                {"Вправо", QStyle::SP_ArrowRight, 1, 2}};
    for (int index = 0; index < 4; ++index) {
        const Direction& direction = kDirections[index];
        QPushButton* button = arrowButton(row, direction.arrow, translateText(QString::fromUtf8(direction.name)));
        button->setObjectName(QStringLiteral("picoDirection%1").arg(index));
        button->setFixedSize(34, 30);
        grid->addWidget(button, direction.row, direction.column);
        // The index is captured by value, because the loop variable is gone by the time the button
        // is pressed.
        QObject::connect(button, &QPushButton::pressed, row, [this, index] {
            input.setDirection(index, true);
            sendInput();
        });
        QObject::connect(button, &QPushButton::released, row, [this, index] {
            input.setDirection(index, false);
            sendInput();
        });
    }
    layout->addLayout(grid);
    auto* red = new QPushButton(translateText(QStringLiteral("Красная кнопка")), row);
    red->setObjectName(QStringLiteral("picoRedButton"));
    red->setFixedSize(114, 38);
    layout->addWidget(red, 0, Qt::AlignVCenter);
    layout->addStretch();
    QObject::connect(red, &QPushButton::pressed, row, [this] {
        input.setRedButton(true);
        sendInput();
    });
    QObject::connect(red, &QPushButton::released, row, [this] {
        input.setRedButton(false);
        sendInput();
    });
    return row;
}

// Makes one button per entry of the key table. Shift latches, while the other keys are held only
// as long as the mouse button is.
QWidget* PicoWindows::Impl::buildKeyboardPanel()
{
    keyboardPanel = new QWidget(devicesWindow);
    auto* layout = new QVBoxLayout(keyboardPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* legends = new QComboBox(keyboardPanel);
    legends->setObjectName(QStringLiteral("picoKeyboardLegends"));
    // The order of the entries is the legend set number that picoKeyCaption() expects.
    legends->addItems({QStringLiteral("ABC / かな"), QStringLiteral("ABC"), QStringLiteral("かな")});
    legends->setToolTip(
        translateText(QStringLiteral("Подписи клавиш. Режим ввода игры меняется клавишами самой клавиатуры.")));
    layout->addWidget(legends, 0, Qt::AlignRight);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(4);
    // Keys span several columns, so each column gets a width of its own; otherwise a column where
    // no key starts could shrink and the rows would no longer line up.
    for (int column = 0; column < kKeyboardColumns; ++column)
        grid->setColumnMinimumWidth(column, 16);
    for (const PicoKeyboardKey& key : picoKeyboardKeys()) {
        const QString latin = QString::fromUtf8(key.latin);
        const QString kana = QString::fromUtf8(key.kana);
        auto* button = new QPushButton(keyboardPanel);
        // The name holds the code as two lower-case hex digits, so 0x6B gives picoKey6b.
        button->setObjectName(QStringLiteral("picoKey%1").arg(key.code, 2, 16, QLatin1Char('0')));
        button->setMinimumHeight(40);
        // The ignored width keeps a long caption from widening its columns; the grid alone decides
        // how wide a key is.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        button->setToolTip(kana.isEmpty() ? latin : latin + QStringLiteral(" / ") + kana);
        if (isPicoArrowKey(key)) {
            button->setAccessibleName(latin);
            button->setIcon(button->style()->standardIcon(arrowOfKey(key.code)));
        } else {
            // Legend set 0 agrees with the first entry of the box above, which is the one selected
            // at the start.
            button->setText(picoKeyCaption(key, 0));
        }
        grid->addWidget(button, key.row, key.column, key.rows, key.columns);
        // Shift and arrow keys are appended too: relabelKeys() pairs this list with the key table
        // by index, so leaving one out would shift the captions after it.
        keyboardKeys.append(button);
        const int code = key.code;
        // A mouse cannot hold Shift and click another key at once, so this button stays down until
        // it is clicked again or releaseInput() lets it go.
        if (code == PicoInputRecord::kShiftCode) {
            shiftKey = button;
            button->setCheckable(true);
            QObject::connect(button, &QPushButton::toggled, keyboardPanel, [this](bool down) {
                input.setKeyboardActive(true);
                input.setShift(down);
                sendInput();
            });
            // Shift must not get the press and release handlers below, which would drop it as soon
            // as the mouse button goes up.
            continue;
        }
        // The keyboard is marked active before the key is sent, so the first record with the key
        // already carries the mark.
        QObject::connect(button, &QPushButton::pressed, keyboardPanel, [this, code] {
            input.setKeyboardActive(true);
            keyboardKey(code, true);
        });
        QObject::connect(button, &QPushButton::released, keyboardPanel, [this, code] { keyboardKey(code, false); });
    }
    layout->addLayout(grid);
    // Connected only after the entries were added, since adding the first one changes the current
    // index and would call relabelKeys() during the build.
    QObject::connect(legends, &QComboBox::currentIndexChanged, keyboardPanel, [this](int set) { relabelKeys(set); });
    return keyboardPanel;
}

void PicoWindows::Impl::relabelKeys(int legendSet)
{
    const std::span<const PicoKeyboardKey> keys = picoKeyboardKeys();
    for (qsizetype index = 0; index < keyboardKeys.size(); ++index) {
        // Arrow keys keep their icon; a caption would appear next to it.
        if (!isPicoArrowKey(keys[size_t(index)]))
            keyboardKeys[index]->setText(picoKeyCaption(keys[size_t(index)], legendSet));
    }
}

QWidget* PicoWindows::Impl::buildAccessoryPanel()
{
    accessoryPanel = new QWidget(devicesWindow);
    auto* grid = new QGridLayout(accessoryPanel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(3);
    // All the buttons a layout may need are made once, six to a row: index 13 goes to row 2,
    // column 1. The captions count from 1, the index sent to the input record from 0.
    for (int index = 0; index < kKeypadButtons; ++index) {
        auto* button = new QPushButton(translateText(QStringLiteral("Кнопка %1")).arg(index + 1), accessoryPanel);
        button->setObjectName(QStringLiteral("picoAccessory%1").arg(index));
        button->setFixedSize(82, 30);
        grid->addWidget(button, index / 6, index % 6);
        // Kept by index, so that applyConfiguration() can match each button to its bit in the
        // layout mask.
        accessoryButtons[size_t(index)] = button;
        QObject::connect(button, &QPushButton::pressed, accessoryPanel, [this, index] {
            input.setKeypadButton(index, true);
            sendInput();
        });
        QObject::connect(button, &QPushButton::released, accessoryPanel, [this, index] {
            input.setKeypadButton(index, false);
            sendInput();
        });
    }
    return accessoryPanel;
}

QWidget* PicoWindows::Impl::buildWordPanel()
{
    wordPanel = new QWidget(devicesWindow);
    auto* layout = new QHBoxLayout(wordPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    // Words are numbered from 1, and the same number goes into the caption and the input record.
    for (int word = 1; word <= kWordButtons; ++word) {
        auto* button = new QPushButton(translateText(QStringLiteral("Слово %1")).arg(word), wordPanel);
        button->setObjectName(QStringLiteral("picoWord%1").arg(word));
        layout->addWidget(button);
        // A word is a single event sent on the click, with no counterpart on release, unlike the
        // held buttons of the other panels.
        QObject::connect(button, &QPushButton::clicked, wordPanel, [this, word] {
            input.setWord(word);
            sendInput();
        });
    }
    return wordPanel;
}

void PicoWindows::Impl::toggleWindow(QDialog* window)
{
    if (window && window->isVisible()) {
        // Closed and not just hidden, so that the Close event passes the owner's eventFilter(),
        // which releases the input and, for the accessory window, ends the keyboard capture.
        window->close();
        return;
    }
    // Comes after the close branch, so an open window can be closed even without a game, but none
    // is opened.
    if (configuration == 0)
        return;
    create();
    window->show();
    window->raise();
}

// Both surfaces write into the same input record, so the last report replaces the pen state of the
// other; the flag says which of them it came from.
void PicoWindows::Impl::penReport(bool tablet, const QPointF& raw, bool inside, bool left, bool right)
{
    input.setPen(raw, inside, left, right, tablet);
    sendInput();
}

// Runs when the check box changes. The input is released in both directions, because a key held
// during the switch would have its press and its release go to different receivers. The signal
// comes last, so a listener that asks keyboardCaptured() gets the new state.
void PicoWindows::Impl::setCapture(bool on)
{
    keyboardCaptured = on;
    input.setKeyboardActive(on);
    releaseInput();
    emit owner->keyboardCaptureChanged();
}

void PicoWindows::Impl::uncheckCaptureQuietly()
{
    if (!keyboardCaptureCheck)
        return;
    // Blocked so that setCapture() does not run: no record is sent and no change is announced. The
    // caller has to have cleared the capture flag itself, as setGame() does.
    const QSignalBlocker blocker(keyboardCaptureCheck);
    keyboardCaptureCheck->setChecked(false);
}

// Goes through the toggled signal and so through setCapture(). With the box already unchecked the
// signal is not raised and nothing happens, so callers need not ask first.
void PicoWindows::Impl::uncheckCapture()
{
    if (keyboardCaptureCheck)
        keyboardCaptureCheck->setChecked(false);
}

void PicoWindows::Impl::sendInput()
{
    // Without a profile no record goes out, which is why a release for the old game has to come
    // before the profile is cleared. The second test is needed because calling an empty
    // std::function throws.
    if (configuration != 0 && session.setPicoInput)
        session.setPicoInput(input.takeForSending());
}

// Lets go of everything held and sends the result even if nothing was held, so the session does
// not keep an old state.
void PicoWindows::Impl::releaseInput()
{
    input.release();
    if (shiftKey) {
        // The latched Shift button has to come up with the record. Its signal is blocked, as the
        // handler would mark the keyboard active and send a record of its own.
        const QSignalBlocker blocker(shiftKey);
        shiftKey->setChecked(false);
    }
    sendInput();
}

void PicoWindows::Impl::keyboardKey(int code, bool pressed)
{
    input.setKeyboardKey(code, pressed);
    sendInput();
}

// Fits the accessory window to the profile word: the low byte picks the button layout, the bits
// above it pick the panels. Profile 0x40B has layout 11, so it shows the telephone buttons and the
// microphone, and its 0x400 bit adds the keyboard and the hint.
void PicoWindows::Impl::applyConfiguration()
{
    // Indexed by layout; bit n shows button n. Layout 2 has 0x1F, so buttons 0 to 4 are visible;
    // layout 6 has 0x0F0F, which shows 0 to 3 and 8 to 11 and hides those between.
    static constexpr quint32 kLayoutMasks[] = {0,      0xFF,   0x1F,  0xFF,   0xFF,   0xFFFF,  0x0F0F,
                                               0xFFFF, 0x1F,   0x1FF, 0x1FFF, 0x1FFF, 0x1FFFFF};
    constexpr int kTelephoneLayout = 11;
    const uint layout = configuration & 0xFF;
    // The layout comes from the profile word, so a number beyond the 13 entries must not read past
    // the table; it gets no buttons.
    const quint32 mask = layout < std::size(kLayoutMasks) ? kLayoutMasks[layout] : 0;
    accessoryPanel->setVisible(layout != 0);
    for (int index = 0; index < kKeypadButtons; ++index) {
        QPushButton* button = accessoryButtons[size_t(index)];
        button->setVisible((mask >> index) & 1);
        // The captions are written on every call, because the game before may have used the
        // telephone layout. There 0 to 9 show their own index, 10 and 11 the star and hash, and 12
        // the call button; the other layouts count from 1.
        if (layout != kTelephoneLayout)
            button->setText(translateText(QStringLiteral("Кнопка %1")).arg(index + 1));
        else if (index < 10)
            button->setText(QString::number(index));
        else if (index < 12)
            button->setText(index == 10 ? QStringLiteral("*") : QStringLiteral("#"));
        else
            button->setText(translateText(QStringLiteral("Звонить")));
    }
    // The two bits are compared as one value: 0x400 alone shows the keyboard, while 0x200 or 0x600
    // does not unless bit 0x100 is set as well.
    const uint mouse = configuration & 0x600;
    keyboardPanel->setVisible((configuration & 0x100) || mouse == 0x400);
    // The capture box follows the same condition as the panel, so the PC keyboard cannot be
    // captured from here for a game without a Pico keyboard.
    keyboardCaptureCheck->setVisible((configuration & 0x100) || mouse == 0x400);
    microphoneButton->setVisible((configuration & 0x1800) || layout == kTelephoneLayout);
    wordPanel->setVisible(configuration & 0x800);
    // The hint speaks of both the mouse and the voice buttons, so it appears for either mouse bit
    // (0x600) and for the word panel's bit (0x800).
    mouseHintLabel->setVisible(configuration & 0xE00);
}
