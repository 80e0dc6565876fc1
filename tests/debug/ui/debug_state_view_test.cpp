// The hardware state page the memory window embeds: register rows, value
// texts, the field limit, the kinds a field shows on and the heading.
#include "debug/ui/debug_state_view.h"

#include "tests/debug/ui/memory_snapshot_builder.h"

#include <QLabel>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace memory_snapshots;

// Tests edit the scene first and then call snapshot(), which builds from its state at that moment.
// GoogleTest creates a new fixture for each test, so these edits do not carry over.
class DebugStateViewTest : public ::testing::Test {
protected:
    static QTableWidget* table(const DebugStateInspector& page) { return page.findChild<QTableWidget*>(); }
    // Takes the first label found under the page, so it relies on the heading being that label.
    static QString heading(const DebugStateInspector& page) { return page.findChild<QLabel*>()->text(); }
    static QString text(const DebugStateInspector& page, int row, int column)
    {
        // A cell that was never filled has no item. It reads as an empty string here, so a missing
        // cell fails a comparison instead of crashing the test.
        QTableWidgetItem* item = table(page)->item(row, column);
        return item ? item->text() : QString();
    }

    DebugInspectionSnapshot snapshot(quint32 mask) const { return scene.page(kRam, 0, {}, mask); }

    MemoryScene scene;
};

TEST_F(DebugStateViewTest, AFortyByteRegisterDomainGivesThirtyTwoRows)
{
    // The domain is longer than the register list on purpose: 40 bytes must still give 32 rows,
    // R00 to R1F. Clearing the fields leaves only register rows to count.
    scene.domains = {{kVdpRegisters, 40, false, "VDP registers"}};
    scene.fields.clear();
    DebugStateInspector page(DebugInspectionPage::Video);
    DebugInspectionSnapshot shown = snapshot(DebugInspectionPage::Video);
    // The record is copied, the copy is changed and then put into the snapshot, so the record the
    // scene made is left as it was.
    auto info = QSharedPointer<InspectInfoRecord>::create(*shown.info);
    info->videoRegisters[0x1F] = 0xA5;
    shown.info = info;
    page.setInspection(shown);
    ASSERT_EQ(table(page)->rowCount(), 32);
    EXPECT_EQ(table(page)->objectName(), QStringLiteral("debugVideoRegisters"));
    EXPECT_EQ(text(page, 0, 1), QStringLiteral("R00"));
    EXPECT_EQ(text(page, 31, 0), QStringLiteral("VDP"));
    EXPECT_EQ(text(page, 31, 1), QStringLiteral("R1F"));
    EXPECT_EQ(text(page, 31, 2), QStringLiteral("0xA5"));
}

TEST_F(DebugStateViewTest, ValuesKeepEveryDigit)
{
    // The second argument is the least number of hex digits, and 0 means decimal. So 31 with 4
    // gives 0x001F, 4660 with 2 still gives all of 0x1234, and 40 is held to 16 digits.
    scene.fields = {stateField(8, 4, 31, "CPU", "a"), stateField(8, 2, 4660, "CPU", "b"),
                    stateField(8, 0, std::numeric_limits<quint64>::max(), "CPU", "c"),
                    stateField(8, 40, 0xFFFF, "CPU", "d")};
    DebugStateInspector page(DebugInspectionPage::Hardware);
    page.setInspection(snapshot(DebugInspectionPage::Hardware));
    ASSERT_EQ(table(page)->rowCount(), 4);
    EXPECT_EQ(text(page, 0, 2), QStringLiteral("0x001F"));
    EXPECT_EQ(text(page, 1, 2), QStringLiteral("0x1234"));
    EXPECT_EQ(text(page, 2, 2), QStringLiteral("18446744073709551615"));
    EXPECT_EQ(text(page, 3, 2), QStringLiteral("0x000000000000FFFF")) << "padding stops at 16 digits";
}

TEST_F(DebugStateViewTest, OnlyTheFirst384FieldsAreRead)
{
    DebugStateInspector page(DebugInspectionPage::Hardware);
    DebugInspectionSnapshot shown = snapshot(DebugInspectionPage::Hardware);
    auto info = QSharedPointer<InspectInfoRecord>::create(*shown.info);
    for (quint32 i = 0; i < InspectInfoRecord::kMaxFields; ++i)
        info->fields[i] = stateField(8, 0, i, "CPU", "r");
    // The count claims 500 fields, yet reading has to end after 384. Row 383 is then the last, and
    // its value is its own index.
    info->fieldCount = 500;
    shown.info = info;
    page.setInspection(shown);
    EXPECT_EQ(table(page)->rowCount(), 384);
    EXPECT_EQ(text(page, 383, 2), QStringLiteral("383"));
}

TEST_F(DebugStateViewTest, AFieldShowsOnEveryKindItNames)
{
    // Without domains the video page has no register rows, so row 0 is the field itself.
    scene.domains.clear();
    // The first argument is a set of page kinds: 6 holds two bits, which match video and audio but
    // not hardware.
    scene.fields = {stateField(6, 2, 0x10, "YM2612", "Timer A")};
    for (const quint32 kind : {DebugInspectionPage::Video, DebugInspectionPage::Audio, DebugInspectionPage::Hardware}) {
        DebugStateInspector page(kind);
        page.setInspection(snapshot(kind));
        EXPECT_EQ(table(page)->rowCount(), kind == DebugInspectionPage::Hardware ? 0 : 1) << kind;
        if (kind == DebugInspectionPage::Hardware)
            EXPECT_EQ(heading(page), QStringLiteral("Для этого устройства нет данных"));
        else
            EXPECT_EQ(text(page, 0, 1), QStringLiteral("Timer A")) << kind;
    }
}

TEST_F(DebugStateViewTest, TheHeadingNamesTheConsoleOnlyWithTwo)
{
    const struct {
        quint32 consoles;
        quint32 index;
        QString heading;
    } cases[] = {
        {1, 1, QStringLiteral("Mega Drive · Снимок кадра 1200")},
        {2, 0, QStringLiteral("Mega Drive · Консоль A · Снимок кадра 1200")},
        {2, 1, QStringLiteral("Mega Drive · Консоль B · Снимок кадра 1200")},
    };
    for (const auto& c : cases) {
        scene.consoleCount = c.consoles;
        scene.consoleIndex = c.index;
        // The free function and the page's label are checked against the same text, so the two
        // cannot drift apart.
        EXPECT_EQ(inspectionHeading(snapshot(DebugInspectionPage::Hardware)), c.heading);
        DebugStateInspector page(DebugInspectionPage::Hardware);
        page.setInspection(snapshot(DebugInspectionPage::Hardware));
        EXPECT_EQ(heading(page), c.heading);
    }
    // A page that has not yet been given a snapshot shows its placeholder.
    DebugStateInspector page(DebugInspectionPage::Hardware);
    EXPECT_EQ(heading(page), QStringLiteral("Нет данных снимка"));
}

} // namespace
