#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QMenu>
#include <QModelIndex>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

// Clicks the entry text of the context menu opened over index, listing the
// entries in offered ("text (off)" when disabled, separators left out).
inline void chooseFromContextMenu(QAbstractItemView* view, const QModelIndex& index, const QString& text,
                                  QStringList* offered = nullptr)
{
    QTimer::singleShot(0, view, [text, offered] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (offered && !action->isSeparator())
                offered->append(action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
            if (action->text() == text)
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        }
        menu->close();
    });
    emit view->customContextMenuRequested(view->visualRect(index).center());
}

// Double-clicks the cell of index, with a click first, as a user's double
// click begins with one.
inline void doubleClickAt(QAbstractItemView* view, const QModelIndex& index)
{
    const QPoint place = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, place);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, place);
}
