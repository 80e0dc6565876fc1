#pragma once

// Reaches the disassembly and symbol areas of the CPU debugger window in
// tests: places their widgets when the window has not, and runs the steps the
// window's view intake runs for them.
#include "debug/ui/cpu_debugger_dialog.h"
#include "debug/ui/debugger_view_text.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

struct CpuDebuggerAreaProbe {
    explicit CpuDebuggerAreaProbe(CpuDebuggerDialog& dialog)
        : d(dialog)
    {
        if (!d.m_disassembly) {
            auto* page = new QWidget(&d);
            auto* layout = new QVBoxLayout(page);
            layout->addWidget(d.buildNavigationBar());
            layout->addWidget(d.buildDisassemblyTable());
            d.layout()->addWidget(page);
        }
        d.showFeedback(QStringLiteral("probe"));
        m_feedbackWorks = d.m_feedback->text() == QStringLiteral("probe") && !d.m_feedback->isHidden();
        d.hideFeedback();
    }

    // Takes in a view and refreshes the areas as the window does with the
    // disassembly tab current.
    void take(const DebuggerSnapshot& view)
    {
        d.setDebuggerView(view);
        refresh();
    }

    void refresh()
    {
        d.refreshNavigationControls(d.m_view.available ? DebuggerViewText::findTarget(d.m_view, d.m_selectedCpu)
                                                       : nullptr);
        d.refreshDisassembly();
        d.refreshBookmarks();
    }

    // Whether the window's feedback line is in place yet.
    bool feedbackLineWorks() const { return m_feedbackWorks; }

    QString feedback() const { return d.m_feedback->isHidden() ? QString() : d.m_feedback->text(); }

    void setEditedBreakpoints(const QList<DebugBreakpoint>& list) { d.m_editedBreakpoints = list; }
    void importLabels() { d.importLabels(); }
    void openMenuAt(int row)
    {
        const QRect cell = d.m_disassembly->visualItemRect(d.m_disassembly->item(row, 2));
        d.showDisassemblyMenu(cell.center());
    }
    bool followPc() const { return d.m_followPc; }

    // Chooses entry index of the next context menu once it is open; -1
    // closes it without a choice. The menu's entries are recorded.
    void chooseInNextMenu(int index)
    {
        QTimer::singleShot(0, [this, index] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            menuTexts.clear();
            menuEnabled.clear();
            QList<QAction*> entries;
            for (QAction* action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                entries.append(action);
                menuTexts.append(action->text());
                menuEnabled.append(action->isEnabled());
            }
            if (index < 0 || index >= entries.size()) {
                menu->close();
                return;
            }
            menu->setActiveAction(entries.at(index));
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(menu, &press);
        });
    }

    QTableWidget* table() const { return d.m_disassembly; }
    QLineEdit* address() const { return d.m_address; }
    QPushButton* navigate() const { return d.m_navigate; }
    QPushButton* followButton() const { return d.m_followPcButton; }
    QComboBox* bookmarks() const { return d.m_bookmarks; }
    QPushButton* importButton() const { return d.m_importSymbols; }

    CpuDebuggerDialog& d;
    QStringList menuTexts;
    QList<bool> menuEnabled;

private:
    bool m_feedbackWorks = false;
};
