// The RAM search window on its own: value fields, answers and their
// checks, saving a found address and closing.
#include "ui/cheat_search_dialog.h"

#include "media/qt_printers.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives a CheatSearchDialog by clicking its child widgets and feeding it JSON answers, with no
// session behind it. The fixture collects what the dialog emits, and a test hands an answer back
// through handleResults with the id of the collected request. An answer counts only while its id
// is the one the dialog waits for, so the request must be sent first. Two plain tests check the
// number parser and the address formatter without a window.
struct Request {
    quint64 id;
    int width;
    int comparison;
    // Stays 0 when the comparison takes no value, as with comparison 5.
    uint value;
    bool restart;
};

// Stands in for the dialog's owner: the lists below grow with each signal, so a test can tell a
// refused click (size unchanged) from an accepted one.
class CheatSearchDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialog = std::make_unique<CheatSearchDialog>();
        // The dialog is its own context object, so these connections end with it. The slots run
        // directly inside click() or close(), and a test can read the lists on its next line.
        QObject::connect(dialog.get(), &CheatSearchDialog::searchRequested, dialog.get(),
                         [this](quint64 id, int width, int comparison, uint value, bool restart) {
                             requests.push_back({id, width, comparison, value, restart});
                         });
        QObject::connect(dialog.get(), &CheatSearchDialog::saveRequested, dialog.get(),
                         [this](const CheatEntry& entry) { saved.append(entry); });
        QObject::connect(dialog.get(), &CheatSearchDialog::watchRequested, dialog.get(),
                         [this](const DebugWatchEntry& entry) { watches.append(entry); });
        QObject::connect(dialog.get(), &CheatSearchDialog::clearRequested, dialog.get(), [this] { ++clears; });
    }

    template <typename Widget>
    Widget* child(const char* name) const
    {
        return dialog->findChild<Widget*>(QString::fromLatin1(name));
    }
    QString status() const { return child<QLabel>("cheatSearchStatus")->text(); }
    // An error is told apart only by a style sheet on the status label; ordinary messages leave it
    // empty.
    bool statusIsError() const { return !child<QLabel>("cheatSearchStatus")->styleSheet().isEmpty(); }
    QTableWidget* table() const { return child<QTableWidget>("cheatSearchResults"); }

    // Width is looked up by the item's data, in bytes, while comparison is the plain row of its
    // combo box. That row is also the number that arrives in the request.
    void choose(int width, int comparison, const QString& value = QString())
    {
        auto* widths = child<QComboBox>("cheatSearchWidth");
        widths->setCurrentIndex(widths->findData(width));
        child<QComboBox>("cheatSearchComparison")->setCurrentIndex(comparison);
        // setText works on a disabled field too, so this can be called for comparisons that take
        // no value.
        child<QLineEdit>("cheatSearchValue")->setText(value);
    }

    // Builds a successful answer; an empty error text marks it as such. The count is given apart
    // from the rows, so a test can report 1000 matches and send only 256 of them. A domain of 0
    // means the address can't be watched.
    static QByteArray answer(qint64 count, quint32 base, bool bigEndian, int width, const QJsonArray& rows,
                             quint32 domain = 0)
    {
        // JSON numbers are doubles here, which hold any 32-bit address exactly.
        return QJsonDocument(QJsonObject {{"error", ""},
                                          {"count", double(count)},
                                          {"width", width},
                                          {"base", double(base)},
                                          {"bigEndian", bigEndian},
                                          {"watchDomain", double(domain)},
                                          {"results", rows}})
            .toJson(QJsonDocument::Compact);
    }

    // Addresses run upwards from first: rows(0xDFF4, 12) ends at 0xDFF4 + 11 = 0xDFFF. For
    // two-byte values a step of 2 keeps neighbouring rows from overlapping.
    static QJsonArray rows(quint32 first, int count, quint32 step = 1, quint32 value = 9)
    {
        QJsonArray array;
        for (int i = 0; i < count; ++i)
            array.append(QJsonObject {
                {"address", double(first + quint32(i) * step)}, {"previous", 10}, {"value", double(value)}});
        return array;
    }

    // Starts a new search and answers it.
    void searchAndAnswer(const QByteArray& reply)
    {
        // The search goes out with whatever the combo boxes hold; the untouched window needs no
        // value. The assertion leaves only this helper, and it guards the back() call below it.
        child<QPushButton>("cheatSearchNew")->click();
        ASSERT_FALSE(requests.empty());
        dialog->handleResults(requests.back().id, reply);
    }

    std::unique_ptr<CheatSearchDialog> dialog;
    std::vector<Request> requests;
    CheatList saved;
    QList<DebugWatchEntry> watches;
    int clears = 0;
};

// The width is in bytes, so the upper limits are 255, 65535 and 4294967295. Outer spaces and
// either case of the 0x prefix are accepted; a sign, a bare prefix, an inner space or trailing
// letters are not. The output is compared only on success.
TEST(SearchValueTest, FieldTextsAreReadWithinTheWidth)
{
    const struct {
        const char* text;
        int width;
        bool ok;
        quint32 value;
    } cases[] = {
        {"255", 1, true, 255},      {" 0xff ", 1, true, 255},     {"0XFF", 1, true, 255},
        {"256", 1, false, 0},       {"0x100", 1, false, 0},       {"0x", 1, false, 0},
        {"", 1, false, 0},          {"-1", 1, false, 0},          {"+5", 1, false, 0},
        {"65535", 2, true, 65535},  {"65536", 2, false, 0},       {"4294967295", 4, true, 4294967295u},
        {"4294967296", 4, false, 0}, {"0x 1", 4, false, 0},       {"12a", 4, false, 0},
    };
    for (const auto& c : cases) {
        quint32 value = 0;
        EXPECT_EQ(parseSearchValue(QString::fromLatin1(c.text), c.width, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// The second argument is the base of the RAM, and it sets the number of digits: four for 0xC000,
// six for 0xFF0000. That is why 0x12 is padded to 0x000012 in the last case.
TEST(SearchValueTest, AddressesHaveALowerCasePrefixAndUpperCaseDigits)
{
    EXPECT_EQ(formatSearchAddress(0xC000, 0xC000), QStringLiteral("0xC000"));
    EXPECT_EQ(formatSearchAddress(0xDFFF, 0xC000), QStringLiteral("0xDFFF"));
    EXPECT_EQ(formatSearchAddress(0xFF0100, 0xFF0000), QStringLiteral("0xFF0100"));
    EXPECT_EQ(formatSearchAddress(0x12, 0xFF0000), QStringLiteral("0x000012"));
}

// Follows one search through its states: waiting, answered, a filter refused for its value, a
// filter sent, and an error answer. The steps build on each other, as the 256 rows of the first
// answer must still be there at the end.
TEST_F(CheatSearchDialogTest, NewSearchesAndFiltersSendTheirRequests)
{
    EXPECT_EQ(dialog->objectName(), QStringLiteral("cheatSearchDialog"));
    EXPECT_FALSE(child<QPushButton>("cheatSearchFilter")->isEnabled());
    EXPECT_FALSE(child<QLineEdit>("cheatSearchValue")->isEnabled());

    // Only "Равно" and "Неизвестно" start a search.
    choose(2, 3);
    child<QPushButton>("cheatSearchNew")->click();
    ASSERT_EQ(requests.size(), 1u);
    // Comparison 3 needs earlier values to compare with, so a new search switches the box itself
    // to 5, and the request carries the switched number.
    EXPECT_EQ(child<QComboBox>("cheatSearchComparison")->currentIndex(), 5);
    EXPECT_FALSE(child<QLineEdit>("cheatSearchValue")->isEnabled());
    EXPECT_EQ(requests[0].width, 2);
    EXPECT_EQ(requests[0].comparison, 5);
    EXPECT_EQ(requests[0].value, 0u);
    EXPECT_TRUE(requests[0].restart);
    EXPECT_EQ(status(), QStringLiteral("Поиск…"));
    EXPECT_FALSE(child<QPushButton>("cheatSearchNew")->isEnabled());

    // The id is one too high, so the dialog must go on waiting; the right answer after it is still
    // accepted.
    dialog->handleResults(requests[0].id + 1, answer(1, 0xFF0000, true, 2, rows(0xFF0000, 1)));
    EXPECT_EQ(status(), QStringLiteral("Поиск…")) << "another request's answer is ignored";
    dialog->handleResults(requests[0].id, answer(1000, 0xFF0000, true, 2, rows(0xFF0000, 256, 2)));
    EXPECT_EQ(status(), QStringLiteral("Найдено: 1000 · показаны первые 256"));
    EXPECT_FALSE(statusIsError());
    EXPECT_EQ(table()->rowCount(), 256);
    EXPECT_EQ(table()->item(0, 0)->text(), QStringLiteral("0xFF0000"));
    EXPECT_EQ(child<QLabel>("cheatSearchScope")->text(), QStringLiteral("Область RAM: 0xFF0000"));
    // The first row is selected by the answer itself, which fills the value to save (9) and a
    // description from its address.
    EXPECT_EQ(child<QLineEdit>("cheatSearchDesiredValue")->text(), QStringLiteral("9"));
    EXPECT_EQ(child<QLineEdit>("cheatSearchDescription")->text(), QStringLiteral("RAM 0xFF0000"));
    EXPECT_TRUE(child<QPushButton>("cheatSearchAdd")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("cheatSearchWatch")->isEnabled()) << "no watch domain";

    // 70000 is above 65535, the limit for two bytes. The check comes before sending, so the
    // request count stays at 1.
    choose(2, 0, QStringLiteral("70000"));
    child<QPushButton>("cheatSearchFilter")->click();
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(status(), QStringLiteral("Введите беззнаковое число в диапазоне выбранной ширины."));
    EXPECT_TRUE(statusIsError());
    choose(2, 0, QStringLiteral("0x10"));
    child<QPushButton>("cheatSearchFilter")->click();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[1].restart);
    EXPECT_EQ(requests[1].comparison, 0);
    EXPECT_EQ(requests[1].value, 16u);
    // Growing ids keep a late answer to an older request from matching a newer one.
    EXPECT_GT(requests[1].id, requests[0].id);

    // An error answer keeps the shown result.
    dialog->handleResults(requests[1].id, QJsonDocument(QJsonObject {{"error", "Сначала начните поиск."}}).toJson());
    EXPECT_EQ(status(), QStringLiteral("Сначала начните поиск."));
    EXPECT_TRUE(statusIsError());
    EXPECT_EQ(table()->rowCount(), 256);
    EXPECT_TRUE(child<QPushButton>("cheatSearchFilter")->isEnabled());
}

// Covers a RAM with four-digit addresses and a watch domain, then a filter that leaves nothing.
TEST_F(CheatSearchDialogTest, EightBitAddressesAndEmptyResults)
{
    searchAndAnswer(answer(12, 0xC000, false, 1, rows(0xDFF4, 12), 3));
    EXPECT_EQ(status(), QStringLiteral("Найдено: 12"));
    EXPECT_EQ(table()->item(0, 0)->text(), QStringLiteral("0xDFF4"));
    EXPECT_EQ(table()->item(11, 0)->text(), QStringLiteral("0xDFFF"));
    EXPECT_EQ(child<QLabel>("cheatSearchScope")->text(), QStringLiteral("Область RAM: 0xC000"));
    EXPECT_TRUE(child<QPushButton>("cheatSearchWatch")->isEnabled());

    // The last row is 0xDFFF; the watch takes its distance from the base, 0xDFFF - 0xC000 =
    // 0x1FFF, not the address itself.
    table()->setCurrentCell(11, 0);
    EXPECT_EQ(child<QLineEdit>("cheatSearchDescription")->text(), QStringLiteral("RAM 0xDFFF"));
    // setText neither emits textEdited nor marks the field as modified, unlike typing, so this
    // text doesn't count as a name from the player.
    child<QLineEdit>("cheatSearchDescription")->setText(QStringLiteral("  Жизни  "));
    child<QPushButton>("cheatSearchWatch")->click();
    ASSERT_EQ(watches.size(), 1);
    EXPECT_EQ(watches[0].domain, 3u);
    EXPECT_EQ(watches[0].offset, 0x1FFFu);
    EXPECT_EQ(watches[0].width, 1u);
    EXPECT_EQ(watches[0].format, 1);
    EXPECT_EQ(watches[0].name, QString()) << "only a name the player typed is taken";

    child<QPushButton>("cheatSearchFilter")->click();
    // No matches is still a valid result: the fields that depend on a row are emptied or disabled,
    // but filtering stays possible.
    dialog->handleResults(requests.back().id, answer(0, 0xC000, false, 1, {}));
    EXPECT_EQ(status(), QStringLiteral("Найдено: 0"));
    EXPECT_TRUE(child<QLineEdit>("cheatSearchDesiredValue")->text().isEmpty());
    EXPECT_FALSE(child<QPushButton>("cheatSearchAdd")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("cheatSearchWatch")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("cheatSearchFilter")->isEnabled());
}

// Each reply has one defect, and the earlier result must survive it. The waiting state must end as
// well, or the buttons would stay disabled and the next click in the loop would send nothing.
TEST_F(CheatSearchDialogTest, UnreadableAnswersChangeNothing)
{
    searchAndAnswer(answer(2, 0xFF0000, true, 1, rows(0xFF0010, 2)));
    // The first of the two addresses, 0xFEFFFF, lies one below the base; the second is the base
    // itself.
    QJsonObject belowBase = QJsonDocument::fromJson(answer(2, 0xFF0000, true, 1, rows(0xFEFFFF, 2))).object();
    QJsonObject numberOrder = QJsonDocument::fromJson(answer(2, 0xFF0000, true, 1, rows(0xFF0000, 2))).object();
    // A number in place of a JSON boolean is refused, not converted.
    numberOrder["bigEndian"] = 1;
    QJsonObject badWidth = numberOrder;
    // The copy brought the wrong bigEndian along; putting it right leaves the width of 3 as the
    // only defect.
    badWidth["bigEndian"] = true;
    badWidth["width"] = 3;
    for (const QByteArray& reply : {QJsonDocument(belowBase).toJson(), QJsonDocument(numberOrder).toJson(),
                                    QJsonDocument(badWidth).toJson(), QByteArray("[1]"), QByteArray("not json")}) {
        child<QPushButton>("cheatSearchFilter")->click();
        dialog->handleResults(requests.back().id, reply);
        EXPECT_EQ(status(), QStringLiteral("Не удалось прочитать результаты поиска.")) << reply.toStdString();
        EXPECT_EQ(table()->item(0, 0)->text(), QStringLiteral("0xFF0010"));
        EXPECT_TRUE(child<QPushButton>("cheatSearchNew")->isEnabled());
    }
}

// After Add the entry is pending until a list that contains it arrives through setCheats, or
// showError refuses it.
TEST_F(CheatSearchDialogTest, AFoundAddressIsSavedAndConfirmedByTheList)
{
    searchAndAnswer(answer(1, 0xFF0000, true, 1, rows(0xFF0003, 1)));
    child<QLineEdit>("cheatSearchDesiredValue")->setText(QStringLiteral("256"));
    child<QPushButton>("cheatSearchAdd")->click();
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(status(), QStringLiteral("Введите беззнаковое число в диапазоне выбранной ширины."));

    child<QLineEdit>("cheatSearchDesiredValue")->setText(QStringLiteral("9"));
    child<QPushButton>("cheatSearchAdd")->click();
    // In big-endian RAM the code for a single byte has the lowest address bit flipped: 0xFF0003
    // becomes FF0002, and 9 becomes 0009. The description keeps the address as the table shows it.
    const CheatEntry expected {QStringLiteral("FF0002:0009"), QStringLiteral("RAM 0xFF0003"), true};
    ASSERT_EQ(saved, CheatList {expected});
    EXPECT_EQ(status(), QStringLiteral("Применение чита…"));
    // A list without the entry settles nothing. In the next one it stands second, so its position
    // doesn't matter.
    dialog->setCheats({});
    EXPECT_EQ(status(), QStringLiteral("Применение чита…"));
    dialog->setCheats({CheatEntry {QStringLiteral("X"), QString(), false}, expected});
    EXPECT_EQ(status(), QStringLiteral("Чит сохранён."));

    dialog->showError(QStringLiteral("ignored without a pending cheat"));
    EXPECT_EQ(status(), QStringLiteral("Чит сохранён."));
    child<QPushButton>("cheatSearchAdd")->click();
    dialog->showError(QStringLiteral("Строка 1: этот код уже есть в списке."));
    EXPECT_EQ(status(), QStringLiteral("Строка 1: этот код уже есть в списке."));
    EXPECT_TRUE(statusIsError());
    // The same list that confirmed the entry before must not turn the refusal into a success now.
    dialog->setCheats({expected});
    EXPECT_TRUE(statusIsError()) << "the refused cheat is no longer pending";
}

// The answer is accepted and the row can be chosen; the refusal comes only on Add, when the
// address has to become a code.
TEST_F(CheatSearchDialogTest, AnAddressOutsideTheRamIsRefused)
{
    searchAndAnswer(answer(1, 0xA000, false, 1, rows(0xA000, 1)));
    child<QPushButton>("cheatSearchAdd")->click();
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(status(), QStringLiteral("Этот адрес RAM нельзя сохранить как чит."));
}

TEST_F(CheatSearchDialogTest, AFilterBeforeAnyResultAndClosingResetTheSearch)
{
    dialog->show();
    // click() on a disabled button does nothing, so neither a request nor a clear goes out.
    child<QPushButton>("cheatSearchFilter")->click();
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(clears, 0);

    searchAndAnswer(answer(1, 0xFF0000, true, 1, rows(0xFF0003, 1)));
    // This filter is left unanswered on purpose: closing has to drop the wait for it as well as
    // the rows, and New must be usable again afterwards.
    child<QPushButton>("cheatSearchFilter")->click();
    const quint64 stale = requests.back().id;
    dialog->close();
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(table()->rowCount(), 0);
    EXPECT_EQ(child<QLabel>("cheatSearchScope")->text(), QStringLiteral("Область RAM: —"));
    dialog->handleResults(stale, answer(1, 0xFF0000, true, 1, rows(0xFF0003, 1)));
    EXPECT_EQ(table()->rowCount(), 0) << "an answer sent before the reset is ignored";
    EXPECT_TRUE(child<QPushButton>("cheatSearchNew")->isEnabled());
}

} // namespace
