// The Lua reference page against the library a script really gets: every
// function and field of the API tables has its "### table.name" entry, and
// the page names nothing the library lacks.
#include "tests/scripting/script_test_support.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace {

const char kReferencePage[] = VC_SOURCE_DIR "/docs/lua-api.md";

// Walks the globals of the sandboxed state: every table other than the
// standard libraries is an API table. Functions are printed as "t.f()",
// other fields as "t.f", thirty to a line.
const char kListNames[] = R"lua(
local standard = {_G = true, string = true, table = true, math = true, utf8 = true}
local names = {}
for tableName, value in pairs(_G) do
  if type(value) == "table" and not standard[tableName] then
    for key, field in pairs(value) do
      names[#names + 1] = tableName .. "." .. key .. (type(field) == "function" and "()" or "")
    end
  end
end
for first = 1, #names, 30 do
  print(table.concat(names, " ", first, math.min(first + 29, #names)))
end
)lua";

// "### emu.on(event, handler)" gives "emu.on()", "### emu.apiVersion" gives
// "emu.apiVersion".
QSet<QString> documentedNames(const QByteArray& page)
{
    static const QRegularExpression heading(QStringLiteral(R"(^### ([A-Za-z_]\w*\.[A-Za-z_]\w*)(\(.*\))?\s*$)"),
                                            QRegularExpression::MultilineOption);
    QSet<QString> names;
    for (const QRegularExpressionMatch& match : heading.globalMatch(QString::fromUtf8(page)))
        names.insert(match.captured(1) + (match.hasCaptured(2) ? QStringLiteral("()") : QString()));
    return names;
}

class ScriptReferenceTest : public ScriptHostFixture {
protected:
    QSet<QString> registeredNames()
    {
        QSet<QString> names;
        for (const ScriptMessage& message : start(1, kListNames)) {
            EXPECT_NE(message.kind, ScriptMessage::Error) << message.text.toStdString();
            if (message.kind == ScriptMessage::Log) {
                for (const QString& name : message.text.split(u' ', Qt::SkipEmptyParts))
                    names.insert(name);
            }
        }
        return names;
    }
};

TEST_F(ScriptReferenceTest, ReferencePageNamesExactlyTheRegisteredFunctionsAndFields)
{
    QFile file(QString::fromUtf8(kReferencePage));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << kReferencePage;
    const QSet<QString> documented = documentedNames(file.readAll());
    const QSet<QString> registered = registeredNames();
    // The walk itself must have reached the tables it is meant to check.
    for (const char* known : {"emu.on()", "memory.read()", "ui.window()", "storage.result()", "emu.apiVersion"})
        ASSERT_TRUE(registered.contains(QString::fromLatin1(known))) << known;

    QStringList undocumented = QSet<QString>(registered).subtract(documented).values();
    QStringList unknown = QSet<QString>(documented).subtract(registered).values();
    undocumented.sort();
    unknown.sort();
    EXPECT_EQ(undocumented.join(u' ').toStdString(), "") << "registered but not on the reference page";
    EXPECT_EQ(unknown.join(u' ').toStdString(), "") << "on the reference page but not registered";
}

TEST(ScriptReferencePage, HeadingsGiveFunctionsAndFields)
{
    const QSet<QString> names = documentedNames("## emu\n### emu.on(event, handler)\n### emu.apiVersion\n"
                                                "#### emu.deeper()\n### not a name\ntext ### emu.inline()\n");
    EXPECT_EQ(names, QSet<QString>({QStringLiteral("emu.on()"), QStringLiteral("emu.apiVersion")}));
}

} // namespace
