/*
 * Drives a real controls page the way a user would, by choosing in boxes, clicking buttons by
 * their text and sending keys. Tests first store players in the input manager, then call
 * createPage(), act through the helpers and read the result from table cells, the last feedback
 * or, after applyPage(), the manager. Helpers that look up widgets need an existing page.
 */
#pragma once

#include "input/controls_page.h"
#include "tests/input/input_fixture.h"

#include <QComboBox>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>

// A controls page on an input manager of its own, shown off screen.
class ControlsPageFixture : public InputFixture {
protected:
    // Before the page: its destructor may still report while it ends a capture.
    QString lastFeedback;
    bool lastFeedbackError = false;
    std::unique_ptr<ControlsPage> page;

    ControlsPage& createPage()
    {
        if (!input)
            createInput();
        // The page gets a bare pointer, so the manager must outlive it. Feedback sent from the
        // constructor is not recorded, as the connection is made afterwards.
        page = std::make_unique<ControlsPage>(input.get());
        QObject::connect(page.get(), &ControlsPage::feedbackChanged, [this](const QString& message, bool error) {
            lastFeedback = message;
            lastFeedbackError = error;
        });
        page->resize(900, 700);
        page->show();
        return *page;
    }

    template<typename Widget = QComboBox>
    Widget* child(const char* name) const
    {
        // Null if no child has that name and type; callers use the result unchecked.
        return page->findChild<Widget*>(QString::fromLatin1(name));
    }

    QTabBar* tabs() const { return child<QTabBar>("mappingTabs"); }
    QTableWidget* gameTable() const { return child<QTableWidget>("gameMappingTable"); }
    QTableWidget* commandTable() const { return child<QTableWidget>("commandMappingTable"); }

    QStringList tabTexts() const
    {
        QStringList texts;
        for (int index = 0; index < tabs()->count(); ++index)
            texts.append(tabs()->tabText(index));
        return texts;
    }

    QStringList itemTexts(QComboBox* box) const
    {
        QStringList texts;
        for (int index = 0; index < box->count(); ++index)
            texts.append(box->itemText(index));
        return texts;
    }

    QPushButton* button(const QString& text) const
    {
        // The text must match exactly, so a changed label gives null and the callers' click()
        // fails.
        for (QPushButton* candidate : page->findChildren<QPushButton*>()) {
            if (candidate->text() == text)
                return candidate;
        }
        return nullptr;
    }

    void choose(const char* boxName, const QVariant& data)
    {
        QComboBox* box = child(boxName);
        // Data that is not in the box gives index -1, which clears the selection instead of
        // reporting an error.
        box->setCurrentIndex(box->findData(data));
    }

    void showTab(int index) { tabs()->setCurrentIndex(index); }
    // The command tab comes last, after a number of player tabs that depends on the adapter.
    void showCommandTab() { tabs()->setCurrentIndex(tabs()->count() - 1); }

    int rowOf(QTableWidget* table, int action) const
    {
        for (int row = 0; row < table->rowCount(); ++row) {
            if (table->item(row, 0) && table->item(row, 0)->data(Qt::UserRole).toInt() == action)
                return row;
        }
        return -1;
    }

    QString cell(QTableWidget* table, int action, int column) const
    {
        const int row = rowOf(table, action);
        // A missing row or item gives an empty string, unlike the dash shown for an empty binding.
        return row >= 0 && table->item(row, column) ? table->item(row, column)->text() : QString();
    }

    // "Назначить" on the action's cell of a column of the shown table.
    void startAssign(QTableWidget* table, int action, int column)
    {
        // The button acts on the current cell, so that is set first. Column 1 holds keys and 2 the
        // gamepad.
        table->setCurrentCell(rowOf(table, action), column);
        button(QStringLiteral("Назначить"))->click();
    }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(page.get(), Qt::Key(key), modifiers);
    }

    // Keys of a game button of the page's shown player after an apply.
    QPair<int, int> storedKeys(int profile, int player, int action) const
    {
        // Read from the manager, not the page, so unapplied edits do not appear. A key of 0 means
        // none.
        const PlayerConfig config = input->playerConfig(profile, player);
        return {config.key.value(action), config.keySecondary.value(action)};
    }

    // A failed assertion here leaves only this helper; the calling test goes on.
    void applyPage() { ASSERT_TRUE(page->apply()) << lastFeedback.toStdString(); }

    template<typename Edit>
    void storePlayer(int profile, int player, Edit edit)
    {
        if (!input)
            createInput();
        editPlayer(profile, player, edit);
    }
};
