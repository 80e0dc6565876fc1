#pragma once

#include <QDialog>

#include <functional>

class ControlsPage;
class QDialogButtonBox;
class QLabel;
class QListWidget;
class QScrollArea;
class QStackedWidget;

// The frame of the emulator settings dialog: the ten-entry navigation, the
// page stack, the validation label and OK/Cancel. The window fills the
// stack in page order and hands in what runs on the BIOS and controls
// pages' visits and on OK.
class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int pageCount = 10;
    static constexpr int achievementsPage = 4;
    static constexpr int biosPage = 6;
    static constexpr int controlsPage = 7;
    static constexpr int foldersPage = 9;

    explicit SettingsDialog(QWidget* parent);

    QStackedWidget* pages() const { return stack; }
    QLabel* validationLabel() const { return validation; }
    QListWidget* navigationList() const { return navigation; }

    // Page 6's placeholder and page 7's viewport, added at their turn.
    QWidget* addBiosPlaceholder();
    QScrollArea* addControlsViewport();

    // Builds the BIOS page into the placeholder; runs once per opening.
    std::function<void(QWidget*)> buildBiosPage;
    // Creates the controls page inside the viewport on its first visit.
    std::function<ControlsPage*(QScrollArea*)> createControlsPage;
    // Runs on OK; true accepts the dialog.
    std::function<bool()> acceptGate;

    // Selects a page through the navigation rule; the index is clamped.
    void selectPage(int page);
    int currentPage() const;
    ControlsPage* controls() const { return controlsPageWidget; }
    // Shows a controls feedback in the validation label.
    void showFeedback(const QString& text, bool error);

    void accept() override;
    void reject() override;

private:
    void buildNavigation();
    void navigate(int row);

    QListWidget* navigation = nullptr;
    QStackedWidget* stack = nullptr;
    QLabel* validation = nullptr;
    QDialogButtonBox* buttons = nullptr;
    QWidget* biosPlaceholder = nullptr;
    QScrollArea* controlsViewport = nullptr;
    ControlsPage* controlsPageWidget = nullptr;
    bool biosBuilt = false;
};
