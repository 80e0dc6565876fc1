// The Lua source editor as the scripts window uses it: line numbers, colours,
// the length limit on every input path, plain-text pasting and the API hints.
#include "ui/lua_api_hints.h"
#include "ui/lua_source_editor.h"

#include <QInputMethodEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives real editor widgets and compares their document text, layout geometry and highlight
// colours with fixed expectations. Typical tests walk a table of cases through one editor, so a
// case also checks that nothing lingers from the one before it. Colours are read back through
// formatAt and colourAt from the formats the highlighter leaves in each block's layout, while
// lengths come from documentLength. The limit tests first fill the document to the editor's own
// maximum or one short of it, then push input through key, input-method and paste paths. The last
// test covers the hints button and the label it fills.
constexpr int limit = LuaSourceEditor::maximumLength;

// Joins without a trailing newline, so the document gets exactly count blocks: lines(3) is "x =
// 0", "x = 1" and "x = 2" with two newlines between them.
QString lines(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("x = %1").arg(i);
    return list.join(u'\n');
}

int documentLength(const LuaSourceEditor& editor)
{
    // Qt counts the final paragraph separator as a character even in an empty document, so one is
    // taken off. Line breaks between blocks still count as one each.
    return editor.document()->characterCount() - 1;
}

// The gutter is recognised by being a direct child that lets mouse events through, so a second
// such child in the editor could be returned instead. Callers must check for null.
QWidget* gutterOf(LuaSourceEditor& editor)
{
    for (QWidget* child : editor.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->testAttribute(Qt::WA_TransparentForMouseEvents))
            return child;
    return nullptr;
}

// The format the highlighter gave to one character, or an empty one.
QTextCharFormat formatAt(const LuaSourceEditor& editor, int line, int column)
{
    // The line is zero-based and must exist, because an invalid block has no layout to read.
    // Highlighter formats live in the layout and not in the document's character formats, which is
    // why a cursor's charFormat would not show them.
    const QTextBlock block = editor.document()->findBlockByNumber(line);
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
        if (column >= range.start && column < range.start + range.length)
            return range.format;
    return {};
}

// Gives the "#rrggbb" name in lower case, or an empty string when no foreground was set, so
// uncoloured text compares equal to none.
QString colourAt(const LuaSourceEditor& editor, int line, int column)
{
    const QTextCharFormat format = formatAt(editor, line, column);
    return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color().name() : QString();
}

// Leaves the anchor at the end of the document and the cursor count characters before it. A count
// of 0 selects nothing and just puts the cursor at the end.
void selectLast(LuaSourceEditor& editor, int count)
{
    QTextCursor cursor = editor.textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, count);
    editor.setTextCursor(cursor);
}

// Makes protected members callable from the tests. The using declarations change access only, so
// the editor's own behaviour is what runs.
class EditorProbe : public LuaSourceEditor {
public:
    using LuaSourceEditor::insertFromMimeData;
    using LuaSourceEditor::viewportMargins;
};

// These are the colours for a light Base. Tests that create an editor without a parent therefore
// rely on the application's default palette having a light Base.
const QString keyword = QStringLiteral("#722d8c");
const QString comment = QStringLiteral("#536e53");
const QString string = QStringLiteral("#277145");
const QString number = QStringLiteral("#954c0e");
const QString api = QStringLiteral("#14609d");
const QString none;

TEST(LuaSourceEditor, GutterHoldsTheWidestLineNumber)
{
    EditorProbe editor;
    editor.resize(400, 300);
    editor.show();
    const int nine = editor.fontMetrics().horizontalAdvance(u'9');
    // The order matters: going from 10 lines back to 9 checks that the gutter also shrinks, and 99
    // to 100 that it grows by a digit again.
    const struct {
        int lineCount;
        int digits;
    } cases[] = {{1, 1}, {9, 1}, {10, 2}, {9, 1}, {99, 2}, {100, 3}};
    for (const auto& c : cases) {
        // An empty document still has one block, so it stands for the one-line case and must get a
        // gutter one digit wide.
        editor.setPlainText(c.lineCount == 1 ? QString() : lines(c.lineCount));
        ASSERT_EQ(editor.blockCount(), c.lineCount);
        // The left margin and the gutter width must agree, or the text would slide under the
        // numbers or leave a gap. For 100 lines both are three widths of '9' plus 12.
        EXPECT_EQ(editor.viewportMargins().left(), nine * c.digits + 12) << c.lineCount << " lines";
        QWidget* gutter = gutterOf(editor);
        ASSERT_NE(gutter, nullptr);
        EXPECT_EQ(gutter->width(), nine * c.digits + 12) << c.lineCount << " lines";
        // The gutter has to sit inside the frame, so it is compared with contentsRect and not with
        // the widget's outer rectangle.
        EXPECT_EQ(gutter->geometry().topLeft(), editor.contentsRect().topLeft());
        EXPECT_EQ(gutter->height(), editor.contentsRect().height());
    }
}

TEST(LuaSourceEditor, ColoursLuaTokens)
{
    LuaSourceEditor editor;
    const struct {
        const char16_t* source;
        int line;
        // Zero-based, like the line. In "a1 .5 0x1.8p3 1e10 3." column 3 is the leading dot, which
        // stays plain, column 4 is the 5, a number, and column 20 is the trailing dot, which does
        // belong to its number.
        int column;
        const QString& colour;
    } cases[] = {
        // A long string with two equals signs; "]=]" does not close it.
        {u"x = [==[a\nb ]=] c\nd]==] y", 0, 3, none},
        {u"x = [==[a\nb ]=] c\nd]==] y", 0, 4, string},
        {u"x = [==[a\nb ]=] c\nd]==] y", 1, 0, string},
        {u"x = [==[a\nb ]=] c\nd]==] y", 1, 6, string},
        {u"x = [==[a\nb ]=] c\nd]==] y", 2, 4, string},
        {u"x = [==[a\nb ]=] c\nd]==] y", 2, 6, none},
        // An unclosed long comment runs to the end of the document.
        {u"--[[ open\nlocal x\nend", 1, 0, comment},
        {u"--[[ open\nlocal x\nend", 2, 2, comment},
        // Hyphens, '[' and '=' without a second '[' are a line comment.
        {u"--[== x\nlocal", 0, 6, comment},
        {u"--[== x\nlocal", 1, 0, keyword},
        {u"a - b --[ c", 0, 2, none},
        {u"a - b --[ c", 0, 10, comment},
        // A shebang on the first line only, also after a byte-order mark.
        {u"#!/usr/bin/lua\n#x", 0, 5, comment},
        {u"#!/usr/bin/lua\n#x", 1, 0, none},
        {u"\uFEFF#!lua", 0, 3, comment},
        {u"x\n#!lua", 1, 0, none},
        // API names and keywords are whole words.
        {u"savestate savestates", 0, 0, api},
        {u"savestate savestates", 0, 10, none},
        {u"emu.pause movie timeline", 0, 0, api},
        {u"emu.pause movie timeline", 0, 4, none},
        {u"emu.pause movie timeline", 0, 10, none},
        {u"emu.pause movie timeline", 0, 16, none},
        {u"local locals functions", 0, 0, keyword},
        {u"local locals functions", 0, 6, none},
        {u"local locals functions", 0, 13, none},
        {u"\u00e9end end", 0, 1, none},
        // Numbers.
        {u"a1 .5 0x1.8p3 1e10 3.", 0, 1, none},
        {u"a1 .5 0x1.8p3 1e10 3.", 0, 3, none},
        {u"a1 .5 0x1.8p3 1e10 3.", 0, 4, number},
        {u"a1 .5 0x1.8p3 1e10 3.", 0, 6, number},
        {u"a1 .5 0x1.8p3 1e10 3.", 0, 12, number},
        {u"a1 .5 0x1.8p3 1e10 3.", 0, 17, number},
        {u"a1 .5 0x1.8p3 1e10 3.", 0, 20, number},
        // Short strings: escapes, and an unclosed one ends with its line.
        {u"'it\\'s' x", 0, 5, string},
        {u"'it\\'s' x", 0, 6, string},
        {u"'it\\'s' x", 0, 8, none},
        {u"s = \"open\nlocal", 0, 8, string},
        {u"s = \"open\nlocal", 1, 0, keyword},
        {u"x = \"--[[\" end", 0, 11, keyword},
    };
    for (const auto& c : cases) {
        const QString source = QString::fromUtf16(c.source);
        // The colour is read straight after this call with no event processing between, so
        // highlighting must be complete when setPlainText returns. Replacing the text must also
        // drop any open string or comment state left by the previous case.
        editor.setPlainText(source);
        EXPECT_EQ(colourAt(editor, c.line, c.column), c.colour)
            << source.toStdString() << " at " << c.line << ":" << c.column;
    }
}

TEST(LuaSourceEditor, ClosingALongCommentRecoloursTheFollowingLines)
{
    LuaSourceEditor editor;
    editor.setPlainText(QStringLiteral("--[[ note\nlocal x = 1\nreturn x"));
    ASSERT_EQ(colourAt(editor, 2, 0), comment);
    QTextCursor cursor(editor.document()->findBlockByNumber(0));
    cursor.movePosition(QTextCursor::EndOfBlock);
    // Only the first block is edited. The later blocks change colour because the state carried
    // over from the first one changes, so this fails if highlighting stops at the edited block.
    cursor.insertText(QStringLiteral(" ]]"));
    EXPECT_EQ(colourAt(editor, 0, 2), comment);
    EXPECT_EQ(colourAt(editor, 1, 0), keyword);
    EXPECT_EQ(colourAt(editor, 1, 10), number);
    EXPECT_EQ(colourAt(editor, 2, 0), keyword);
    cursor.insertText(QStringLiteral("x"));
    // Four characters are the inserted " ]]" and "x". Removing them restores "--[[ note", which
    // reopens the comment over the lines below.
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 4);
    cursor.removeSelectedText();
    EXPECT_EQ(colourAt(editor, 2, 0), comment);
}

TEST(LuaSourceEditor, ColourSetFollowsTheBaseAtConstruction)
{
    // Both palettes start from the default and differ only in Base, so Base alone must decide
    // which colour set the editor takes.
    QWidget darkParent;
    QPalette dark = darkParent.palette();
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    darkParent.setPalette(dark);
    QWidget lightParent;
    QPalette light = lightParent.palette();
    light.setColor(QPalette::Base, QColor(250, 250, 250));
    lightParent.setPalette(light);
    const struct {
        QWidget* parent;
        const char* keyword;
        const char* api;
    } cases[] = {{&lightParent, "#722d8c", "#14609d"}, {&darkParent, "#c69ff1", "#7cbfef"}};
    for (const auto& c : cases) {
        // The parent owns the editor and deletes it when it goes out of scope. The editor also
        // inherits the parent's palette, which must be set before this point.
        auto* editor = new LuaSourceEditor(c.parent);
        editor->setPlainText(QStringLiteral("while emu do end"));
        EXPECT_EQ(colourAt(*editor, 0, 0), QLatin1String(c.keyword));
        // 700 is the bold weight: keywords are bold as well as coloured, API names are coloured
        // only.
        EXPECT_EQ(formatAt(*editor, 0, 0).fontWeight(), 700);
        EXPECT_EQ(colourAt(*editor, 0, 6), QLatin1String(c.api));
        EXPECT_NE(formatAt(*editor, 0, 6).fontWeight(), 700);
    }
    // A later palette change keeps the colours chosen at construction.
    auto* editor = new LuaSourceEditor(&lightParent);
    // The change reaches the existing child editor through palette inheritance, and the text is
    // set afterwards, so even newly highlighted text must use the earlier colours.
    lightParent.setPalette(dark);
    editor->setPlainText(QStringLiteral("while"));
    EXPECT_EQ(colourAt(*editor, 0, 0), keyword);
}

TEST(LuaSourceEditor, TypingStopsAtTheLimit)
{
    LuaSourceEditor editor;
    editor.setPlainText(QString(limit - 1, u'a'));
    editor.moveCursor(QTextCursor::End);
    QTest::keyClick(&editor, Qt::Key_B);
    EXPECT_EQ(documentLength(editor), limit);
    // The document is now full, so each of these three keys would add one character and must be
    // refused.
    QTest::keyClick(&editor, Qt::Key_B);
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClick(&editor, Qt::Key_Tab);
    EXPECT_EQ(documentLength(editor), limit);
    // Checks content as well as length: an accepted Return would leave an empty last block, and a
    // key that overwrote text would change the "ab" ending.
    EXPECT_EQ(editor.document()->lastBlock().text().right(2), QStringLiteral("ab"));
    // A key that replaces the selection fits; commands still work.
    selectLast(editor, 1);
    QTest::keyClick(&editor, Qt::Key_C);
    EXPECT_TRUE(editor.toPlainText().endsWith(u'c'));
    // Keys that only delete stay usable at the limit.
    QTest::keyClick(&editor, Qt::Key_Backspace);
    EXPECT_EQ(documentLength(editor), limit - 1);
    // Fills the document up again, so that Delete is also tried from exactly the limit.
    QTest::keyClick(&editor, Qt::Key_D);
    editor.moveCursor(QTextCursor::Start);
    QTest::keyClick(&editor, Qt::Key_Delete);
    EXPECT_EQ(documentLength(editor), limit - 1);
}

// A commit that does not fit is refused whole, not cut short. From limit - 1, two letters would
// give limit + 1 and nothing changes; replacing one character with two gives limit - 1 - 1 + 2 =
// limit and is accepted; one more letter is then refused.
TEST(LuaSourceEditor, InputMethodCommitsStopAtTheLimit)
{
    LuaSourceEditor editor;
    editor.setPlainText(QString(limit - 1, u'a'));
    editor.moveCursor(QTextCursor::End);
    const struct {
        QString commit;
        // Counted from the cursor, so -1 with a length of 1 replaces the character just before it.
        int replaceFrom;
        int replaceLength;
        int lengthAfter;
    } cases[] = {
        {QStringLiteral("яя"), 0, 0, limit - 1},
        {QStringLiteral("яя"), -1, 1, limit},
        {QStringLiteral("ю"), 0, 0, limit},
    };
    for (const auto& c : cases) {
        QInputMethodEvent event;
        event.setCommitString(c.commit, c.replaceFrom, c.replaceLength);
        QCoreApplication::sendEvent(&editor, &event);
        EXPECT_EQ(documentLength(editor), c.lengthAfter) << c.commit.toStdString();
    }
    EXPECT_TRUE(editor.toPlainText().endsWith(QStringLiteral("aяя")));
}

// A paste is accepted when the length minus the selection plus the pasted text stays within the
// limit. With 3 characters selected in a full document, "bcd" fits and "bcde" is one too many.
TEST(LuaSourceEditor, PasteAtTheLimitFitsTheSelection)
{
    EditorProbe editor;
    editor.setPlainText(QString(limit, u'a'));
    const struct {
        int selected;
        QString pasted;
        bool inserted;
    } cases[] = {
        {0, QStringLiteral("b"), false},
        {3, QStringLiteral("bcd"), true},
        {3, QStringLiteral("bcde"), false},
        {3, QStringLiteral("xy"), true},
    };
    for (const auto& c : cases) {
        selectLast(editor, c.selected);
        const QString before = editor.toPlainText();
        QMimeData data;
        data.setText(c.pasted);
        // Hands the data straight to the editor, so the test neither reads nor changes the system
        // clipboard.
        editor.insertFromMimeData(&data);
        if (c.inserted) {
            EXPECT_TRUE(editor.toPlainText().endsWith(c.pasted)) << c.pasted.toStdString();
            EXPECT_EQ(documentLength(editor), before.size() - c.selected + c.pasted.size());
        } else {
            // A refused paste must also keep the selected text: removing the selection before
            // checking the length would lose it.
            EXPECT_EQ(editor.toPlainText(), before) << c.pasted.toStdString();
        }
    }
}

TEST(LuaSourceEditor, PastesPlainTextOnly)
{
    const auto html = [](QMimeData& data) {
        data.setHtml(QStringLiteral("<b>print</b>(<i>1</i>)"));
        data.setText(QStringLiteral("print(1)"));
    };
    const auto image = [](QMimeData& data) {
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        data.setImageData(picture);
    };
    // Has no plain-text form, so nothing is inserted, not even the text inside the markup.
    const auto htmlOnly = [](QMimeData& data) { data.setHtml(QStringLiteral("<p>x</p>")); };
    const struct {
        // A plain function pointer is enough because the lambdas capture nothing; the unary plus
        // in the table forces that conversion.
        void (*fill)(QMimeData&);
        QString result;
    } cases[] = {{+html, QStringLiteral("-- print(1)")}, {+image, QStringLiteral("-- ")}, {+htmlOnly, QStringLiteral("-- ")}};
    for (const auto& c : cases) {
        EditorProbe editor;
        editor.setPlainText(QStringLiteral("-- "));
        editor.moveCursor(QTextCursor::End);
        QMimeData data;
        c.fill(data);
        editor.insertFromMimeData(&data);
        EXPECT_EQ(editor.toPlainText(), c.result);
        // Looks for bold carried over from the pasted markup. Fragments expose the document's own
        // character formats, so the highlighter's bold keywords cannot cause a false failure here.
        for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next())
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
                EXPECT_NE(fragment.fragment().charFormat().fontWeight(), 700);
    }
}

TEST(LuaSourceEditor, GoToLineTintsOneExistingLine)
{
    QWidget window;
    // Holds the focus at first, so that the editor gaining it, or not, can be observed.
    auto* other = new QLabel(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    auto* editor = new LuaSourceEditor(&window);
    editor->move(0, 30);
    editor->setPlainText(QStringLiteral("a = 1\nb = 2\nc = 3"));
    window.show();
    window.activateWindow();
    // hasFocus is true only in the active window, so the focus checks below mean nothing before
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();

    // Two placeholder selections let the test tell apart a refused jump, which leaves both, and a
    // valid one, which replaces them with a single tint.
    QTextEdit::ExtraSelection kept;
    kept.cursor = QTextCursor(editor->document());
    editor->setExtraSelections({kept, kept});
    editor->moveCursor(QTextCursor::End);
    // Lines are counted from 1 and the text has three, so all four values are out of range. The
    // cursor must stay at 17, the end of the text, and the focus must not move.
    for (const int line : {0, -1, 4, 100}) {
        editor->goToLine(line);
        EXPECT_EQ(editor->textCursor().position(), 17) << line;
        EXPECT_EQ(editor->extraSelections().size(), 2) << line;
        EXPECT_FALSE(editor->hasFocus()) << line;
    }

    editor->goToLine(2);
    EXPECT_EQ(editor->textCursor().position(), 6);
    EXPECT_FALSE(editor->textCursor().hasSelection());
    EXPECT_TRUE(editor->hasFocus());
    const QList<QTextEdit::ExtraSelection> tints = editor->extraSelections();
    ASSERT_EQ(tints.size(), 1);
    EXPECT_EQ(tints[0].cursor.position(), 6);
    EXPECT_TRUE(tints[0].format.property(QTextFormat::FullWidthSelection).toBool());
    QColor expected = editor->palette().color(QPalette::Current, QPalette::Highlight);
    expected.setAlpha(64);
    EXPECT_EQ(tints[0].format.background().color(), expected);

    // A second jump moves the tint instead of adding another.
    editor->goToLine(3);
    ASSERT_EQ(editor->extraSelections().size(), 1);
    EXPECT_EQ(editor->extraSelections()[0].cursor.position(), 12);
}

TEST(LuaApiHints, MenuNamesEachHintAndTheLabelShowsItWhole)
{
    QWidget panel;
    auto* label = new QLabel(&panel);
    QToolButton* button = createLuaApiHintsButton(label, &panel);
    panel.show();
    EXPECT_EQ(button->objectName(), QLatin1String("luaApiHints"));
    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);
    // The panel is already shown, so a label that had not been hidden explicitly would be visible
    // here. It appears only once a hint is chosen.
    EXPECT_FALSE(label->isVisible());

    const QStringList& hints = luaApiHints();
    const QList<QAction*> actions = button->menu()->actions();
    // Action i belongs to hint i, and the room test relies on the same pairing. A separator in the
    // menu would count as an action and shift it.
    ASSERT_EQ(actions.size(), hints.size());
    const struct {
        int index;
        const char16_t* name;
        const char16_t* hint;
    } cases[] = {
        {0, u"emu.apiVersion", u"emu.apiVersion"},
        {2, u"emu.screen", u"emu.screen() → {width, height}"},
        {4, u"emu.on",
         u"emu.on('beforeframe' | 'frame' | 'reset' | 'loadstate' | 'rewind' | 'draw', function(event) … end)"},
        {23, u"memory.read", u"memory.read(domain, offset[, width[, endian[, signed[, instance]]]])"},
        {30, u"memory.on", u"memory.on(cpu, 'exec' | 'read' | 'write', first, last_or_nil, callback[, instance])"},
        {62, u"print", u"print(…)"},
        {64, u"Texts and flags",
         u"Texts and flags (name, text, title, data, id, control: strings; endian 'native' | 'be' | 'le'; "
         u"space 'game' | 'hud'; signed, paused, hard, enabled: booleans)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(actions[c.index]->text(), QString::fromUtf16(c.name));
        actions[c.index]->trigger();
        EXPECT_EQ(label->text(), QString::fromUtf16(c.hint));
        EXPECT_TRUE(label->isVisible());
    }
    for (qsizetype i = 0; i < hints.size(); ++i) {
        const qsizetype bracket = hints[i].indexOf(u'(');
        // The menu name is the text before the first bracket, or the whole hint if it has none.
        // Trimming matters for "Texts and flags (name, …", where the cut leaves a trailing space.
        EXPECT_EQ(actions[i]->text(), bracket < 0 ? hints[i] : hints[i].left(bracket).trimmed());
    }
    // Keeps the label from ever interpreting a hint as rich text.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->wordWrap());
    EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
}

} // namespace
