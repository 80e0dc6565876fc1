// The Lua source editor as the X server shows it: keyword colours on a light
// and a dark base, and the line-number gutter, judged by root-window captures.
#include "tests/support/root_capture.h"
#include "tests/support/screen_ink.h"
#include "ui/lua_source_editor.h"

#include <QApplication>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace {

QString twelveLines()
{
    QStringList lines{QStringLiteral("while true do end")};
    for (int i = 1; i < 12; ++i)
        lines << QStringLiteral("x = %1").arg(i);
    return lines.join(u'\n');
}

// The editor's part of the screen, in the editor's own coordinates.
QImage editorOnScreen(const LuaSourceEditor& editor)
{
    QTest::qWait(200);
    const QImage root = captureRootWindow();
    return root.copy(QRect(editor.mapToGlobal(QPoint(0, 0)), editor.size()));
}

// The screen rectangle of one line of text, in editor coordinates.
QRect lineRect(const LuaSourceEditor& editor, int line)
{
    const QRect cursor = editor.cursorRect(QTextCursor(editor.document()->findBlockByNumber(line)));
    const QPoint origin = editor.viewport()->mapTo(&editor, QPoint(0, cursor.top()));
    return QRect(origin.x(), origin.y(), editor.viewport()->width(), cursor.height());
}

// The leftmost column in `rect` whose pixels differ from `fill`, or -1.
int firstInk(const QImage& image, const QRect& rect, QRgb fill)
{
    for (int x = rect.left(); x <= rect.right(); ++x)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            if (image.pixel(x, y) != fill)
                return x;
    return -1;
}

TEST(LuaEditorScreen, KeywordsShowInTheColourOfTheBase)
{
    constexpr int kNearKeyword = 24;
    const struct {
        QColor base;
        QRgb keyword;
    } cases[] = {{QColor(255, 255, 255), qRgb(0x72, 0x2d, 0x8c)}, {QColor(32, 32, 32), qRgb(0xc6, 0x9f, 0xf1)}};
    for (const auto& c : cases) {
        QWidget window;
        window.setWindowFlag(Qt::FramelessWindowHint);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Base, c.base);
        window.setPalette(palette);
        auto* editor = new LuaSourceEditor(&window);
        QFont font = editor->font();
        font.setPointSize(16);
        editor->setFont(font);
        editor->setPlainText(twelveLines());
        window.setGeometry(20, 20, 600, 400);
        editor->setGeometry(0, 0, 600, 400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QImage screen = editorOnScreen(*editor);
        ASSERT_FALSE(screen.isNull()) << "xwd captured the root window";
        // Near the keyword's colour, as any face's anti-aliasing leaves it.
        EXPECT_GT(pixelsNear(screen, lineRect(*editor, 0), c.keyword, kNearKeyword), 20) << c.base.name().toStdString();
        EXPECT_EQ(pixelsNear(screen, lineRect(*editor, 1), c.keyword, kNearKeyword), 0) << c.base.name().toStdString();
    }
}

TEST(LuaEditorScreen, GutterNumbersAreRightAlignedInItsStrip)
{
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    auto* editor = new LuaSourceEditor(&window);
    editor->setPlainText(twelveLines());
    window.setGeometry(20, 20, 500, 400);
    editor->setGeometry(0, 0, 500, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRgb fill = editor->palette().color(QPalette::AlternateBase).rgb();
    const QRgb base = editor->palette().color(QPalette::Base).rgb();
    ASSERT_NE(fill, base);
    const QImage screen = editorOnScreen(*editor);
    ASSERT_FALSE(screen.isNull()) << "xwd captured the root window";

    const int nine = editor->fontMetrics().horizontalAdvance(u'9');
    const int gutter = nine * 2 + 12;
    const QRect contents = editor->contentsRect();
    // Below the last line: the strip's fill up to its width, then the base.
    const int blankY = contents.bottom() - 20;
    EXPECT_EQ(screen.pixel(contents.left() + 1, blankY), fill);
    EXPECT_EQ(screen.pixel(contents.left() + gutter - 1, blankY), fill);
    EXPECT_EQ(screen.pixel(contents.left() + gutter + 2, blankY), base);

    // "9" and "10" end at the same column; "10" starts one digit further left.
    const QRect strip(contents.left(), 0, gutter, 0);
    const QRect nineRow = lineRect(*editor, 8);
    const QRect tenRow = lineRect(*editor, 9);
    const int nineStart = firstInk(screen, QRect(strip.left(), nineRow.top(), gutter, nineRow.height()), fill);
    const int tenStart = firstInk(screen, QRect(strip.left(), tenRow.top(), gutter, tenRow.height()), fill);
    ASSERT_GE(nineStart, 0);
    ASSERT_GE(tenStart, 0);
    EXPECT_NEAR(nineStart - tenStart, nine, 2);
    EXPECT_LT(nineStart, contents.left() + gutter - 6);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
