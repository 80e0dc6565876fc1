#pragma once

#include "debug/debug_capture_types.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

// What a watch is placed in: the domains of the latest valid snapshot and
// the game and machine state they belong to.
struct DebugWatchContext {
    QList<DebugDomainEntry> domains;
    QString identityText;
    quint64 generation = 0;
};

// The modal editor of one user watch: name, address and size up front,
// console, domain, format and byte order behind "Дополнительные параметры".
// Its boxes come from the context it was opened with; OK checks the watch
// against the watch window's current context and closes only when the
// watch fits its domain (an edited watch whose place is unchanged may keep
// a domain that is gone).
class DebugWatchEditor : public QDialog {
    Q_OBJECT

public:
    using CurrentContext = std::function<DebugWatchContext()>;

    DebugWatchEditor(const DebugWatchEntry& entry, bool isNew, DebugWatchContext opened, CurrentContext current,
                     QWidget* parent = nullptr);

    // The watch as accepted; meaningful after OK.
    const DebugWatchEntry& entry() const { return edited; }
    bool isNew() const { return creating; }

    void accept() override;

private:
    void buildForm();
    QWidget* buildAdvancedSection();
    void fillConsoleBox();
    void fillDomainBox();
    void followDomain();
    void setAdvancedShown(bool shown);
    // Reads the widgets into edited; false when a check fails (the
    // feedback line says why).
    bool takeWidgets();
    void showFeedback(const QString& text);

    const DebugWatchEntry original;
    DebugWatchEntry edited;
    const bool creating;
    const DebugWatchContext opened;
    const CurrentContext current;
    bool addressEdited = false;

    QLineEdit* nameField = nullptr;
    QLineEdit* addressField = nullptr;
    QComboBox* widthBox = nullptr;
    QToolButton* advancedButton = nullptr;
    QWidget* advancedSection = nullptr;
    QComboBox* consoleBox = nullptr;
    QComboBox* domainBox = nullptr;
    QComboBox* formatBox = nullptr;
    QComboBox* orderBox = nullptr;
    QLabel* feedback = nullptr;
};
