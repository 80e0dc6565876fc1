// The windows with the English interface: no widget of any window or dialog
// shows a Cyrillic letter in its text, tool tip, items or headers, or is cut
// on any tab or page at the window's first size on a 1280 × 720 screen (see
// window_fit; the states where users found cuts are in reported_cuts_test);
// the cheat search widths read as English units; the achievements headers,
// the controls table and the BIOS page are shown whole. Also the fit check's
// own rules, and that the test programs see only the pinned font files,
// drawn as a desktop draws them, and no desktop session.
#include "tests/ui/window_tour.h"

#include "achievements/achievements_dialog.h"
#include "achievements/achievements_types.h"
#include "app/text_lookup.h"
#include "debug/ui/debug_graphics_dialog.h"
#include "tests/support/window_fit.h"
#include "tests/ui/laid_out.h"
#include "ui/cheat_search_dialog.h"
#include "ui/menu_tool_button.h"
#include "ui/settings_dialog.h"
#include "ui/settings_page_frame.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

bool hasCyrillic(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x0400 && c.unicode() <= 0x04FF; });
}

// Collects the Russian texts of widgets and actions, each with where it
// was seen.
class RussianTexts {
public:
    explicit RussianTexts(QString where)
        : m_where(std::move(where))
    {
    }

    const QStringList& found() const { return m_found; }

    void scan(const QWidget& root)
    {
        scanWidget(root);
        for (const QWidget* child : root.findChildren<QWidget*>())
            scanWidget(*child);
        for (const QAction* action : root.findChildren<QAction*>())
            scanAction(*action);
    }

private:
    void note(const QObject& owner, const QString& kind, const QString& text)
    {
        if (hasCyrillic(text)) {
            const QString name = owner.objectName().isEmpty() ? QLatin1String(owner.metaObject()->className())
                                                              : owner.objectName();
            m_found.append(QStringLiteral("%1: %2 %3: %4").arg(m_where, name, kind, text));
        }
    }

    void scanAction(const QAction& action)
    {
        note(action, QStringLiteral("text"), action.text());
        note(action, QStringLiteral("tool tip"), action.toolTip());
        note(action, QStringLiteral("status tip"), action.statusTip());
    }

    void scanModel(const QObject& owner, const QAbstractItemModel& model, const QModelIndex& parent = {})
    {
        for (int row = 0; row < model.rowCount(parent); ++row) {
            for (int column = 0; column < model.columnCount(parent); ++column) {
                const QModelIndex index = model.index(row, column, parent);
                note(owner, QStringLiteral("item"), model.data(index, Qt::DisplayRole).toString());
                note(owner, QStringLiteral("item tool tip"), model.data(index, Qt::ToolTipRole).toString());
                if (model.hasChildren(index))
                    scanModel(owner, model, index);
            }
        }
        if (parent.isValid())
            return;
        for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
            const int sections = orientation == Qt::Horizontal ? model.columnCount() : model.rowCount();
            for (int section = 0; section < sections; ++section) {
                note(owner, QStringLiteral("header"), model.headerData(section, orientation).toString());
                note(owner, QStringLiteral("header tool tip"),
                     model.headerData(section, orientation, Qt::ToolTipRole).toString());
            }
        }
    }

    void scanWidget(const QWidget& widget)
    {
        note(widget, QStringLiteral("title"), widget.windowTitle());
        note(widget, QStringLiteral("tool tip"), widget.toolTip());
        note(widget, QStringLiteral("status tip"), widget.statusTip());
        note(widget, QStringLiteral("what's this"), widget.whatsThis());
        if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
            note(widget, QStringLiteral("text"), button->text());
        if (const auto* label = qobject_cast<const QLabel*>(&widget))
            note(widget, QStringLiteral("text"), label->text());
        if (const auto* group = qobject_cast<const QGroupBox*>(&widget))
            note(widget, QStringLiteral("title"), group->title());
        if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) {
            note(widget, QStringLiteral("text"), edit->text());
            note(widget, QStringLiteral("placeholder"), edit->placeholderText());
        }
        if (const auto* edit = qobject_cast<const QTextEdit*>(&widget)) {
            note(widget, QStringLiteral("text"), edit->toPlainText());
            note(widget, QStringLiteral("placeholder"), edit->placeholderText());
        }
        if (const auto* edit = qobject_cast<const QPlainTextEdit*>(&widget)) {
            note(widget, QStringLiteral("text"), edit->toPlainText());
            note(widget, QStringLiteral("placeholder"), edit->placeholderText());
        }
        if (const auto* spin = qobject_cast<const QSpinBox*>(&widget)) {
            note(widget, QStringLiteral("prefix"), spin->prefix());
            note(widget, QStringLiteral("suffix"), spin->suffix());
        }
        if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(&widget))
            note(widget, QStringLiteral("special value"), spin->specialValueText());
        if (const auto* combo = qobject_cast<const QComboBox*>(&widget)) {
            for (int i = 0; i < combo->count(); ++i) {
                note(widget, QStringLiteral("item"), combo->itemText(i));
                note(widget, QStringLiteral("item tool tip"), combo->itemData(i, Qt::ToolTipRole).toString());
            }
        }
        if (const auto* tabs = qobject_cast<const QTabBar*>(&widget)) {
            for (int i = 0; i < tabs->count(); ++i) {
                note(widget, QStringLiteral("tab"), tabs->tabText(i));
                note(widget, QStringLiteral("tab tool tip"), tabs->tabToolTip(i));
            }
        }
        if (const auto* menu = qobject_cast<const QMenu*>(&widget))
            note(widget, QStringLiteral("title"), menu->title());
        if (const auto* view = qobject_cast<const QAbstractItemView*>(&widget); view && view->model())
            scanModel(widget, *view->model());
    }

    QString m_where;
    QStringList m_found;
};

class EnglishWindowsTest : public WindowFixture {
protected:
    void SetUp() override
    {
        ASSERT_EQ(currentLanguageCode(), QStringLiteral("en"));
        createWindow();
        window->show();
    }
};

// The tour in English: no window shows a Russian text either.
class EnglishWindowTour : public WindowTour {
protected:
    void SetUp() override { ASSERT_EQ(currentLanguageCode(), QStringLiteral("en")); }
};

// Every window and dialog at its first size: no Russian text and nothing cut
// (see window_fit), under the pinned fonts and, as ui_english_tests.noto,
// under the wider Noto Sans.
TEST_F(EnglishWindowTour, EveryWindowIsEnglishAndWhole)
{
    QStringList russian;
    tourEveryWindow([&](const QString& where, const QWidget& root) {
        RussianTexts texts(where);
        texts.scan(root);
        russian += texts.found();
    });
    russian.removeDuplicates();
    EXPECT_TRUE(russian.isEmpty()) << russian.join(u'\n').toStdString();
    std::cout << "first sizes under " << QFontInfo(QApplication::font()).family().toStdString() << ": "
              << sizes.join(QStringLiteral(", ")).toStdString() << std::endl;
    EXPECT_TRUE(cuts.isEmpty()) << "under " << QFontInfo(QApplication::font()).family().toStdString() << ":\n"
                                << cuts.join(u'\n').toStdString();
}

TEST_F(EnglishWindowsTest, TheCheatSearchWidthsReadAsEnglishUnits)
{
    CheatSearchDialog dialog;
    auto* widths = dialog.findChild<QComboBox*>(QStringLiteral("cheatSearchWidth"));
    ASSERT_NE(widths, nullptr);
    QStringList items;
    for (int i = 0; i < widths->count(); ++i)
        items.append(widths->itemText(i));
    EXPECT_EQ(items, (QStringList {QStringLiteral("1 byte"), QStringLiteral("2 bytes"), QStringLiteral("4 bytes")}));
}

// The sprite table's entry column is a table entry, not a movie recording.
TEST_F(EnglishWindowsTest, TheSpriteTableNamesItsEntryColumn)
{
    DebugGraphicsDialog dialog;
    const auto* sprites = dialog.findChild<QTableWidget*>(QStringLiteral("debugVideoSpriteList"));
    ASSERT_NE(sprites, nullptr);
    EXPECT_EQ(sprites->horizontalHeaderItem(0)->text(), QStringLiteral("Entry"));
}

TEST_F(EnglishWindowsTest, EveryAchievementsColumnIsNamedAndItsHeaderWhole)
{
    AchievementsDialog dialog;
    dialog.setState(twoAchievements());
    dialog.show();
    QApplication::processEvents();
    const QHeaderView* header = dialog.table()->horizontalHeader();
    const QAbstractItemModel* model = dialog.table()->model();
    for (int column = 0; column < model->columnCount(); ++column) {
        const QString label = model->headerData(column, Qt::Horizontal).toString();
        EXPECT_FALSE(label.isEmpty()) << column;
        EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << label.toStdString() << " is cut";
    }
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Badge"));
    EXPECT_EQ(model->headerData(5, Qt::Horizontal).toString(), QStringLiteral("Unlocked by %"));
}

// Even at the dialog's smallest size the table of a Mega Drive pad shows all
// its rows, down to "Mode", also while that key is being assigned and the
// status line is shown below: the page scrolls instead.
TEST_F(EnglishWindowsTest, TheControlsTableKeepsEveryRowWhileAKeyIsAssigned)
{
    loadGame(writeFile(QStringLiteral("toy.md")), QStringLiteral("toy.md"));
    // Every row at once, so none is scrolled away either.
    const auto everyRowShown = [](const QTableWidget& table) {
        const QRect first = table.visualRect(table.model()->index(0, 0));
        const QRect last = table.visualRect(table.model()->index(table.rowCount() - 1, 0));
        return first.top() >= 0 && !last.isEmpty() && last.bottom() < table.viewport()->height();
    };
    bool checked = false;
    prompts.dialogHandler = [&](QDialog& shown) {
        auto& dialog = static_cast<SettingsDialog&>(shown);
        dialog.show();
        dialog.resize(dialog.minimumSize());
        QTest::qWait(50);
        auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("gameMappingTable"));
        EXPECT_NE(table, nullptr);
        if (!table)
            return int(QDialog::Rejected);
        EXPECT_EQ(table->item(table->rowCount() - 1, 0)->text(), QStringLiteral("Mode"));
        EXPECT_TRUE(everyRowShown(*table)) << "before the assignment";
        table->setCurrentCell(table->rowCount() - 1, 1);
        dialog.findChild<QPushButton*>(QStringLiteral("assignBinding"))->click();
        QTest::qWait(50);
        EXPECT_TRUE(dialog.validationLabel()->isVisible());
        EXPECT_TRUE(everyRowShown(*table)) << "while the key is assigned";
        checked = true;
        dialog.reject();
        return dialog.result();
    };
    window->showSettingsDialog(SettingsDialog::controlsPage);
    EXPECT_TRUE(checked);
}

// A page built on the common frame is headed by the name it has in the
// navigation list.
TEST_F(EnglishWindowsTest, SettingsPagesAreHeadedByTheirNavigationNames)
{
    int headed = 0;
    prompts.dialogHandler = [&](QDialog& shown) {
        auto& dialog = static_cast<SettingsDialog&>(shown);
        for (int index = 0; index < dialog.pages()->count(); ++index) {
            auto* page = qobject_cast<QScrollArea*>(dialog.pages()->widget(index));
            QLabel* heading = page && page->widget() ? page->widget()->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly)
                                                     : nullptr;
            if (!heading || !heading->font().bold())
                continue;
            ++headed;
            EXPECT_EQ(heading->text(), dialog.navigationList()->item(index)->text()) << "page " << index;
        }
        dialog.reject();
        return dialog.result();
    };
    window->showSettingsDialog(0);
    EXPECT_GE(headed, 4);
}

// At the size the dialog opens with on a 1280 × 720 screen the BIOS page
// shows everything down to its closing paragraph without scrolling.
TEST_F(EnglishWindowsTest, TheBiosPageFitsTheDefaultDialog)
{
    bool checked = false;
    prompts.dialogHandler = [&](QDialog& shown) {
        auto& dialog = static_cast<SettingsDialog&>(shown);
        dialog.show();
        dialog.resize(settingsDialogSize(QSize(1280, 720)).initial);
        QTest::qWait(50);
        auto* page = qobject_cast<QScrollArea*>(dialog.pages()->currentWidget());
        EXPECT_NE(page, nullptr);
        if (!page)
            return int(QDialog::Rejected);
        QLabel* closing = nullptr;
        for (QLabel* label : page->widget()->findChildren<QLabel*>()) {
            if (label->text().startsWith(QLatin1String("The import starts")))
                closing = label;
        }
        EXPECT_NE(closing, nullptr);
        EXPECT_EQ(page->verticalScrollBar()->maximum(), 0) << "the page scrolls";
        if (closing) {
            const int bottom = closing->mapTo(page->viewport(), QPoint(0, closing->height())).y();
            EXPECT_LE(bottom, page->viewport()->height()) << "the closing paragraph is cut off";
        }
        checked = true;
        dialog.reject();
        return dialog.result();
    };
    window->showSettingsDialog(SettingsDialog::biosPage);
    EXPECT_TRUE(checked);
}

// The fit check's own rules on small windows: a cut on a tab not shown is
// found and the shown tab kept; an allowed scroll area may scroll down but
// not across; an elided cell is whole only in a column meant to elide whose
// tool tip holds the full text.
TEST(WindowFit, FindsACutOnATabNotShownAndKeepsTheShownTab)
{
    QTabWidget tabs;
    tabs.addTab(new QWidget, QStringLiteral("Shown"));
    auto* page = new QWidget;
    auto* field = new QLineEdit(page);
    field->setPlaceholderText(QStringLiteral("A placeholder far wider than its field"));
    field->setGeometry(0, 0, 40, 24);
    tabs.addTab(page, QStringLiteral("Other"));
    tabs.resize(300, 200);
    tabs.show();
    QTest::qWait(20);
    const QStringList cuts = window_fit::cutsIn(tabs);
    ASSERT_EQ(cuts.size(), 1) << cuts.join(u'\n').toStdString();
    EXPECT_TRUE(cuts.first().contains(QStringLiteral("placeholder"))) << cuts.first().toStdString();
    EXPECT_EQ(tabs.currentIndex(), 0);
}

TEST(WindowFit, AnAllowedScrollAreaScrollsDownButNotAcross)
{
    QScrollArea area;
    auto* page = new QWidget;
    page->setMinimumSize(600, 600);
    area.setWidget(page);
    area.resize(200, 200);
    area.show();
    QTest::qWait(20);
    window_fit::Allowances allowances;
    allowances.scrollingDown.append(&area);
    const QStringList cuts = window_fit::cutsIn(area, allowances);
    ASSERT_EQ(cuts.size(), 1) << cuts.join(u'\n').toStdString();
    EXPECT_TRUE(cuts.first().endsWith(QStringLiteral("across"))) << cuts.first().toStdString();
}

TEST(WindowFit, AnElidedCellIsWholeOnlyWhereItsColumnMayElideAndItsToolTipHoldsIt)
{
    QTableWidget table(2, 1);
    table.setObjectName(QStringLiteral("paths"));
    table.setWordWrap(false);
    table.horizontalHeader()->setStretchLastSection(false);
    table.setColumnWidth(0, 60);
    const QString path = QStringLiteral("/a/rather/long/path/to/a/file.bin");
    for (int row = 0; row < 2; ++row)
        table.setItem(row, 0, new QTableWidgetItem(path));
    table.item(0, 0)->setToolTip(path);
    table.resize(300, 200);
    table.show();
    QTest::qWait(20);
    EXPECT_EQ(window_fit::cutsIn(table).size(), 2);
    window_fit::Allowances allowances;
    allowances.elidingColumns.append({QStringLiteral("paths"), 0});
    const QStringList cuts = window_fit::cutsIn(table, allowances);
    ASSERT_EQ(cuts.size(), 1) << cuts.join(u'\n').toStdString();
    EXPECT_TRUE(cuts.first().contains(QStringLiteral("cell 1, 0"))) << cuts.first().toStdString();
}

// A placeholder is judged by its exact width and by the style's elision at
// its room: in a room of its exact width rounded down it is elided, though
// its whole-pixel advance fits.
TEST(WindowFit, APlaceholderAFractionOfAPixelWiderThanItsRoomIsCut)
{
    QLineEdit edit;
    QString text;
    qreal exact = 0;
    for (const QString& candidate : {QStringLiteral("Paste the invitation from the host"), QStringLiteral("Paste it here"),
                                     QStringLiteral("Type a name"), QStringLiteral("Search")}) {
        exact = QFontMetricsF(edit.font(), &edit).horizontalAdvance(candidate);
        const qreal fraction = exact - std::floor(exact);
        if (fraction > 0.05 && fraction < 0.5) {
            text = candidate;
            break;
        }
    }
    ASSERT_FALSE(text.isEmpty()) << "no text with a fractional advance under slight hinting";
    ASSERT_EQ(edit.fontMetrics().horizontalAdvance(text), int(std::floor(exact)));
    edit.setPlaceholderText(text);
    edit.show();
    const int chrome = edit.width() - laid_out::lineEditTextRoom(edit);
    const struct {
        int room;
        bool cut;
    } cases[] = {{int(std::floor(exact)), true}, {int(std::ceil(exact)), false}};
    for (const auto& c : cases) {
        edit.setFixedWidth(c.room + chrome);
        QTest::qWait(10);
        ASSERT_EQ(laid_out::lineEditTextRoom(edit), c.room);
        EXPECT_EQ(laid_out::placeholderWhole(edit), !c.cut) << "the style's elision at " << c.room;
        EXPECT_EQ(window_fit::cutsIn(edit).size(), c.cut ? 1 : 0) << exact << " px in " << c.room;
    }
}

// A tool button whose menu opens from anywhere on it has its indicator in
// its corner: at the plain size hint the text runs into it; a MenuToolButton
// keeps the indicator's room.
TEST(WindowFit, AMenuButtonsTextKeepsClearOfItsIndicator)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* plain = new QToolButton;
    plain->setPopupMode(QToolButton::InstantPopup);
    auto* roomy = new MenuToolButton;
    for (QToolButton* button : std::initializer_list<QToolButton*> {plain, roomy}) {
        button->setText(QStringLiteral("Project"));
        button->setMenu(new QMenu(button));
        button->menu()->addAction(QStringLiteral("New"));
        layout->addWidget(button);
    }
    layout->addStretch();
    window.show();
    QTest::qWait(20);
    const QStringList cuts = window_fit::cutsIn(window);
    ASSERT_EQ(cuts.size(), 1) << cuts.join(u'\n').toStdString();
    EXPECT_EQ(plain->width(), plain->sizeHint().width());
    EXPECT_TRUE(cuts.first().contains(QStringLiteral("QToolButton \"Project\""))) << cuts.first().toStdString();
}

// Paints its cells bold while its size hint measures the view's font, as
// the binding cell waiting for a key does.
class BoldPaintingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QFont bold = option.font;
        bold.setWeight(QFont::Bold);
        painter->setFont(bold);
        const QRect room = option.rect.adjusted(4, 0, -4, 0);
        painter->drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(bold).elidedText(index.data().toString(), Qt::ElideRight, room.width()));
    }
};

// A cell is judged by what its delegate paints, in the font it paints with.
TEST(WindowFit, ACellIsJudgedInTheFontItsDelegatePaints)
{
    QTableWidget table(1, 1);
    table.horizontalHeader()->hide();
    table.horizontalHeader()->setStretchLastSection(false);
    table.setItem(0, 0, new QTableWidgetItem(QStringLiteral("Press a key or a button…")));
    table.resize(400, 200);
    table.show();
    table.resizeColumnToContents(0);
    QTest::qWait(20);
    EXPECT_TRUE(window_fit::cutsIn(table).isEmpty()) << window_fit::cutsIn(table).join(u'\n').toStdString();
    table.setItemDelegate(new BoldPaintingDelegate(&table));
    QTest::qWait(20);
    const QStringList cuts = window_fit::cutsIn(table);
    ASSERT_EQ(cuts.size(), 1) << cuts.join(u'\n').toStdString();
    EXPECT_TRUE(cuts.first().contains(QStringLiteral("cell 0, 0"))) << cuts.first().toStdString();
}

// The pages a tab bar of its own switches are each checked, and its
// current tab is kept.
TEST(WindowFit, FindsACutOnATabOfAStandaloneTabBar)
{
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* bar = new QTabBar;
    bar->addTab(QStringLiteral("Ports"));
    bar->addTab(QStringLiteral("Commands"));
    auto* field = new QLineEdit;
    field->setFixedWidth(60);
    layout->addWidget(bar);
    layout->addWidget(field);
    QObject::connect(bar, &QTabBar::currentChanged, field, [field](int tab) {
        field->setPlaceholderText(tab == 0 ? QStringLiteral("Key") : QStringLiteral("A command far wider than its field"));
    });
    field->setPlaceholderText(QStringLiteral("Key"));
    page.show();
    QTest::qWait(20);
    const QStringList cuts = window_fit::cutsIn(page);
    ASSERT_EQ(cuts.size(), 1) << cuts.join(u'\n').toStdString();
    EXPECT_TRUE(cuts.first().contains(QStringLiteral("A command"))) << cuts.first().toStdString();
    EXPECT_EQ(bar->currentIndex(), 0);
}

// A text area shows its placeholder whole, and scrolls like a scroll area:
// down only where allowed, never across.
TEST(WindowFit, ATextAreaShowsItsPlaceholderWholeAndScrollsOnlyWhereAllowed)
{
    const QString longLine = QStringLiteral("a line far wider than the text area it is shown in, ").repeated(4);
    const struct {
        const char* name;
        QString placeholder;
        QString text;
        bool wraps;
        bool mayScrollDown;
        const char* cut; // empty for none
    } cases[] = {
        {"a placeholder in its room", QStringLiteral("Output"), {}, true, false, ""},
        {"a placeholder too tall for its room", longLine.repeated(3), {}, true, false, "placeholder"},
        {"a text that scrolls down", {}, QStringLiteral("line\n").repeated(40), true, false, "down"},
        {"a text that may scroll down", {}, QStringLiteral("line\n").repeated(40), true, true, ""},
        {"a line that scrolls across", {}, longLine, false, true, "across"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QPlainTextEdit area;
        area.setPlaceholderText(c.placeholder);
        area.setPlainText(c.text);
        area.setLineWrapMode(c.wraps ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        area.resize(200, 80);
        area.show();
        QTest::qWait(20);
        window_fit::Allowances allowances;
        if (c.mayScrollDown)
            allowances.scrollingDown.append(&area);
        const QStringList cuts = window_fit::cutsIn(area, allowances);
        if (QLatin1String(c.cut).isEmpty()) {
            EXPECT_TRUE(cuts.isEmpty()) << cuts.join(u'\n').toStdString();
        } else {
            ASSERT_EQ(cuts.size(), 1) << cuts.join(u'\n').toStdString();
            EXPECT_TRUE(cuts.first().contains(QLatin1String(c.cut))) << cuts.first().toStdString();
        }
    }
}

// The test programs see the font files tests/fonts names and no others,
// whatever else the machine holds in the same folders.
TEST(TestFonts, OnlyTheNamedFilesAreSeen)
{
    QProcess list;
    list.start(QStringLiteral("fc-list"), {QStringLiteral("--format=%{file}\n")});
    ASSERT_TRUE(list.waitForFinished(30000));
    QStringList files = QString::fromLocal8Bit(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    files.sort();
    QStringList expected;
    const bool noto = qEnvironmentVariable("VC_TEST_FONTS") == QLatin1String("noto");
    if (noto) {
        for (const char* face : {"Bold", "BoldItalic", "Italic", "Regular"})
            expected.append(QStringLiteral("/usr/share/fonts/truetype/noto/NotoSans-%1.ttf").arg(QLatin1String(face)));
    }
    for (const char* face : {"Sans-Bold", "Sans", "SansMono-Bold", "SansMono", "Serif-Bold", "Serif"})
        expected.append(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVu%1.ttf").arg(QLatin1String(face)));
    expected.sort();
    EXPECT_EQ(files, expected);
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), noto ? QStringLiteral("Noto Sans") : QStringLiteral("DejaVu Sans"));
}

// The test fonts are drawn as Debian's fontconfig draws them by default:
// slight hinting, which leaves advances fractional, antialiased, with the
// default LCD filter.
TEST(TestFonts, AreRenderedAsADesktopRendersThem)
{
    QProcess match;
    match.start(QStringLiteral("fc-match"), {QStringLiteral("--format=%{hintstyle} %{antialias} %{lcdfilter}"),
                                             QStringLiteral("sans-serif")});
    ASSERT_TRUE(match.waitForFinished(30000));
    EXPECT_EQ(QString::fromLatin1(match.readAllStandardOutput()), QStringLiteral("1 True 1"));
    const qreal advance = QFontMetricsF(QApplication::font()).horizontalAdvance(QStringLiteral("Paste the invitation"));
    EXPECT_NE(advance, std::round(advance)) << "whole-pixel advances: the glyphs are fully hinted";
}

const char* const kDesktopSession[] = {"XDG_CURRENT_DESKTOP", "KDE_SESSION_VERSION", "KDE_FULL_SESSION", "DESKTOP_SESSION",
                                       "GNOME_DESKTOP_SESSION_ID", "QT_QPA_PLATFORMTHEME"};

// Neither the test program nor a program it starts sees a desktop session.
TEST(TestDesktop, NoDesktopSessionReachesTheTestOrItsPrograms)
{
    QProcess child;
    child.start(QStringLiteral("env"), {});
    ASSERT_TRUE(child.waitForFinished(10000));
    const QString childEnvironment = QString::fromLocal8Bit(child.readAllStandardOutput());
    for (const char* name : kDesktopSession) {
        EXPECT_FALSE(qEnvironmentVariableIsSet(name)) << name;
        EXPECT_FALSE(childEnvironment.contains(QLatin1String(name) + u'=')) << name << " reaches a started program";
    }
}

// Started from a KDE session, the test program clears it before it starts.
TEST(TestDesktop, AProgramStartedInAKdeSessionClearsIt)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : kDesktopSession)
        environment.insert(QLatin1String(name), QStringLiteral("KDE"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=TestDesktop.NoDesktopSessionReachesTheTestOrItsPrograms")});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
}

} // namespace
