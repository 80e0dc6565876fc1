// The guide (README.md and every page of docs/) against the built program
// in English: every menu path written with "→" leads through the shown
// entries of the main window's menus, and every key written in backticks is
// the default binding of a command, game button or menu entry that the same
// paragraph or table row names before it, keys listed together in the order
// of their names.
#include "tests/ui/window_fixture.h"

#include "app/text_lookup.h"
#include "input/game_buttons.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QKeySequence>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <initializer_list>

namespace {

const QString kArrow = QStringLiteral(" → ");

// One paragraph, list item, heading or table row of a page, its lines
// joined by blanks; fenced code is left out.
struct GuideUnit {
    QString where;
    QString text;
};

QList<GuideUnit> guideUnits(const QString& page, const QString& markdown)
{
    QList<GuideUnit> units;
    GuideUnit current;
    auto finish = [&] {
        if (!current.text.isEmpty())
            units.append(current);
        current = {};
    };
    bool fenced = false;
    const QStringList lines = markdown.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(QLatin1String("```"))) {
            finish();
            fenced = !fenced;
            continue;
        }
        if (fenced)
            continue;
        const bool standsAlone = line.startsWith(u'|') || line.startsWith(u'#');
        if (line.isEmpty() || standsAlone || line.startsWith(QLatin1String("- ")))
            finish();
        if (line.isEmpty())
            continue;
        if (current.text.isEmpty())
            current.where = QStringLiteral("%1:%2").arg(page).arg(i + 1);
        current.text += (current.text.isEmpty() ? QString() : QStringLiteral(" ")) + line;
        if (standsAlone)
            finish();
    }
    finish();
    return units;
}

// The text an entry shows, without its shortcut and mnemonic marks.
QString entryText(const QAction& action)
{
    QString text = action.text().section(u'\t', 0, 0);
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

// The name the guide gives an entry: its text, without the current value
// a submenu shows after a colon ("Game speed: 100%").
QString entryName(const QAction& action)
{
    const QString text = entryText(action);
    return action.menu() && text.contains(QLatin1String(": ")) ? text.section(QLatin1String(": "), 0, 0) : text;
}

bool endsAWord(const QString& text, qsizetype at)
{
    return at >= text.size() || !text[at].isLetterOrNumber();
}

// The shown entry of a menu whose name starts text at from and ends a word
// there; a hidden entry is no path a user can follow.
const QAction* entryAt(const QList<QAction*>& entries, const QString& text, qsizetype from)
{
    for (const QAction* entry : entries) {
        const QString name = entryName(*entry);
        if (entry->isVisible() && !entry->isSeparator() && !name.isEmpty()
            && QStringView(text).sliced(from).startsWith(name) && endsAWord(text, from + name.size()))
            return entry;
    }
    return nullptr;
}

// The shown top-level menu whose title ends text before the arrow at end.
const QAction* menuBefore(const QList<QAction*>& menus, const QString& text, qsizetype end)
{
    for (const QAction* menu : menus) {
        const QString title = entryText(*menu);
        if (menu->isVisible() && menu->menu() && !title.isEmpty() && QStringView(text).first(end).endsWith(title))
            return menu;
    }
    return nullptr;
}

// Reads "Menu → Entry → Entry" paths in the guide against a menu bar.
class MenuPaths {
public:
    explicit MenuPaths(QList<QAction*> topLevel)
        : m_topLevel(std::move(topLevel))
    {
    }

    int checked() const { return m_checked; }

    // One line for each path of the unit that the menus do not have.
    QStringList errors(const GuideUnit& unit)
    {
        QStringList found;
        const QString& text = unit.text;
        qsizetype from = 0;
        for (qsizetype arrow = text.indexOf(kArrow); arrow >= 0; arrow = text.indexOf(kArrow, from)) {
            ++m_checked;
            from = arrow + kArrow.size();
            const QAction* menu = menuBefore(m_topLevel, text, arrow);
            if (!menu) {
                found.append(QStringLiteral("%1: no menu ends \"%2\"").arg(unit.where, text.left(arrow).right(30)));
                continue;
            }
            QString path = entryText(*menu);
            for (;;) {
                const QAction* entry = entryAt(menu->menu()->actions(), text, from);
                if (!entry) {
                    found.append(
                        QStringLiteral("%1: %2 has no entry \"%3\"").arg(unit.where, path, text.mid(from, 30)));
                    break;
                }
                path += kArrow + entryName(*entry);
                from += entryName(*entry).size();
                // After an entry that opens no menu, the next arrow starts
                // a path of its own and finds no menu.
                if (!entry->menu() || !QStringView(text).sliced(from).startsWith(kArrow))
                    break;
                menu = entry;
                from += kArrow.size();
            }
        }
        return found;
    }

private:
    QList<QAction*> m_topLevel;
    int m_checked = 0;
};

// What a key triggers, by the name the program gives it. A game button's
// name is a name only as written ("A", not the article "a"): a digit is a
// button where it follows "button", and "A" at the start of a sentence
// before a lower-case word is the article. Commands and menu entries are
// named in any case.
struct KeyName {
    QString text;
    bool button = false;
};

// One place where the prose names what a key of the unit triggers.
struct Mention {
    qsizetype at = 0;
    qsizetype end = 0;
    QString name;
};

// Reads the keys written in backticks against the default bindings. The
// keys of a unit go with the names the text gives before them: a key named
// right after its names ("Quick save (`F5`)") is named by one of them; keys
// listed together ("`F5` / `F8`", "`Z` and `Q` (player 2: `F` and `U`)")
// take those names in order, starting again after the last.
class GuideKeys {
public:
    // The commands' keys, every player's keys on each console family and
    // the shortcuts of the window's menu entries, each with the names the
    // program gives what it triggers.
    explicit GuideKeys(const QWidget& window)
    {
        for (int command : hotkeyCommandList()) {
            if (const int key = defaultCommandKey(command))
                m_names[key].append({buttonName(InputProfile::MegaDrive, command, DeviceKind::Pad), false});
        }
        for (int profile = 0; profile < InputProfile::kCount; ++profile) {
            for (int player = 0; player < kPlayerCount; ++player) {
                const PlayerConfig config = defaultPlayerConfig(profile, player);
                for (auto it = config.key.constBegin(); it != config.key.constEnd(); ++it)
                    addButtonNames(profile, it.key(), it.value());
            }
        }
        for (const QAction* action : window.findChildren<QAction*>()) {
            for (const QKeySequence& shortcut : action->shortcuts()) {
                if (shortcut.count() == 1)
                    m_names[shortcut[0].toCombined()].append({entryText(*action).remove(QChar(0x2026)), false});
            }
        }
    }

    int checked() const { return m_checked; }

    QStringList errors(const GuideUnit& unit)
    {
        static const QRegularExpression quoted(QStringLiteral("`([^`]+)`"));
        QString prose = unit.text;
        QList<UnitKey> keys;
        for (const QRegularExpressionMatch& match : quoted.globalMatch(unit.text)) {
            prose.replace(match.capturedStart(), match.capturedLength(), QString(match.capturedLength(), u' '));
            if (const int key = keyOf(match.captured(1)))
                keys.append({match.captured(1), match.capturedStart(), m_names.value(key)});
        }
        m_checked += int(keys.size());
        const QList<Mention> mentions = mentionsOf(prose, keys);
        QStringList found;
        for (const KeyList& list : keyLists(keys, mentions)) {
            for (qsizetype i = 0; i < list.keys.size(); ++i) {
                const UnitKey& key = list.keys[i];
                if (!namedBy(key, list.names, list.keys.size() == 1 ? -1 : i, mentions))
                    found.append(QStringLiteral("%1: `%2` is by default bound to [%3], %4")
                                     .arg(unit.where, key.token, namesOf(key).join(QStringLiteral(", ")),
                                          list.names.isEmpty() ? QStringLiteral("none of which the text names")
                                                               : QStringLiteral("not to what the text names for it")));
            }
        }
        return found;
    }

private:
    struct UnitKey {
        QString token;
        qsizetype at = 0;
        QList<KeyName> names;
    };
    // Keys written one after another, with the mentions before them (since
    // the keys before); without any, every mention of the unit.
    struct KeyList {
        QList<qsizetype> names; // indices into the unit's mentions
        QList<UnitKey> keys;
    };

    void addButtonNames(int profile, int id, int key)
    {
        if (key == 0)
            return;
        for (int kind = DeviceKind::Pad; kind <= DeviceKind::SportsPad; ++kind) {
            if (profileAcceptsDeviceKind(profile, kind))
                m_names[key].append({buttonName(profile, id, kind), true});
        }
    }

    static QStringList namesOf(const UnitKey& key)
    {
        QStringList names;
        for (const KeyName& name : key.names)
            names.append(name.text);
        return names;
    }

    // A key as the guide writes it ("F5", "Shift+F8", "Alt+Enter", "["),
    // 0 for any other text. Enter is the main keyboard's key.
    static int keyOf(QString token)
    {
        static const QRegularExpression form(QStringLiteral(
            R"(^((Ctrl|Shift|Alt)\+)*)"
            R"((F([1-9]|1[0-2])|[A-Z0-9]|Up|Down|Left|Right|Enter|Space|Tab|Backspace|Esc|[.,\[\]])$)"));
        if (!form.match(token).hasMatch())
            return 0;
        token.replace(QRegularExpression(QStringLiteral(R"(\bEnter$)")), QStringLiteral("Return"));
        const QKeySequence sequence = QKeySequence::fromString(token, QKeySequence::PortableText);
        return sequence.count() == 1 ? sequence[0].toCombined() : 0;
    }

    // Where text names name as a whole word: buttons as names only.
    static QList<Mention> placesOf(const QString& text, const KeyName& name)
    {
        QList<Mention> places;
        if (name.text.isEmpty())
            return places;
        const QRegularExpression word(QStringLiteral(R"((?<!\w)%1(?!\w))").arg(QRegularExpression::escape(name.text)),
                                      name.button ? QRegularExpression::NoPatternOption
                                                  : QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression button(QStringLiteral(R"(\bbutton\s+$)"),
                                               QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression sentenceStart(QStringLiteral(R"((^|[.!?:|]\s+|^-\s+)$)"));
        static const QRegularExpression lowerWord(QStringLiteral(R"(^\s+\p{Ll})"));
        for (const QRegularExpressionMatch& match : word.globalMatch(text)) {
            const QString before = text.first(match.capturedStart());
            const QString after = text.sliced(match.capturedEnd());
            if (name.button && name.text.size() == 1 && name.text[0].isDigit() && !button.match(before).hasMatch())
                continue;
            if (name.button && name.text == QLatin1String("A") && sentenceStart.match(before).hasMatch()
                && lowerWord.match(after).hasMatch())
                continue;
            places.append({match.capturedStart(), match.capturedEnd(), name.text});
        }
        return places;
    }

    // Every place that names something a key of the unit triggers, in the
    // order of the text; a name inside a longer one is that one's.
    static QList<Mention> mentionsOf(const QString& prose, const QList<UnitKey>& keys)
    {
        QList<Mention> all;
        for (const UnitKey& key : keys) {
            for (const KeyName& name : key.names)
                all += placesOf(prose, name);
        }
        std::sort(all.begin(), all.end(), [](const Mention& a, const Mention& b) {
            return a.at != b.at ? a.at < b.at : a.end > b.end;
        });
        QList<Mention> kept;
        for (const Mention& mention : all) {
            if (kept.isEmpty() || mention.at >= kept.last().end)
                kept.append(mention);
        }
        return kept;
    }

    static QList<KeyList> keyLists(const QList<UnitKey>& keys, const QList<Mention>& mentions)
    {
        QList<KeyList> lists;
        qsizetype next = 0;
        for (const UnitKey& key : keys) {
            QList<qsizetype> names;
            while (next < mentions.size() && mentions[next].at < key.at)
                names.append(next++);
            if (lists.isEmpty() || !names.isEmpty())
                lists.append({names, {}});
            lists.last().keys.append(key);
        }
        for (KeyList& list : lists) {
            if (list.names.isEmpty()) {
                for (qsizetype i = 0; i < mentions.size(); ++i)
                    list.names.append(i);
            }
        }
        return lists;
    }

    // place: the key's place in its list, -1 for a key on its own, which
    // any of the names may name.
    static bool namedBy(const UnitKey& key, const QList<qsizetype>& names, qsizetype place,
                        const QList<Mention>& mentions)
    {
        const auto namesKey = [&](qsizetype index) {
            return std::any_of(key.names.begin(), key.names.end(), [&](const KeyName& name) {
                return name.text == mentions[index].name;
            });
        };
        if (names.isEmpty())
            return false;
        if (place >= 0)
            return namesKey(names[place % names.size()]);
        return std::any_of(names.begin(), names.end(), namesKey);
    }

    QHash<int, QList<KeyName>> m_names;
    int m_checked = 0;
};

// README.md and the pages of docs/, each with its units.
QList<GuideUnit> wholeGuide()
{
    QStringList pages {QStringLiteral("README.md")};
    const QDir docs(QStringLiteral(VC_SOURCE_DIR "/docs"));
    for (const QString& name : docs.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name))
        pages.append(QStringLiteral("docs/") + name);
    QList<GuideUnit> units;
    for (const QString& page : pages) {
        QFile file(QStringLiteral(VC_SOURCE_DIR "/") + page);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
        units += guideUnits(page, QString::fromUtf8(file.readAll()));
    }
    return units;
}

// What a checker finds wrong in the whole guide, a line each.
template<typename Checker>
std::string guideErrors(Checker& checker)
{
    QStringList errors;
    for (const GuideUnit& unit : wholeGuide())
        errors += checker.errors(unit);
    return errors.join(u'\n').toStdString();
}

class GuideTest : public WindowFixture {
protected:
    // The menus as a player sees them once a game runs on a core with the
    // program's entry points: one that reports video layers and sound
    // channels, as the stand-in does.
    void SetUp() override
    {
        createWindow();
        loadGame(writeFile(QStringLiteral("game.md")), QStringLiteral("Game"));
        emit emulation.debugControlsChanged(0x1F, 0x3FF);
    }

    // A text of the guide, and whether the checker finds it true.
    struct Case {
        const char* text;
        bool known;
    };

    template<typename Checker>
    void expectJudged(Checker& checker, std::initializer_list<Case> cases)
    {
        for (const Case& c : cases) {
            const QStringList errors = checker.errors({QStringLiteral("case"), QString::fromUtf8(c.text)});
            EXPECT_EQ(errors.isEmpty(), c.known) << c.text << "\n" << errors.join(u'\n').toStdString();
        }
    }
};

TEST_F(GuideTest, PathsAreReadEntryByEntryAgainstTheMenus)
{
    MenuPaths paths(window->menuBar()->actions());
    expectJudged(paths, {
        {"File → Scripts… opens the scripts window.", true},
        {"under Debug → Debug project → Open project…, Save project", true},
        {"Emulation → Game speed → Back to 100% resets it", true},
        {"File → Input", true},
        {"File → Inputs", false},
        {"File → Scripts opens the scripts window.", false},
        {"File → Script… opens", false},
        {"Settings → Emulator settings… → Folders", false},
        {"Settings → Emulator settings → Folders", false},
        {"Tools → Scripts…", false},
        {"File → Input → Stop", false},
        {"View → Shader → Composite (NTSC)", true},
        {"View → Shader → LCD ghosting", false}, // shown for Game Gear games only
    });
}

TEST_F(GuideTest, KeysAreTheDefaultsOfWhatTheTextNames)
{
    GuideKeys keys(*window);
    expectJudged(keys, {
        {"Quick save (`F5`) writes the slot.", true},
        {"| Quick save / Quick load | `F5` / `F8` |", true},
        {"| Save to file | `Shift+F5` |", true},
        {"| Full screen | `Alt+Enter` |", true},
        {"File → Open game… (`Ctrl+O`)", true},
        {"| A | `Z` | `F` |", true},
        {"The width, `width`, and `D0` are no keys.", true},
        {"Quick save (`F8`) writes the slot.", false},
        {"Quick save (`F6`) writes the slot.", false},
        {"| Save to file | `Shift+F6` |", false},
        {"| A | `X` |", false},
        {"Press `F5`.", false},
        // Game buttons are named as names, not as words.
        {"Press `Z` for a new game.", false},
        {"A player presses `Z`.", false},
        {"Button A is on `Z`.", true},
        {"button 1 on `X` (player 2: `G`)", true},
        {"Player 2 presses `H`.", false},
        // Keys go with the names before them, in order.
        {"Quick save (`F5`) and quick load (`F8`) use the slot.", true},
        {"Quick save (`F8`) and quick load (`F5`) use the slot.", false},
        {"| Quick save / Quick load | `F8` / `F5` |", false},
        {"Trigger and Reload are on `Z` and `Q` (player 2: `F` and `U`).", true},
        {"Trigger and Reload are on `Q` and `Z`.", false},
    });
}

TEST_F(GuideTest, EveryMenuPathOfTheGuideIsInTheMenus)
{
    MenuPaths paths(window->menuBar()->actions());
    EXPECT_EQ(guideErrors(paths), "");
    EXPECT_GE(paths.checked(), 40) << "the guide's paths were not found";
}

TEST_F(GuideTest, EveryKeyOfTheGuideIsTheDefaultOfWhatItsTextNames)
{
    GuideKeys keys(*window);
    EXPECT_EQ(guideErrors(keys), "");
    EXPECT_GE(keys.checked(), 40) << "the guide's keys were not found";
}

} // namespace

// The English tables are loaded before the window exists.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QTemporaryDir settings;
    QSettings(QDir(settings.path()).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
        .setValue(QStringLiteral("ui/language"), QStringLiteral("en"));
    loadTranslations(settings.path(), settings.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
