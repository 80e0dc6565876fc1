/*
 * Builds the debug windows' buttons and text lines with their object names set, and translates the
 * console names.
 */
#include "debug/ui/debug_widgets.h"

#include "app/text_lookup.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

QPushButton* toolButton(const QString& text, const QString& objectName)
{
    auto* button = new QPushButton(text);
    button->setObjectName(objectName);
    // Push buttons inside a QDialog start out auto-default, so without this Return pressed in an
    // edit field could click one.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QPushButton* addToolButton(QLayout* row, const QString& text, const QString& objectName)
{
    QPushButton* button = toolButton(text, objectName);
    row->addWidget(button);
    return button;
}

QLabel* addTextLine(QVBoxLayout* layout, const QString& objectName)
{
    auto* label = new QLabel;
    label->setObjectName(objectName);
    // As plain text, a "<" in the line is shown as it is and not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    return label;
}

QString consoleName(quint32 console)
{
    return translateText(console == 0 ? QStringLiteral("Консоль A") : QStringLiteral("Консоль B"));
}
