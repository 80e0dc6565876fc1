#pragma once

#include "input/controls_page.h"

#include <QDialog>

class InputManager;
class QLabel;

// The least settings dialog of "Управление…": the controls page in a
// scroll area, a message label and OK/Cancel. OK validates and applies;
// Cancel and closing write nothing.
class ControlsDialog : public QDialog {
    Q_OBJECT

public:
    // What the window keeps between openings.
    struct Memory {
        bool kept = false;
        ControlsPage::ViewState state;
    };

    ControlsDialog(InputManager* input, bool hardwareLocked, const Memory& memory, QWidget* parent = nullptr);

    ControlsPage* page() const { return m_page; }
    QLabel* messageLabel() const { return m_message; }
    Memory memory() const { return {true, m_page->viewState()}; }

    void accept() override;
    void done(int result) override;

private:
    void showMessage(const QString& message, bool error);

    ControlsPage* m_page = nullptr;
    QLabel* m_message = nullptr;
};
