/*
 * Lets the user edit Lua source as plain text with coloured tokens, a line-number strip and a
 * ceiling on length. The highlighter colours one block at a time and carries an open long bracket
 * into the next block through the block state, so editing one line can recolour the lines below
 * it. The strip is a child widget placed in the viewport's left margin; it hands its painting back
 * to the editor, which knows where the blocks lie. Typing, input methods and pasting each ask
 * lengthAfter before they change the document, and refuse the whole input when the result would be
 * too long.
 */
#include "ui/lua_source_editor.h"

#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextBlock>

#include <algorithm>
#include <functional>
#include <unordered_set>
#include <utility>

namespace {

// Paints through a function of its owner; the editor draws its line numbers.
class LineNumbers : public QWidget {
public:
    using Painter = std::function<void(QPainter&, const QRect&)>;

    LineNumbers(QWidget* parent, Painter painter)
        : QWidget(parent)
        , paint(std::move(painter))
    {
        // paintEvent calls the painter without testing it, and an empty std::function would throw
        // there.
        Q_ASSERT(paint);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        paint(painter, event->rect());
    }

private:
    Painter paint;
};

// Hashing the view itself lets the highlighter look up a slice of the line without building a
// QString for each identifier.
struct ViewHash {
    size_t operator()(QStringView text) const noexcept { return qHash(text); }
};
using WordSet = std::unordered_set<QStringView, ViewHash>;

// Longer identifiers than any listed word skip both lookups.
constexpr qsizetype longestWord = 9;

const WordSet& keywords()
{
    // The views point into string literals, which live as long as the program, so the set never
    // holds a dangling view. A word longer than longestWord would never be found, so raise that
    // constant when adding one.
    static const WordSet words{u"and", u"break", u"do", u"else", u"elseif", u"end", u"false", u"for",
                               u"function", u"goto", u"if", u"in", u"local", u"nil", u"not", u"or",
                               u"repeat", u"return", u"then", u"true", u"until", u"while"};
    return words;
}

const WordSet& apiNames()
{
    static const WordSet words{u"emu", u"memory", u"draw", u"input", u"savestate", u"print"};
    return words;
}

// The hexadecimal branch must stand first: with the decimal one ahead, "0x1F" would match only its
// "0" and leave "x1F" to be read as an identifier.
const QRegularExpression& numberPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"((?:0[xX][0-9a-fA-F]+(?:\.[0-9a-fA-F]*)?(?:[pP][+-]?\d+)?|\d+(?:\.\d*)?(?:[eE][+-]?\d+)?))"));
    return pattern;
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Letters beyond ASCII count as part of a word, so "endé" is read as one identifier and not as the
// keyword "end" with a letter behind it.
bool startsIdentifier(QChar c)
{
    return isAsciiLetter(c) || c == u'_' || (c.unicode() >= 0x80 && c.isLetter());
}

bool continuesIdentifier(QChar c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == u'_'
        || (c.unicode() >= 0x80 && (c.isLetter() || c.isDigit()));
}

bool startsNumber(QChar c)
{
    return isAsciiDigit(c) || (c.unicode() >= 0x80 && c.category() == QChar::Number_DecimalDigit);
}

QTextCharFormat colourFormat(const char* light, const char* dark, bool lightBase)
{
    QTextCharFormat format;
    format.setForeground(QColor(QLatin1String(lightBase ? light : dark)));
    return format;
}

// Block state: 0 outside long brackets; 2 × (n + 1) inside a long string with
// n equals signs, one more for a long comment.
class LuaHighlighter : public QSyntaxHighlighter {
public:
    LuaHighlighter(QTextDocument* document, const QPalette& palette)
        : QSyntaxHighlighter(document)
    {
        // Lightness runs from 0 to 255, so a base colour in the upper half selects the first
        // colour of each pair, meant for light backgrounds. The palette is read only here, when
        // the highlighter is built.
        const bool lightBase = palette.color(QPalette::Current, QPalette::Base).lightness() > 127;
        keywordFormat = colourFormat("#722d8c", "#c69ff1", lightBase);
        keywordFormat.setFontWeight(700);
        commentFormat = colourFormat("#536e53", "#9da99e", lightBase);
        stringFormat = colourFormat("#277145", "#a1d496", lightBase);
        numberFormat = colourFormat("#954c0e", "#f5bf80", lightBase);
        apiFormat = colourFormat("#14609d", "#7cbfef", lightBase);
    }

protected:
    void highlightBlock(const QString& text) override
    {
        // Starts from "nothing open"; continueLongBracket overwrites this when the line ends
        // inside a bracket. Qt goes on to the next block when the state differs from the one
        // stored before.
        setCurrentBlockState(0);
        const int previous = previousBlockState();
        qsizetype pos = 0;
        if (previous >= 1)
            pos = continueLongBracket(text, 0, 0, previous);
        // After a continued bracket, pos is 0 only for an empty line. The open state has then been
        // passed on already and the loop below has nothing to read.
        if (previous < 1 || pos == 0) {
            // Only the document's first line can be a shebang; a '#' further down is Lua's length
            // operator.
            if (currentBlock().blockNumber() == 0 && isShebang(text)) {
                setFormat(0, int(text.size()), commentFormat);
                return;
            }
            pos = 0;
        }
        while (pos < text.size())
            pos = highlightToken(text, pos);
    }

private:
    static bool isShebang(const QString& text)
    {
        return text.startsWith(u'#') || text.startsWith(QStringView(u"\uFEFF#"));
    }

    // The number of equals signs of a long bracket opening at `open`, or -1;
    // `contentStart` receives the index after its second '['.
    static int longBracketLevel(const QString& text, qsizetype open, qsizetype& contentStart)
    {
        qsizetype at = open + 1;
        while (at < text.size() && text[at] == u'=')
            ++at;
        if (at >= text.size() || text[at] != u'[')
            return -1;
        contentStart = at + 1;
        // For "[==[" at index 0 the loop stops at 3, so contentStart becomes 4 and the level is 2.
        // "[=x" has no second bracket and gives -1.
        return int(at - open - 1);
    }

    // Formats the token at `pos` and returns where to go on; text.size() ends the line.
    qsizetype highlightToken(const QString& text, qsizetype pos)
    {
        const QChar c = text[pos];
        if (c == u'"' || c == u'\'')
            return shortString(text, pos);
        if (c == u'-')
            return commentOrMinus(text, pos);
        if (c == u'[') {
            qsizetype contentStart = 0;
            const int level = longBracketLevel(text, pos, contentStart);
            // A level of 2 gives state 6. A bracket that opens no long string, as in "t[1]", is
            // stepped over alone so that its content is still coloured.
            return level < 0 ? pos + 1 : continueLongBracket(text, pos, contentStart, 2 * (level + 1));
        }
        if (startsIdentifier(c))
            return identifier(text, pos);
        if (startsNumber(c))
            return number(text, pos);
        return pos + 1;
    }

    // A string left open ends with its line and leaves the block state at 0, so a missing quote
    // does not colour the lines below.
    qsizetype shortString(const QString& text, qsizetype pos)
    {
        const QChar quote = text[pos];
        qsizetype at = pos + 1;
        while (at < text.size()) {
            // Skips the escaped character too, so the middle quote in "a\"b" does not close the
            // string. A backslash at the very end of the line has nothing to skip and is taken as
            // an ordinary character.
            if (text[at] == u'\\' && at + 1 < text.size()) {
                at += 2;
                continue;
            }
            if (text[at++] == quote)
                break;
        }
        setFormat(int(pos), int(at - pos), stringFormat);
        return at;
    }

    qsizetype commentOrMinus(const QString& text, qsizetype pos)
    {
        const qsizetype len = text.size();
        if (pos + 1 >= len)
            return len;
        if (text[pos + 1] != u'-')
            return pos + 1;
        qsizetype contentStart = 0;
        if (pos + 2 < len && text[pos + 2] == u'[') {
            const int level = longBracketLevel(text, pos + 2, contentStart);
            // The colour starts at the dashes while the search for the end starts behind the
            // bracket. "--[==[" gives state 7: 2 * (2 + 1) for the level, plus 1 for a comment.
            if (level >= 0)
                return continueLongBracket(text, pos, contentStart, 2 * (level + 1) + 1);
        }
        setFormat(int(pos), int(len - pos), commentFormat);
        return len;
    }

    qsizetype identifier(const QString& text, qsizetype pos)
    {
        // Takes the whole word before any lookup, so "ending" is not coloured for the "end" inside
        // it.
        qsizetype end = pos + 1;
        while (end < text.size() && continuesIdentifier(text[end]))
            ++end;
        const qsizetype length = end - pos;
        if (length <= longestWord) {
            const QStringView word = QStringView(text).mid(pos, length);
            if (keywords().count(word) != 0)
                setFormat(int(pos), int(length), keywordFormat);
            else if (apiNames().count(word) != 0)
                setFormat(int(pos), int(length), apiFormat);
        }
        return end;
    }

    qsizetype number(const QString& text, qsizetype pos)
    {
        // Anchoring makes the match begin at pos; otherwise the search could run on and colour
        // everything up to a later number.
        const QRegularExpressionMatch match
            = numberPattern().match(text, pos, QRegularExpression::NormalMatch,
                                    QRegularExpression::AnchorAtOffsetMatchOption
                                        | QRegularExpression::DontCheckSubjectStringMatchOption);
        // startsNumber also accepts decimal digits beyond ASCII, which \d does not match without
        // the Unicode option. Moving on by one keeps the loop in highlightBlock advancing.
        if (!match.hasMatch() || match.capturedEnd() <= pos)
            return pos + 1;
        setFormat(int(pos), int(match.capturedEnd() - pos), numberFormat);
        return match.capturedEnd();
    }

    qsizetype continueLongBracket(const QString& text, qsizetype start, qsizetype from, int state)
    {
        // Undoes the state encoding: 6 and 7 both give 6 / 2 - 1 = 2 equals signs, hence "]==]",
        // and the odd one is the comment. Searching begins at `from`, behind the opening bracket,
        // while the colour begins at `start`.
        const QString closing = u']' + QString(state / 2 - 1, u'=') + u']';
        const qsizetype found = text.indexOf(closing, from, Qt::CaseSensitive);
        const qsizetype end = found >= 0 ? found + closing.size() : text.size();
        setFormat(int(start), int(end - start), (state % 2) != 0 ? commentFormat : stringFormat);
        if (found < 0)
            setCurrentBlockState(state);
        return end;
    }

    QTextCharFormat keywordFormat;
    QTextCharFormat commentFormat;
    QTextCharFormat stringFormat;
    QTextCharFormat numberFormat;
    QTextCharFormat apiFormat;
};

// Backspace, Delete and Escape carry control characters that insert nothing;
// they stay usable at the limit.
bool insertsText(const QString& text)
{
    // Empty text, as arrow keys send, yields false. Tab, carriage return and line feed are control
    // characters as well, so they are named here to count as insertions.
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c == u'\t' || c == u'\r' || c == u'\n' || c.category() != QChar::Other_Control;
    });
}

} // namespace

LuaSourceEditor::LuaSourceEditor(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("luaSource"));
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Makes a tab four spaces wide in the fixed font, so the font has to be set first.
    setTabStopDistance(4 * QFontMetrics(font()).horizontalAdvance(u' '));
    gutter = new LineNumbers(this, [this](QPainter& painter, const QRect& rect) { paintGutter(painter, rect); });
    // Clicks on the strip pass through to the editor beneath it.
    gutter->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { updateGutterWidth(); });
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) { scrollGutter(rect, dy); });
    // The document becomes the highlighter's parent and deletes it.
    new LuaHighlighter(document(), palette());
    updateGutterWidth();
}

void LuaSourceEditor::goToLine(int line)
{
    if (line < 1)
        return;
    // Lines count from 1 for callers and blocks from 0. A line past the end yields an invalid
    // block, and then neither cursor nor tint changes.
    const QTextBlock block = document()->findBlockByNumber(line - 1);
    if (!block.isValid())
        return;
    const QTextCursor cursor(block);
    setTextCursor(cursor);
    centerCursor();
    setFocus(Qt::OtherFocusReason);
    QTextEdit::ExtraSelection tint;
    tint.cursor = cursor;
    // The cursor selects nothing, so without this property there would be no width to tint.
    tint.format.setProperty(QTextFormat::FullWidthSelection, true);
    QColor colour = palette().color(QPalette::Current, QPalette::Highlight);
    colour.setAlpha(64);
    tint.format.setBackground(colour);
    setExtraSelections({tint});
}

void LuaSourceEditor::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    updateGutterWidth();
}

void LuaSourceEditor::keyPressEvent(QKeyEvent* event)
{
    // Key combinations with these modifiers go to the base class unchecked; a paste among them
    // ends in insertFromMimeData, which has its own check.
    const bool command = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
    if (!command && insertsText(event->text()) && lengthAfter(event->text().size()) > maximumLength) {
        // Accepting the refused key keeps it from travelling on to the parent widget.
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void LuaSourceEditor::inputMethodEvent(QInputMethodEvent* event)
{
    // The input method may replace text around the cursor, which makes room for the committed
    // string. While text is only being composed, the commit string is empty and adds nothing.
    if (lengthAfter(event->commitString().size(), event->replacementLength()) > maximumLength) {
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void LuaSourceEditor::insertFromMimeData(const QMimeData* source)
{
    if (source == nullptr || !source->hasText())
        return;
    const QString text = source->text();
    // A paste that does not fit is refused whole, never cut short.
    if (lengthAfter(text.size()) > maximumLength)
        return;
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
    ensureCursorVisible();
}

qsizetype LuaSourceEditor::lengthAfter(qsizetype added, qsizetype replaced) const
{
    const QTextCursor cursor = textCursor();
    // characterCount includes the final paragraph separator, hence the minus one. With 10
    // characters in the document, 3 of them selected and 5 added, the result is 5 + 10 - 3 = 12.
    return added + (document()->characterCount() - 1) - (cursor.selectionEnd() - cursor.selectionStart()) - replaced;
}

int LuaSourceEditor::gutterWidth() const
{
    const int digits = int(QString::number(blockCount()).size());
    // Going from 99 to 100 lines widens the strip by one digit. Of the 12 spare pixels,
    // paintGutter leaves 6 to the right of the numbers.
    return fontMetrics().horizontalAdvance(u'9') * digits + 12;
}

void LuaSourceEditor::updateGutterWidth()
{
    const int width = gutterWidth();
    // The margin moves the text aside and the strip fills the gap. Both use the same width, so
    // numbers and text cannot overlap.
    setViewportMargins(width, 0, 0, 0);
    const QRect contents = contentsRect();
    gutter->setGeometry(QRect(contents.left(), contents.top(), width, contents.height()));
}

void LuaSourceEditor::scrollGutter(const QRect& rect, int dy)
{
    // A scroll shifts the pixels already drawn and Qt repaints just the exposed band; any other
    // request repaints the same rows as in the text.
    if (dy != 0)
        gutter->scroll(0, dy);
    else
        gutter->update(0, rect.y(), gutter->width(), rect.height());
}

void LuaSourceEditor::paintGutter(QPainter& painter, const QRect& rect)
{
    painter.fillRect(rect, palette().brush(QPalette::Current, QPalette::AlternateBase));
    painter.setPen(palette().color(QPalette::Current, QPalette::PlaceholderText));
    const int lineHeight = fontMetrics().height();
    const int numberWidth = gutter->width() - 6;
    const qreal offset = contentOffset().y();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF geometry = blockBoundingGeometry(block);
        const qreal top = geometry.top() + offset;
        // Blocks come from top to bottom, so the first one below the dirty area ends the work,
        // however long the document is.
        if (top > rect.bottom())
            break;
        if (block.isVisible() && top + geometry.height() >= rect.top())
            painter.drawText(QRect(0, qRound(top), numberWidth, lineHeight), Qt::AlignRight | Qt::AlignVCenter,
                             QString::number(block.blockNumber() + 1));
    }
}
