#pragma once

#include "recording/tas_command.h"
#include "recording/tas_view_state.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;
class QToolButton;
class QWidget;
class TasGrid;
class TasTableModel;
class UserPrompts;

// The window of the TAS input editor. It keeps no project data: every action
// becomes a TasCommand emitted through command(), and the window shows the
// view states the main window hands to applyViewState.
class TasEditorDialog : public QDialog {
    Q_OBJECT

public:
    TasEditorDialog(UserPrompts& prompts, QWidget* parent = nullptr);
    ~TasEditorDialog() override;

    void applyViewState(const TasViewState& state);
    // True when nothing is unsaved or the user agreed to drop it.
    bool confirmDiscardChanges();

    QString defaultFolder;

    // The first frame and count of the range an editing command applies to.
    struct FrameRange {
        quint64 first = 0;
        quint64 count = 1;
    };
    FrameRange selectedRange() const;
    void runRangeCommand(qint32 kind);
    void selectAllFrames();
    void chooseFrameRange();

    TasGrid* grid() const { return m_grid; }
    TasTableModel* model() const { return m_model; }

signals:
    void command(const TasCommand& command);
    // A view state without a project followed one with a project.
    void projectClosed();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct WideSelection {
        bool active = false;
        quint64 first = 0;
        quint64 count = 0;
    };

    void buildWidgets();
    void buildShortcuts();
    void emitCommand(qint32 kind, quint64 frame = 0, quint64 count = 1, quint64 value = 0);
    bool askDiscard();
    void newProject();
    void openOrImport(bool project);
    void saveOrExport(bool project);
    void addMarker();
    void saveVariant();
    void actOnCurrent(QListWidget* list, qint32 kind);
    void scheduleViewRequest();
    void requestViewWindow();
    void moveSection(bool forward);
    void resetSection(quint64 start);
    void updatePlayerFilter();
    void rebuildPlayersMenu();
    void updateEnabledStates();
    void updateLabels(quint64 previousFrame);
    void fitColumnWidths();
    void showGridContextMenu(const QPoint& position);
    void paintCells(int firstRow, int lastRow, int column, bool value);
    void showWideSelection();
    bool rebuildList(QListWidget* list, const QList<QPair<QString, quint64>>& items);
    bool askText(const QString& title, QString& text);

    UserPrompts& m_prompts;
    TasViewState m_last;
    quint32 m_selectedPlayers = 255;
    quint32 m_availablePlayers = 0;
    quint64 m_requestSequence = 0;
    bool m_viewRequestPending = false;
    WideSelection m_wide;

    TasTableModel* m_model = nullptr;
    TasGrid* m_grid = nullptr;
    QPushButton* m_undo = nullptr;
    QPushButton* m_redo = nullptr;
    QToolButton* m_players = nullptr;
    QMenu* m_playersMenu = nullptr;
    QToolButton* m_locationsToggle = nullptr;
    QPushButton* m_play = nullptr;
    QPushButton* m_recordOver = nullptr;
    QSpinBox* m_frameBox = nullptr;
    QCheckBox* m_follow = nullptr;
    QLabel* m_mode = nullptr;
    QWidget* m_locations = nullptr;
    QListWidget* m_markers = nullptr;
    QListWidget* m_variants = nullptr;
    QLabel* m_notice = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_error = nullptr;
};
