/*
 * Lists Lua scripts beside a source editor and a log, and turns clicks into start and stop
 * commands sent through commandRequested. Reading, preparing and saving run as jobs whose results
 * return to the finish methods by script id. Each script has an operation, which locks its
 * controls while work is under way, and a status, which applyScriptStates takes from incoming
 * messages. A start passes from runScript through a job to finishPreparation, which emits the
 * command; a state message or commandRejected then ends the wait. The editor shows one script at a
 * time, and commitEditorText carries its text back into that script.
 */
#include "ui/lua_scripts_dialog.h"

#include "app/text_lookup.h"
#include "scripting/external_editor.h"
#include "scripting/script_file.h"
#include "scripting/script_images.h"
#include "ui/lua_api_hints.h"
#include "ui/lua_source_editor.h"
#include "app/plain_tool_tip.h"
#include "ui/user_prompts.h"
#include "ui/window_room.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Script rows and log items both keep their script id under this role; the line role is for log
// items alone.
constexpr int kIdRole = Qt::UserRole;
constexpr int kLineRole = Qt::UserRole + 1;
// The UTF-8 byte order mark. sourceText hides it from the editor and commitEditorText puts it
// back.
const QByteArray kSignature = QByteArrayLiteral("\xEF\xBB\xBF");

QString text(const char* source)
{
    return translateText(QString::fromUtf8(source));
}

QPushButton* addButton(QHBoxLayout* row, const QString& label, const QString& objectName)
{
    auto* button = new QPushButton(label);
    button->setObjectName(objectName);
    // In a dialog a push button is auto-default unless told otherwise, and Enter pressed in
    // another field could then click it.
    button->setAutoDefault(false);
    button->setDefault(false);
    row->addWidget(button);
    return button;
}

// Calls done with the job's result on the GUI thread; the watcher goes once
// its result was taken.
template <typename Result, typename Done>
void whenFinished(QObject* owner, QFuture<Result> future, Done done)
{
    // The owner is both parent and connection context: when it is destroyed first, the watcher
    // goes with it and `done` is never called, though the job itself may still run to its end.
    auto* watcher = new QFutureWatcher<Result>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, done = std::move(done)]() mutable {
        // The watcher is emitting this very signal, so it may only be deleted later, from the
        // event loop.
        watcher->deleteLater();
        done(watcher->result());
    });
    // Set after the connection, so that the end of a job that finishes at once is not missed.
    watcher->setFuture(future);
}

QString statusText(qint32 status)
{
    // A status that is neither Running nor Error reads as stopped.
    switch (status) {
    case ScriptMessage::Running:
        return text("Работает");
    case ScriptMessage::Error:
        return text("Ошибка");
    default:
        return text("Остановлен");
    }
}

QString sourceText(const QByteArray& source)
{
    return QString::fromUtf8(source.startsWith(kSignature) ? source.mid(kSignature.size()) : source);
}

} // namespace

LuaScriptsDialog::LuaScriptsDialog(UserPrompts& prompts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , prompts(prompts)
{
    setObjectName(QStringLiteral("luaScriptsDialog"));
    setWindowTitle(text("Lua-скрипты"));
    setModal(false);
    // The builders below reach this layout through layout() and append to it, so their order is
    // the order from top to bottom. applyEnablingRules comes last because it touches widgets from
    // all of them.
    new QVBoxLayout(this);
    buildButtons();
    buildScriptList();
    buildLog();
    buildEditorPanel();
    // The editor panel and a chosen API hint, which may wrap, grow the
    // window rather than overlap.
    new WindowRoom(*this);
    resize(QSize(690, 430).expandedTo(minimumSize()));
    applyEnablingRules();
}

LuaScriptsDialog::~LuaScriptsDialog() = default;

void LuaScriptsDialog::buildButtons()
{
    auto* row = new QHBoxLayout;
    openButton = addButton(row, text("Открыть скрипт…"), QStringLiteral("luaOpen"));
    runButton = addButton(row, text("Запустить скрипт"), QStringLiteral("luaRun"));
    stopButton = addButton(row, text("Остановить"), QStringLiteral("luaStop"));
    restartButton = addButton(row, text("Перезапустить скрипт"), QStringLiteral("luaRestart"));
    row->addStretch(1);
    removeButton = addButton(row, text("Убрать"), QStringLiteral("luaRemove"));
    // The buttons were made without a parent; adding the row to the dialog's layout gives them
    // one.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    connect(openButton, &QPushButton::clicked, this, &LuaScriptsDialog::openScript);
    connect(runButton, &QPushButton::clicked, this, &LuaScriptsDialog::runScript);
    // Restart shares the slot of Run: runScript does not look at whether the script is running,
    // and the enabling rules decide which of the two buttons can be clicked.
    connect(restartButton, &QPushButton::clicked, this, &LuaScriptsDialog::runScript);
    connect(stopButton, &QPushButton::clicked, this, &LuaScriptsDialog::stopScript);
    connect(removeButton, &QPushButton::clicked, this, &LuaScriptsDialog::removeScript);
}

void LuaScriptsDialog::buildScriptList()
{
    scriptList = new QTreeWidget(this);
    scriptList->setObjectName(QStringLiteral("luaScripts"));
    scriptList->setColumnCount(2);
    scriptList->setHeaderLabels({text("Скрипт"), text("Состояние")});
    scriptList->setRootIsDecorated(false);
    scriptList->setItemsExpandable(false);
    scriptList->setUniformRowHeights(true);
    scriptList->header()->setStretchLastSection(false);
    scriptList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    scriptList->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    scriptList->setMinimumHeight(72);
    scriptList->setMaximumHeight(152);
    layout()->addWidget(scriptList);
    connect(scriptList, &QTreeWidget::currentItemChanged, this, &LuaScriptsDialog::handleCurrentRowChanged);

    unavailableNotice = new QLabel(text("Запуск Lua сейчас недоступен."), this);
    unavailableNotice->setObjectName(QStringLiteral("luaUnavailable"));
    unavailableNotice->setTextFormat(Qt::PlainText);
    layout()->addWidget(unavailableNotice);
}

void LuaScriptsDialog::buildLog()
{
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(text("Журнал скриптов"), this);
    row->addWidget(label);
    row->addStretch(1);
    QPushButton* clear = addButton(row, text("Очистить журнал"), QStringLiteral("luaClearLog"));
    static_cast<QVBoxLayout*>(layout())->addLayout(row);

    logList = new QListWidget(this);
    logList->setObjectName(QStringLiteral("luaLog"));
    logList->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // All rows are taken to be equally high, which holds because logMessage folds line breaks into
    // blanks.
    logList->setUniformItemSizes(true);
    logList->setMinimumHeight(80);
    label->setBuddy(logList);
    static_cast<QVBoxLayout*>(layout())->addWidget(logList, 1);
    connect(clear, &QPushButton::clicked, logList, &QListWidget::clear);
    connect(logList, &QListWidget::itemActivated, this, &LuaScriptsDialog::activateLogItem);
}

void LuaScriptsDialog::buildEditorPanel()
{
    editorToggle = new QToolButton(this);
    editorToggle->setObjectName(QStringLiteral("luaEditorToggle"));
    editorToggle->setText(text("Редактор Lua"));
    editorToggle->setCheckable(true);
    editorToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    editorToggle->setArrowType(Qt::RightArrow);
    static_cast<QVBoxLayout*>(layout())->addWidget(editorToggle, 0, Qt::AlignLeft);

    editorPanel = new QWidget(this);
    auto* panelLayout = new QVBoxLayout(editorPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    editor = new LuaSourceEditor(editorPanel);
    editor->setMinimumHeight(150);
    panelLayout->addWidget(editor, 1);
    auto* row = new QHBoxLayout;
    saveButton = addButton(row, text("Сохранить скрипт"), QStringLiteral("luaSave"));
    externalEditorButton = addButton(row, text("Внешний редактор"), QStringLiteral("luaExternalEditor"));
    row->addStretch(1);
    auto* hintLabel = new QLabel(editorPanel);
    hintLabel->setObjectName(QStringLiteral("luaApiHint"));
    row->addWidget(createLuaApiHintsButton(hintLabel, editorPanel));
    panelLayout->addLayout(row);
    panelLayout->addWidget(hintLabel);
    editorPanel->hide();
    // The open panel gets two parts of the spare height and the log one.
    static_cast<QVBoxLayout*>(layout())->addWidget(editorPanel, 2);

    connect(editorToggle, &QToolButton::toggled, this, [this](bool on) {
        editorToggle->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
        editorPanel->setVisible(on);
    });
    connect(saveButton, &QPushButton::clicked, this, [this] { saveScript(false); });
    connect(externalEditorButton, &QPushButton::clicked, this, [this] { saveScript(true); });
    // This signal tells only of a change between unmodified and modified, not of each keystroke;
    // the text itself is fetched later by commitEditorText.
    connect(editor->document(), &QTextDocument::modificationChanged, this, &LuaScriptsDialog::handleEditorModified);
}

void LuaScriptsDialog::setScriptsContextProvider(std::function<quint64()> provider)
{
    contextProvider = std::move(provider);
}

void LuaScriptsDialog::setScriptsDirectoryProvider(std::function<QString()> provider)
{
    directoryProvider = std::move(provider);
}

void LuaScriptsDialog::bumpRevision()
{
    // A preparation under way compares this number with the one it began with, so a bump cancels
    // the start: begun at 4 and finished at 5, it sends no command.
    ++revision;
}

void LuaScriptsDialog::setScriptingAvailable(bool value, const QString& reason)
{
    const QString notice = text("Запуск Lua сейчас недоступен.");
    // The notice is set before the early return, so a new reason shows even when the availability
    // stays the same.
    unavailableNotice->setText(reason.isEmpty() ? notice : notice + QLatin1Char(' ') + reason);
    if (value == available)
        return;
    available = value;
    // Losing availability cancels the starts being prepared, even if scripting is available again
    // before their jobs end.
    if (!available)
        ++revision;
    applyEnablingRules();
}

LuaScriptsDialog::Entry* LuaScriptsDialog::currentEntry()
{
    // The pointer leads into the `scripts` container and holds only until a script is added or
    // removed. That is why jobs carry the id and look the script up again.
    const QTreeWidgetItem* item = scriptList->currentItem();
    return item ? findEntry(item->data(0, kIdRole).toULongLong()) : nullptr;
}

LuaScriptsDialog::Entry* LuaScriptsDialog::findEntry(quint64 scriptId)
{
    const auto found = std::find_if(scripts.begin(), scripts.end(),
                                    [scriptId](const Entry& entry) { return entry.scriptId == scriptId; });
    return found == scripts.end() ? nullptr : &*found;
}

void LuaScriptsDialog::refreshRow(const Entry& entry)
{
    const QString name = QFileInfo(entry.path).fileName();
    entry.item->setText(0, entry.modified ? name + QStringLiteral(" *") : name);
    entry.item->setToolTip(0, plainToolTip(entry.path));
    // An operation under way hides the status, which shows again once the script is idle.
    switch (entry.operation) {
    case Operation::Idle:
        entry.item->setText(1, statusText(entry.status));
        break;
    case Operation::Reading:
        entry.item->setText(1, text("Чтение скрипта…"));
        break;
    case Operation::Preparing:
        entry.item->setText(1, text("Подготовка скрипта…"));
        break;
    case Operation::Saving:
        entry.item->setText(1, text("Сохранение скрипта…"));
        break;
    case Operation::Starting:
        entry.item->setText(1, text("Запуск скрипта…"));
        break;
    case Operation::Stopping:
        entry.item->setText(1, text("Остановка скрипта…"));
        break;
    }
}

void LuaScriptsDialog::applyEnablingRules()
{
    // An idle running script can be restarted or stopped, but not removed. While it is starting
    // only Stop works, and in the other operations none of the script's own buttons does. The
    // editor is read-only whenever the script is not idle, so its text cannot drift from the bytes
    // a job was given.
    const Entry* entry = currentEntry();
    const bool idle = entry && entry->operation == Operation::Idle;
    const bool running = entry && entry->status == ScriptMessage::Running;
    const bool loaded = entry && entry->loaded;
    openButton->setEnabled(int(scripts.size()) < maximumScripts && !fileDialogOpen);
    runButton->setEnabled(idle && available && !running);
    restartButton->setEnabled(idle && available && running);
    stopButton->setEnabled((entry && entry->operation == Operation::Starting) || (idle && running));
    removeButton->setEnabled(idle && !running);
    editor->setReadOnly(!(idle && loaded));
    saveButton->setEnabled(idle && loaded && entry->modified);
    externalEditorButton->setEnabled(idle && loaded);
    unavailableNotice->setVisible(!available);
}

void LuaScriptsDialog::openScript()
{
    if (fileDialogOpen || int(scripts.size()) >= maximumScripts)
        return;
    // Without a provider, or when its folder does not exist, the file dialog is given an empty
    // folder.
    QString folder = directoryProvider ? directoryProvider() : QString();
    if (!QFileInfo(folder).isDir())
        folder.clear();
    // Blocks a second file dialog, through the button as well as through the check at the top.
    fileDialogOpen = true;
    applyEnablingRules();
    const QString chosen
        = prompts.openFileName(this, text("Открыть скрипт…"), folder, text("Скрипты Lua (*.lua);;Все файлы (*)"));
    fileDialogOpen = false;
    applyEnablingRules();
    addScriptFile(chosen);
}

// Paths are compared exactly: on this system a.lua and A.lua are two files.
void LuaScriptsDialog::addScriptFile(const QString& path)
{
    if (path.isEmpty() || int(scripts.size()) >= maximumScripts)
        return;
    // "/a/b/../x.lua" and "/a/x.lua" become one path, and a file already listed is selected
    // instead of added twice. Symbolic links are not resolved, so a link and its target count as
    // two scripts.
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (const Entry& entry : scripts) {
        if (entry.path == clean) {
            scriptList->setCurrentItem(entry.item);
            return;
        }
    }
    Entry entry;
    entry.scriptId = nextId++;
    entry.path = clean;
    entry.item = new QTreeWidgetItem;
    entry.item->setData(0, kIdRole, entry.scriptId);
    entry.item->setData(1, kIdRole, clean);
    // The script must be in `scripts` before its row becomes current, since
    // handleCurrentRowChanged looks it up by id. The local copy stays usable afterwards, while a
    // reference into the container might not.
    scripts.push_back(entry);
    scriptList->addTopLevelItem(entry.item);
    refreshRow(entry);
    scriptList->setCurrentItem(entry.item);
    applyEnablingRules();

    const quint64 id = entry.scriptId;
    whenFinished(this, runScriptFileJob([clean] { return readScriptSource(clean); }),
                 [this, id](const ScriptSourceResult& result) { finishReading(id, result); });
}

void LuaScriptsDialog::finishReading(quint64 scriptId, const ScriptSourceResult& result)
{
    // The script may be gone by the time a job ends; its result is then dropped.
    Entry* entry = findEntry(scriptId);
    if (!entry)
        return;
    entry->operation = Operation::Idle;
    if (!result.error.isEmpty()) {
        entry->status = ScriptMessage::Error;
        logFor(*entry, result.error);
    } else {
        // After a read the working text and the known disk contents are the same. They part when
        // edits are committed and meet again after a save.
        entry->source = result.bytes;
        entry->diskBytes = result.bytes;
        entry->loaded = true;
        if (editorScriptId == scriptId)
            showInEditor(entry);
    }
    refreshRow(*entry);
    applyEnablingRules();
}

// Run and Restart: a script without unsaved edits starts from the file as
// it is now, one with edits from the editor's text.
void LuaScriptsDialog::runScript()
{
    Entry* entry = currentEntry();
    if (!entry || !available || entry->operation != Operation::Idle)
        return;
    // Brings the editor's text into entry->source, which is copied for the job below.
    commitEditorText();
    const bool reread = !entry->modified;
    // Context and revision are taken now, not when the job ends: the revision shows whether the
    // start is still wanted, and the context travels in the command as it was at the click.
    const quint64 context = contextProvider ? contextProvider() : 0;
    const quint64 startRevision = revision;
    entry->operation = Operation::Preparing;
    refreshRow(*entry);
    applyEnablingRules();

    const quint64 id = entry->scriptId;
    const QString path = entry->path;
    const QByteArray source = entry->source;
    whenFinished(this, runScriptFileJob([path, source, reread] { return prepareScript(path, source, reread); }),
                 [this, id, startRevision, reread, context](const ScriptPrepareResult& result) {
                     finishPreparation(id, startRevision, reread, context, result);
                 });
}

void LuaScriptsDialog::finishPreparation(quint64 scriptId, quint64 startRevision, bool reread, quint64 context,
                                         const ScriptPrepareResult& result)
{
    Entry* entry = findEntry(scriptId);
    if (!entry)
        return;
    entry->operation = Operation::Idle;
    const auto settle = [this, entry] {
        refreshRow(*entry);
        applyEnablingRules();
    };
    if (revision != startRevision || !available) {
        logFor(*entry, text("Запуск скрипта отменён."));
        settle();
        return;
    }
    if (!result.failure.isEmpty()) {
        // On a restart the earlier run goes on, so a failed preparation must not mark a running
        // script as failed. The same holds for the error further down.
        if (entry->status != ScriptMessage::Running)
            entry->status = ScriptMessage::Error;
        logFor(*entry, result.failure);
        settle();
        return;
    }
    // The prepared text is taken over before an error in it is logged, so the logged line number
    // fits the text the editor shows.
    const bool changed = result.source != entry->source;
    entry->source = result.source;
    // Only a text read from the file says what is on disk. A start from unsaved edits leaves
    // diskBytes alone, and the script stays modified.
    if (reread)
        entry->diskBytes = result.source;
    entry->loaded = true;
    if (changed && editorScriptId == scriptId)
        showInEditor(entry);
    if (!result.error.isEmpty()) {
        if (entry->status != ScriptMessage::Running)
            entry->status = ScriptMessage::Error;
        logFor(*entry, result.error, result.errorLine);
        settle();
        return;
    }
    // Must be set before the emit: commandRejected may be called inside it and goes back to Idle
    // only from Starting.
    entry->operation = Operation::Starting;
    settle();

    ScriptCommand command;
    command.kind = ScriptCommand::Start;
    command.scriptId = qint64(entry->scriptId);
    command.path = entry->path;
    command.source = result.source;
    command.images = result.images;
    command.contextGeneration = context;
    // The main window may refuse it from inside the emit: nothing after.
    emit commandRequested(command);
}

void LuaScriptsDialog::stopScript()
{
    Entry* entry = currentEntry();
    if (!entry)
        return;
    const bool starting = entry->operation == Operation::Starting;
    if (!starting && !(entry->operation == Operation::Idle && entry->status == ScriptMessage::Running))
        return;
    // Remembers where a refused stop has to return to: Starting when the start was still
    // unanswered, otherwise Idle.
    entry->stopWhileStarting = starting;
    // The new state is in place before the command goes out, as a refusal may come back during the
    // emit.
    entry->operation = Operation::Stopping;
    refreshRow(*entry);
    applyEnablingRules();

    ScriptCommand command;
    command.kind = ScriptCommand::Stop;
    command.scriptId = qint64(entry->scriptId);
    command.path = entry->path;
    emit commandRequested(command);
}

void LuaScriptsDialog::removeScript()
{
    Entry* entry = currentEntry();
    if (!entry || entry->operation != Operation::Idle || entry->status == ScriptMessage::Running)
        return;
    if (entry->modified
        && !prompts.confirm(this, windowTitle(),
                            text("Убрать скрипт %1 и потерять несохранённые правки?").arg(entry->item->text(0)),
                            QString(), QMessageBox::Discard))
        return;
    // No script is in the editor from here on, so the row change caused by the removal does not
    // commit the removed script's text.
    editorScriptId = 0;
    // The row is read out before the erase, which moves later scripts into this place and leaves
    // `entry` pointing at another one or past the end. The script leaves the container before its
    // row is deleted, so no entry holds a dead row while the list changes its current one.
    QTreeWidgetItem* item = entry->item;
    scripts.erase(scripts.begin() + (entry - scripts.data()));
    delete item;
    // Called in any case, so that editor and buttons are right whether or not the deletion changed
    // the current row; with no script left the editor becomes empty.
    handleCurrentRowChanged();
}

void LuaScriptsDialog::saveScript(bool thenExternalEditor)
{
    Entry* entry = currentEntry();
    if (!entry || !entry->loaded || entry->operation != Operation::Idle)
        return;
    // Without edits nothing is written, and the external editor opens at once.
    if (!entry->modified) {
        if (thenExternalEditor)
            launchEditor(*entry);
        return;
    }
    if (thenExternalEditor
        && !prompts.confirm(this, windowTitle(), text("Сохранить правки скрипта перед открытием во внешнем редакторе?"),
                            QString(), QMessageBox::Save))
        return;
    commitEditorText();
    // Measured after the commit, because bringing back CR LF adds a byte for each line end: a text
    // just under the limit in the editor can be over it in the file. The script stays idle and
    // modified, so it can be shortened and saved again.
    if (entry->source.size() > kScriptSourceMaxBytes) {
        logFor(*entry, text("Размер скрипта превышает 256 КиБ."));
        return;
    }
    entry->operation = Operation::Saving;
    refreshRow(*entry);
    applyEnablingRules();

    const quint64 id = entry->scriptId;
    const QString path = entry->path;
    const QByteArray saved = entry->source;
    // The last known disk contents go along with the new bytes, so the job has both at hand.
    const QByteArray expected = entry->diskBytes;
    whenFinished(this, runScriptFileJob([path, saved, expected] { return saveScriptSource(path, saved, expected); }),
                 [this, id, saved, thenExternalEditor](const QString& error) {
                     finishSave(id, saved, thenExternalEditor, error);
                 });
}

void LuaScriptsDialog::finishSave(quint64 scriptId, const QByteArray& saved, bool thenExternalEditor,
                                  const QString& error)
{
    Entry* entry = findEntry(scriptId);
    if (!entry)
        return;
    entry->operation = Operation::Idle;
    // After a failed save the script stays modified and diskBytes keeps its old value, so the save
    // can be tried again.
    if (!error.isEmpty()) {
        logFor(*entry, error);
    } else {
        entry->modified = false;
        entry->diskBytes = saved;
        // The user may have selected another script during the save; that one's modified mark must
        // stay as it is.
        if (editorScriptId == scriptId)
            editor->document()->setModified(false);
    }
    refreshRow(*entry);
    applyEnablingRules();
    // Comes last and only after a successful save, so the external editor finds the edits in the
    // file.
    if (error.isEmpty() && thenExternalEditor)
        launchEditor(*entry);
}

void LuaScriptsDialog::launchEditor(const Entry& entry)
{
    if (!launchExternalEditor(entry.path))
        logFor(entry, text("Не удалось открыть внешний редактор."));
}

void LuaScriptsDialog::showInEditor(const Entry* entry)
{
    editorScriptId = entry ? entry->scriptId : 0;
    // Filling the editor changes the document's modified flag, and handleEditorModified would take
    // that for an edit by the user.
    loadingEditor = true;
    editor->setExtraSelections({});
    editor->setPlainText(entry ? sourceText(entry->source) : QString());
    // Loading the text clears the flag, so a script with unsaved edits gets it back here.
    editor->document()->setModified(entry && entry->modified);
    loadingEditor = false;
}

// The editor's text in the file's own style: CR LF when the file has it
// anywhere, and the UTF-8 signature when the file begins with one.
void LuaScriptsDialog::commitEditorText()
{
    // The owner of the text is the script in the editor, not the current row: on a row change the
    // list already names the new script while the editor still holds the old one's text.
    Entry* entry = findEntry(editorScriptId);
    // An unmodified script keeps its bytes exactly as read, mixed line ends included.
    if (!entry || !entry->modified)
        return;
    QByteArray bytes = editor->toPlainText().toUtf8();
    if (entry->diskBytes.contains("\r\n")) {
        // Pairs are first reduced to LF, as a CR LF already in the text would otherwise become CR
        // CR LF. A file with "a\r\nb\nc" is read as having CR LF, so after an edit all its lines
        // end that way.
        bytes.replace("\r\n", "\n");
        bytes.replace("\n", "\r\n");
    }
    if (entry->diskBytes.startsWith(kSignature) && !bytes.startsWith(kSignature))
        bytes.prepend(kSignature);
    entry->source = bytes;
}

void LuaScriptsDialog::handleCurrentRowChanged()
{
    // The order matters: showInEditor replaces the text, and edits not committed before it would
    // be lost.
    commitEditorText();
    showInEditor(currentEntry());
    applyEnablingRules();
}

void LuaScriptsDialog::handleEditorModified(bool modified)
{
    if (loadingEditor)
        return;
    Entry* entry = findEntry(editorScriptId);
    if (!entry)
        return;
    entry->modified = modified;
    refreshRow(*entry);
    applyEnablingRules();
}

void LuaScriptsDialog::applyScriptStates(const QList<ScriptMessage>& messages)
{
    // States are applied in a first pass, which also counts the texts, and the texts are logged in
    // a second.
    bool changed = false;
    qsizetype logged = 0;
    for (const ScriptMessage& message : messages) {
        if (!message.text.isEmpty())
            ++logged;
        if (message.kind == ScriptMessage::Log)
            continue;
        Entry* entry = findEntry(message.scriptId);
        // A message for a removed script changes no state, but its text is still logged below.
        if (!entry)
            continue;
        // Any state message answers a start. A stop is answered only by Stopped, so a late Running
        // from the start before it does not free the buttons too early.
        if (entry->operation == Operation::Starting
            || (entry->operation == Operation::Stopping && message.kind == ScriptMessage::Stopped)) {
            entry->operation = Operation::Idle;
            entry->stopWhileStarting = false;
        }
        entry->status = message.kind;
        refreshRow(*entry);
        changed = true;
    }
    // Only the newest entries would survive the log's bound.
    qsizetype skip = std::max<qsizetype>(0, logged - maximumLogEntries);
    for (const ScriptMessage& message : messages) {
        if (message.text.isEmpty())
            continue;
        // With a bound of 100 and 130 texts, the first 30 are passed over instead of being added
        // and deleted again.
        if (skip > 0) {
            --skip;
            continue;
        }
        logMessage(message);
    }
    if (changed)
        applyEnablingRules();
}

void LuaScriptsDialog::commandRejected(const ScriptCommand& command, const QString& message)
{
    // Only the operation is taken back, not the status, so a script whose restart was refused
    // still counts as running. The refusal is logged with the command's own path, even if the
    // script is gone.
    if (Entry* entry = findEntry(quint64(command.scriptId))) {
        if (entry->operation == Operation::Stopping)
            entry->operation = entry->stopWhileStarting ? Operation::Starting : Operation::Idle;
        else if (entry->operation == Operation::Starting)
            entry->operation = Operation::Idle;
        entry->stopWhileStarting = false;
        refreshRow(*entry);
    }
    ScriptMessage entry;
    entry.scriptId = quint64(command.scriptId);
    entry.path = command.path;
    entry.kind = ScriptMessage::Error;
    entry.text = message;
    logMessage(entry);
    applyEnablingRules();
}

bool LuaScriptsDialog::confirmDiscardEdits()
{
    // Only asks: nothing is saved or dropped here. Without unsaved edits the answer is true and no
    // question appears.
    QStringList names;
    for (const Entry& entry : scripts) {
        if (entry.modified)
            names.append(QFileInfo(entry.path).fileName());
    }
    if (names.isEmpty())
        return true;
    return prompts.confirm(parentWidget(), windowTitle(), text("Закрыть эмулятор и потерять несохранённые правки Lua?"),
                           names.join(QLatin1Char('\n')), QMessageBox::Discard);
}

void LuaScriptsDialog::logFor(const Entry& entry, const QString& message, qint32 line)
{
    ScriptMessage own;
    own.scriptId = entry.scriptId;
    own.path = entry.path;
    own.kind = ScriptMessage::Error;
    own.text = message;
    own.line = line;
    logMessage(own);
}

void LuaScriptsDialog::logMessage(const ScriptMessage& message)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    // What a script prints is shown word for word; other messages are looked up for translation.
    QString body = message.kind == ScriptMessage::Log ? message.text : translateText(message.text);
    if (body.size() > maximumEntryLength)
        body.truncate(maximumEntryLength);
    QString place = QFileInfo(message.path).fileName();
    // Gives "a.lua:12 · message", without the number when the line is 0 or less, and the message
    // alone when there is no path.
    if (!place.isEmpty() && message.line > 0)
        place += QLatin1Char(':') + QString::number(message.line);
    const QString entry = place.isEmpty() ? body : QStringLiteral("%1 · %2").arg(place, body);

    QScrollBar* bar = logList->verticalScrollBar();
    // Must be read before the list changes, since a new item moves the maximum. A user who has
    // scrolled up to read is not pulled down.
    const bool atEnd = bar->value() == bar->maximum();
    trimLog(1);
    // The row holds the entry on one line; the tool tip keeps its line breaks.
    auto* item = new QListWidgetItem(QString(entry).replace(whiteSpace, QStringLiteral(" ")));
    item->setToolTip(plainToolTip(entry));
    item->setData(kIdRole, message.scriptId);
    item->setData(kLineRole, message.line);
    if (message.kind == ScriptMessage::Error)
        item->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    logList->addItem(item);
    if (atEnd)
        logList->scrollToBottom();
}

// Makes room for `room` more entries within the bound.
void LuaScriptsDialog::trimLog(int room)
{
    // With a bound of 100 and 100 entries, room for one removes the oldest and leaves 99. takeItem
    // hands the item over to the caller, hence the delete.
    while (logList->count() > maximumLogEntries - room)
        delete logList->takeItem(0);
}

void LuaScriptsDialog::activateLogItem(QListWidgetItem* item)
{
    const int line = item->data(kLineRole).toInt();
    Entry* entry = findEntry(item->data(kIdRole).toULongLong());
    // Entries without a line, and those of scripts removed or not read yet, lead nowhere.
    if (line <= 0 || !entry || !entry->loaded)
        return;
    // Selecting the row loads the script into the editor, so it has to come before the jump to the
    // line.
    scriptList->setCurrentItem(entry->item);
    editorToggle->setChecked(true);
    editor->goToLine(line);
}
