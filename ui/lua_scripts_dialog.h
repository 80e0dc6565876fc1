#pragma once

#include "scripting/script_command.h"
#include "scripting/script_message.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

class LuaSourceEditor;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class UserPrompts;
struct ScriptPrepareResult;
struct ScriptSourceResult;

// The scripts window: up to eight script files with their run states, a log
// of what they and the script host report, a source editor that saves
// without losing the file's line endings or signature, and an external
// editor. It never runs Lua nor calls the session: starts and stops leave as
// commandRequested, and the states come back through applyScriptStates.
// File work runs in background jobs whose results find their row again by
// id; a removed row drops them. Closing only hides the window.
class LuaScriptsDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int maximumScripts = 8;
    static constexpr int maximumLogEntries = 250;
    static constexpr int maximumEntryLength = 2048;

    LuaScriptsDialog(UserPrompts& prompts, QWidget* parent);
    ~LuaScriptsDialog() override;

    // The counter a start is made for; without one the session takes its own.
    void setScriptsContextProvider(std::function<quint64()> provider);
    // The folder the open-file dialog starts in.
    void setScriptsDirectoryProvider(std::function<QString()> provider);
    // Cancels the preparations in flight: their starts are never sent.
    void bumpRevision();
    // The reason, when given, follows the notice of unavailability.
    void setScriptingAvailable(bool available, const QString& reason = {});
    void applyScriptStates(const QList<ScriptMessage>& messages);
    // Undoes the row's pending start or stop and logs the message.
    void commandRejected(const ScriptCommand& command, const QString& message);
    // The exit guard: true when no row holds unsaved edits or the user
    // agrees to lose them.
    bool confirmDiscardEdits();

    // Adds the file as the last row, or selects its row when the path is
    // listed already; ignored with eight rows.
    void addScriptFile(const QString& path);

signals:
    void commandRequested(ScriptCommand command);

private:
    enum class Operation { Idle, Reading, Preparing, Saving, Starting, Stopping };

    struct Entry {
        quint64 scriptId = 0;
        QString path;
        QTreeWidgetItem* item = nullptr;
        QByteArray source;
        QByteArray diskBytes;
        Operation operation = Operation::Reading;
        qint32 status = ScriptMessage::Stopped;
        bool modified = false;
        bool loaded = false;
        bool stopWhileStarting = false;
    };

    void buildButtons();
    void buildScriptList();
    void buildLog();
    void buildEditorPanel();

    Entry* currentEntry();
    Entry* findEntry(quint64 scriptId);
    void refreshRow(const Entry& entry);
    void applyEnablingRules();

    void openScript();
    void finishReading(quint64 scriptId, const ScriptSourceResult& result);
    void runScript();
    void finishPreparation(quint64 scriptId, quint64 startRevision, bool reread, quint64 context,
                           const ScriptPrepareResult& result);
    void stopScript();
    void removeScript();
    void saveScript(bool thenExternalEditor);
    void finishSave(quint64 scriptId, const QByteArray& saved, bool thenExternalEditor, const QString& error);
    void launchEditor(const Entry& entry);

    void showInEditor(const Entry* entry);
    void commitEditorText();
    void handleCurrentRowChanged();
    void handleEditorModified(bool modified);

    void logMessage(const ScriptMessage& message);
    void logFor(const Entry& entry, const QString& text, qint32 line = 0);
    void trimLog(int room);
    void activateLogItem(QListWidgetItem* item);

    UserPrompts& prompts;
    std::vector<Entry> scripts;
    quint64 nextId = 1;
    quint64 editorScriptId = 0;
    quint64 revision = 0;
    bool available = false;
    bool fileDialogOpen = false;
    bool loadingEditor = false;
    std::function<quint64()> contextProvider;
    std::function<QString()> directoryProvider;

    QPushButton* openButton = nullptr;
    QPushButton* runButton = nullptr;
    QPushButton* stopButton = nullptr;
    QPushButton* restartButton = nullptr;
    QPushButton* removeButton = nullptr;
    QTreeWidget* scriptList = nullptr;
    QLabel* unavailableNotice = nullptr;
    QListWidget* logList = nullptr;
    QToolButton* editorToggle = nullptr;
    QWidget* editorPanel = nullptr;
    LuaSourceEditor* editor = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* externalEditorButton = nullptr;
};
