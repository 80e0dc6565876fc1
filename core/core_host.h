#pragma once

#include "cheats/cheat_store.h"
#include "core/achievement_memory.h"
#include "core/controller_types.h"
#include "core/core_api_table.h"
#include "core/core_host_types.h"
#include "core/core_debug_access.h"
#include "core/debugger_hooks.h"
#include "core/disc_drive.h"
#include "core/frame_image_pool.h"
#include "core/movie_playback.h"
#include "core/recording_frames.h"
#include "core/save_ram_files.h"
#include "core/state_files.h"
#include "media/paprium_music.h"
#include "media/rom_archive.h"

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QLibrary>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

struct CartridgeFacts;
class LinkCable;

// One emulated console: the loaded core module, the table of its entry points,
// the callbacks, the frame and the loaded game; whole capabilities are classes
// it holds. Created, used and destroyed on the emulation thread only; the
// core's callbacks find their console through current().
class CoreHost {
public:
    static constexpr int kChannelCount = 40;
    static constexpr int kPortCount = 8;
    static constexpr int kPointerCount = 3;
    static constexpr int kMaxMemoryDescriptors = 8;
    static constexpr int kStateSlotCount = 10;
    static constexpr qsizetype kAudioBufferLimit = 768000;

    // A primary console when owner is null; otherwise the link peer that
    // owner holds. Binds nothing and cannot fail.
    CoreHost(const QString& corePath, const QString& dataDirectory, CoreHost* owner = nullptr);
    ~CoreHost();

    CoreHost(const CoreHost&) = delete;
    CoreHost& operator=(const CoreHost&) = delete;

    // ---- Binding -----------------------------------------------------------

    // Binds the module; true also when it was bound before. On failure the
    // console stays unbound and the next call tries again.
    bool load(QString* error);

    // Hands a game to the bound core, then reads its audio/video timing.
    // False when the core refuses the game; the caller reports it.
    bool loadCoreGame(const retro_game_info& game);

    // Closes the game, whether or not one is loaded.
    void unloadGame();

    // The console the core's callbacks serve on this thread.
    static CoreHost* current();
    // The one primary console of the process, or null.
    static CoreHost* primary();

    // ---- Callbacks handed to the core --------------------------------------

    static bool environmentCallback(unsigned command, void* data);
    static void videoRefreshCallback(const void* data, unsigned width, unsigned height, size_t pitch);
    static void audioSampleCallback(int16_t left, int16_t right);
    static size_t audioBatchCallback(const int16_t* data, size_t frames);
    static void inputPollCallback();
    static int16_t inputStateCallback(unsigned port, unsigned device, unsigned index, unsigned id);

    // ---- Frames --------------------------------------------------------------

    // Runs one frame of the console (and of its link peer); nothing without a game.
    void runFrame(bool renderVideo, bool renderAudio);
    // The same without the game-loaded test.
    void runFrameUnchecked(bool renderVideo, bool renderAudio);
    // Whether this console or a console of its peer chain shows interlaced
    // (tall) video.
    bool hasTallVideo();
    // Frames run while suppressed are not presented; nests without limit.
    void beginVideoSuppression();
    void endVideoSuppression();
    // Runs a frame nobody sees; with renderVideo and keepVideo its picture
    // stays the one shown.
    void runHiddenFrame(bool renderVideo, quint8 mode, bool keepVideo, bool renderAudio);
    // Re-creates the picture of the present state without advancing the game.
    bool redrawCurrentFrame();
    // Shows a picture restored by a rewind or a seek.
    void setVideoFrame(const QImage& image, double aspect);
    double aspectRatio() const;
    QSize nativeVideoSize() const;
    QRectF inputViewport() const;

    // What the session presents.
    const QImage& frameImage() const;
    const QImage& spriteHintImage() const;
    const QByteArray& frameAudio() const;

    // ---- Core options and hardware settings ----------------------------------

    bool setCoreOption(const QByteArray& key, const QByteArray& value, QString* error, bool* changed = nullptr);
    bool applyLoadOptions(QString* error, bool applySettings);
    bool setRemoveSpriteLimit(bool on, QString* error, bool* changed = nullptr);
    bool setFastCdLoading(bool on, QString* error, bool* changed = nullptr);
    bool setLowPassFilter(bool on, QString* error);
    bool applyLcdFilter(QString* error, bool* changed = nullptr);
    bool setOverscan(QString* error);
    bool setNtscFilter(int mode, QString* error, bool* changed = nullptr);
    // The Game Gear LCD filter switch.
    bool setLcdFilterEnabled(bool on, QString* error, bool* changed = nullptr);
    bool setRegion(int region, QString* error, bool* changed = nullptr);
    void setAddOnModes(int segaCdMode, int x32Mode);
    bool setAutoFixChecksum(bool on, QString* error);
    void setSpriteHintEnabled(bool on);
    // Whether the core supports the configured CD32X RAM cartridge.
    bool setCd32xRamCart(QString* error);
    // Makes coreImage from romImage, with the header checksum repaired when asked.
    void configureHeaderChecksum();
    DebugCapabilities debugCapabilities();
    void setDebugMasks(quint32 layers, quint64 channels);
    void setDebugChannelGain(unsigned channel, unsigned percent);
    void setDebugBackdrop(quint32 rgb);

    // ---- Data folders, game files and state slots ----------------------------

    QString folderPath(const QString& name) const;
    bool prepareFolders(QString* error);
    QString stateSlotPath(int slot) const;
    QString gameFilePath(const QString& folderName, const QString& suffix) const;
    quint32 occupiedStateSlots() const;

    // ---- Opening games ---------------------------------------------------------

    // Opens the game the user picked: a cartridge from a plain file or from an
    // archive entry (the given entry, else the candidate at archiveIndex, else
    // the only one); MegaLD and CD images go to their own loaders. True when
    // the game runs. On false error holds one message; a failure before the
    // running game's save RAM is written leaves that game running, a later one
    // leaves no game loaded.
    bool loadRom(const QString& path, QString* error, qint32 archiveIndex = -1,
                 const std::optional<ArchiveRomEntry>& archiveEntry = std::nullopt, bool allowPatches = true);
    bool loadSegaCd(const QString& path, QString* error);
    bool loadMegaLd(const QString& path, QString* error);
    // The game name and content digest of the MegaLD game from its image
    // identity and its region's BIOS file.
    void updateMegaLdIdentity();
    // Fills the core's save RAM and RTC from the game's files. False, with the
    // reason, when automatic save RAM writing must stay off for this game.
    bool loadSaveRam(QString* error);
    // Whether a Sega CD BIOS resolves for the disc's region (any region when
    // it has none). An empty folder means the console's "bios" folder.
    bool selectSegaCdBios(const CdImage& disc, QString* error, const QString& biosFolder,
                          const std::array<QString, 3>* choices = nullptr) const;

    // ---- Controller ports and per-frame input ---------------------------------
    // Ports are 0 to 7 and pointer indices 0 to 2; others are ignored
    // (setters return false, queries 0 or false).

    // Setters return whether the setting changed; a change clears the
    // affected button words and sends the setup to the core.
    bool setPortConnected(quint32 port, bool connected);
    bool setPortSixButton(quint32 port, bool sixButton);
    // Port 0 takes no Menacer or Justifier, port 2 only the second
    // Justifier (or the pad again), ports 3 to 7 only pads.
    bool setPortDevice(quint32 port, quint32 kind);
    // Kind 0 is always accepted; adapters are refused while the link cable
    // is on. True when the kind is in force.
    bool setMultitap(quint32 kind, QString* error);
    bool isPortConnected(quint32 port) const;
    bool portSixButton(quint32 port) const;

    // The input of the current frame. A three-button pad drops SELECT, X,
    // L and R; a port without a controller holds no buttons.
    void setPadButtons(quint32 port, quint32 buttons);
    void setPointer(quint32 index, int x, int y, quint8 offScreen);
    void setAnalog(quint32 index, int x, int y);
    // A Pico game's pen, keys and page record, passed on to the core.
    void setPicoInput(const std::array<quint8, 32>& record);
    quint32 picoPage() const;
    bool inputPolled() const;
    bool supportsInputPolled() const;

    // The console of the loaded game; computes and caches its console id.
    InputFamily inputFamily();
    void refreshConsoleId();
    bool isGameGear() const;
    bool isMasterSystem() const;
    // A disc, MegaLD, Sega CD hardware or the Paprium CD mode.
    bool isSegaCdActive() const;
    bool hasJCart() const;
    // What takes effect of the stored settings on the current hardware.
    MultitapKind effectiveMultitap() const;
    PortDeviceKind effectivePortDevice(quint32 port) const;
    // Pad ports of the adapter; the J-Cart pads follow them.
    quint32 portCount() const;
    quint32 playerCount() const;
    // Pushes the controller setup to the core and rebuilds the core input
    // map; force sends all of it.
    void applyControllers(bool force);
    // The record of every connected port; with details also buttons and
    // pointer values.
    PortInputSnapshot portInputSnapshot(bool details);

    // ---- Save RAM files --------------------------------------------------------

    // Writes what is due of the save RAM, RTC and backup RAM files (with
    // force everything that differs). True when nothing had to be written or
    // everything due was written.
    bool writeSaveRam(qint64 nowMs, bool force, QString* error);
    // Writes the running game's save RAM now.
    bool flushSaveRam(QString* error);
    // The periodic write; nowMs is steady-clock milliseconds.
    bool flushSaveRamIfDue(qint64 nowMs, QString* error);
    // Records the backup RAM images of a disc game as their files' contents.
    void loadBackupRam();

    // ---- Services the game loaders call ----------------------------------------

    // Connects the link-cable peer when the switch is on and a game runs.
    bool connectLinkCable(QString* error);
    // Recomputes what a recording of the loaded game must match: the tag
    // and the contract digest.
    void updateRecordingContract();

    // ---- Recording identity (RecordingIdentity, RecordingOptionSet) ---------------

    // Warning lines of the last RecordingOptionSet::applyRecordingIdentity,
    // joined by line breaks.
    QString recordingWarning;
    // Rebuilds the identity texts of the 32X BIOS files the game may use.
    void refresh32xBiosStatus();

    // ---- Link cable --------------------------------------------------------------

    // The user's switch; switching with a game power-cycles it (and, on,
    // links a second console running the same game).
    bool setLinkCable(bool on, QString* error);
    // Removes the peer; harmless when none exists.
    void disconnectLinkCable();
    // Whether the loaded hardware can be linked.
    bool linkCableSupported();
    // One frame of both linked consoles.
    void runLinkedFrame(bool renderVideo, bool renderAudio);
    // The soft reset of a linked pair.
    void resetLinked();
    // The picture of console 1 (this one) or 2 (the peer, when there is one).
    const QImage& consoleFrameImage(int console) const;
    double consoleAspectRatio(int console) const;
    // The SHA-256 of a module file; empty when it cannot be read (opened
    // tells whether it could be opened).
    static QByteArray moduleFileDigest(const QString& path, bool* opened = nullptr);

    // ---- Core state blobs ----------------------------------------------------

    qint64 linkedStateSize();
    // The pair state while a peer is linked (empty on failure), and its
    // restore; a refused blob changes nothing.
    QByteArray saveLinkedState();
    bool restoreLinkedState(const QByteArray& blob, bool rollBack);
    QByteArray serializeState(bool withTrailer = false, qint64 reserveBefore = 0, qint64 reserveAfter = 0);
    bool unserializeState(const char* data, qint64 size, bool rollbackLinkOnFailure);
    bool unserializeState(const QByteArray& state);
    // The core state as a "VCREW001"/"VCREW002" blob with the battery
    // memories (save RAM, RTC and the Sega CD backup RAM images); empty on
    // failure. Neither sets an error text.
    QByteArray rewindState();
    // The same into buffer, reusing its allocation when nobody else holds
    // it; false (the buffer's contents undefined) on failure.
    bool rewindStateInto(QByteArray& buffer);
    bool loadRewindState(const QByteArray& blob);

    // ---- State compatibility digests -------------------------------------------

    // What a state file's digest must match: the core build and the
    // hardware configuration its state layout depends on (32 bytes).
    QByteArray stateCompatibility();
    // What netplay peers compare; empty when the core gives no network ABI tag.
    QByteArray networkStateCompatibility();

    // ---- Cheats and soft reset ------------------------------------------------

    // The code family of the loaded game (CheatSystem values).
    unsigned cheatSystem() const;
    // A game is loaded and the core takes cheats; a 32X game also needs the
    // core's code invalidation.
    bool supportsCheats() const;
    // The syntax help when cheats can be used, else why not.
    QString checkCheatsAvailable() const;
    // The list in force: the session-only list while one is set, else the
    // user's list of the cheat store.
    const CheatList& activeCheats() const;
    // The code parts last sent to the core, in the order sent.
    const QList<QByteArray>& appliedCheatCodes() const { return m_appliedCheatCodes; }
    // Sends the active list to the core when its parts changed since the
    // last call, and mirrors it to the link peer.
    void applyCheats();
    // Clears the core's cheats; the next applyCheats sends everything again.
    void resetCoreCheats();
    // Reads the game's cheat file and applies it; called by the game loaders
    // after every load, disc swap and MegaLD side change.
    void loadGameCheats();
    // Stores a list from the local user: validates it, rewrites the cheat
    // file when the list differs, drops any session-only list and applies.
    bool setCheats(const CheatList& cheats, QString& error, bool* changed = nullptr);
    // Applies a validated list for this session only, never written to the
    // cheat file: the entry point for lists from netplay peers (and the same
    // state a recording's cheats use).
    bool setSessionCheats(const CheatList& cheats, QString& error, bool* changed = nullptr);
    // Drops the session-only list and applies the user's list again.
    void clearSessionCheats();
    // Soft reset of the console (of both consoles with a link peer).
    void reset();
    // Switches the console off and on: the game is loaded again from the
    // image already held, with its save RAM written before and read back
    // after; applySettings lets the load-time options take the configured
    // settings. True when the game runs again.
    bool powerCycle(QString* error, bool applySettings);
    // A copy of the work RAM for the RAM search: 8-bit systems straight
    // (base 0xC000), the others with the bytes of each word swapped (base
    // 0xFF0000, big-endian). The outputs keep their values on failure; the
    // domain is 0 while the debugger offers no domain list.
    bool snapshotSearchMemory(QByteArray* memory, quint32* base, bool* bigEndian, QString* error,
                              quint32* domain = nullptr);

    // ---- Disc identity -------------------------------------------------------

    // The core's path, the folder and name texts, the game name and the
    // content digest of the disc at discIndex.
    void discIdentity();
    // File name to identity text of every BIOS file the loaded game uses.
    QJsonObject biosIdentity() const;

    // ---- Capabilities the console holds ----------------------------------------

    AchievementMemory& achievements() { return m_achievements; }
    DebuggerHooks& debugger() { return m_debugger; }
    const DebuggerHooks& debugger() const { return m_debugger; }
    DiscDrive& discDrive() { return m_discDrive; }
    const DiscDrive& discDrive() const { return m_discDrive; }
    CoreDebugAccess& debugAccess() { return m_debugAccess; }
    MoviePlayback& movie() { return m_movie; }
    RecordingFrames& recordingFrames() { return m_recordingFrames; }
    StateFiles& stateFiles() { return m_stateFiles; }

    // ---- Binding and identity ------------------------------------------------

    QLibrary coreModule;
    CoreApiTable coreApi;
    bool coreLoaded = false;
    bool gameLoaded = false;
    QByteArray coreIdentity;
    QByteArray coreFileDigest;
    QByteArray recordingContractDigest;
    QByteArray recordingAbiTag; // the core's recording tag with the hardware suffixes

    CoreHost* const owner;
    std::unique_ptr<CoreHost> peer;
    std::unique_ptr<LinkCable> linkContext; // present exactly while a peer is linked

    std::function<void(const QString&)> notificationHandler;
    const QString dataDirectory;
    quint64 machineEpoch = 0;

    // ---- What the core announced ---------------------------------------------

    retro_system_av_info avInfo {};
    unsigned pixelFormat = VCORE_PIXEL_FORMAT_0RGB1555;
    retro_disk_control_callback diskControl {};
    std::array<retro_memory_descriptor, kMaxMemoryDescriptors> memoryDescriptors {};
    int memoryDescriptorCount = 0;
    QByteArray cdHeader; // the current disc's header while a game hash is computed

    // ---- Frames --------------------------------------------------------------

    QImage videoFrame;
    QImage spriteHintFrame;
    FrameImagePool videoFrameImages; // the images videoFrame and spriteHintFrame are drawn into
    FrameImagePool spriteHintImages;
    QByteArray audioBuffer; // interleaved 16-bit stereo of the frame being run
    quint64 frameCounter = 0;
    qint64 emulatedTime = 0; // units of 2^-32 s
    bool renderVideo = true;
    bool renderAudio = true;
    bool presentationMuted = false;
    int suppressionDepth = 0;

    // ---- Core options and hardware settings ----------------------------------

    DeclaredOptionMap declaredOptions;
    CoreOptionMap requestedOptions;
    CoreOptionMap coreOptions;
    bool optionsUpdated = false;
    bool ym2612Nuked = false;
    bool perGameCdBackup = false; // read by the next disc load
    bool ym2413Enabled = true;
    bool firecoreDmcPcm = true;
    bool firecoreDmcPcmInUse = false;
    int cd32xRamCartSize = 0; // 4, 8 or 16; anything else is off
    int segaCdAttachMode = 0; // 0 auto, 1 attached, 2 not attached
    int x32AttachMode = 0;
    bool autoFixChecksum = false;
    bool lcdFilterEnabled = false;
    QString ntscMode = QStringLiteral("disabled");
    quint32 layerMask = 0;
    quint64 channelMask = 0;
    std::array<int, kChannelCount> channelGains;
    quint32 backdropColour = 0xFF00FF;
    bool spriteHintEnabled = false;

    // ---- Controllers (filled before each frame) ------------------------------

    std::array<ControllerPort, kPortCount> controllerPorts;
    std::array<PointerRecord, kPointerCount> pointerRecords;
    std::array<qint32, kPortCount> coreInputMap; // core port to host port, -1 none
    quint32 multitapKind = MultitapNone; // as the user set it
    quint32 consoleId = 0; // of the loaded game; 0 not yet known
    std::array<quint8, 32> picoInputRecord {}; // the record last sent to the core
    ControllerSendCache sentControllers;

    // ---- Save RAM files ------------------------------------------------------

    SaveFileTable saveFileTable;
    bool movieActive = false; // a movie records or plays: no save files are written
    bool saveRamWritesHeld = false; // a netplay client: no save files are written

    // ---- Folders -------------------------------------------------------------

    std::shared_ptr<const QMap<QString, QString>> folderMap;
    std::array<QString, 3> segaCdBiosChoices; // regions 1 Japan, 2 USA, 3 Europe
    QByteArray systemDirectory; // UTF-8, native separators
    QByteArray saveDirectory;
    QByteArray saveDirectoryOverride; // per-game save folder of disc games
    bool linkCableEnabled = false;
    // A netplay session's "states" folder: while set, the slots live there
    // instead of the user's folder.
    QString sessionStatesFolder;

    // ---- The loaded game (set by the media loaders) --------------------------

    QByteArray romImage;
    QByteArray coreImage;
    QStringList appliedPatches; // file names, in chain order
    quint32 picoProfile = 0;
    QByteArray picoRomHash; // SHA-256 of a Pico game's image
    bool autoApplyPatches = false;
    bool saveRamAutosave = false;
    QByteArray gamePathUtf8; // absolute, native separators; the core keeps a pointer
    bool isFirecoreGame = false;
    bool is32xGame = false;
    QString gameName;
    QString gamePath;
    QString displayFileName;
    QByteArray contentDigest;
    QString contentDigestHex;
    retro_game_info_ext gameInfoExt {};
    bool loadInProgress = false;
    quint64 saveRamSize = 0;
    quint64 rtcSize = 0;
    QJsonObject biosStatus32x; // the 32X BIOS texts while the 32X hardware runs
    QList<CdImage> discs;
    int discIndex = 0;
    bool megaLdLoaded = false;
    PapriumMusic papriumMusic; // the soundtrack the core's music callback serves
    int megaLdRegion = 0;      // 1 Japan, 2 USA
    QByteArray megaLdIdentity; // SHA-256 of the image's metadata, size and outer 64 KiB
    bool recordingOptionsInForce = false;
    HostOptionSet hostOptionSet; // the host's own settings while recordingOptionsInForce

    CheatStore cheatStore;
    // The session-only cheat list (a recording's, a link partner's or a
    // netplay peer's), in force instead of the store's while the flag is set.
    CheatList overrideCheats;
    bool overrideCheatsActive = false;

private:
    friend class CoreDebugger;
    friend class DiscDrive;
    friend class LinkCable;
    friend class LinkPairState;
    friend class MoviePlayback;
    friend class PowerCycle;
    friend class RecordingCompatibility;
    friend class RecordingIdentity;
    friend class RecordingOptionSet;

    // Opening cartridges.
    bool readCartridge(const QString& path, qint32 archiveIndex, const std::optional<ArchiveRomEntry>& archiveEntry,
                       bool allowPatches, QByteArray* image, CartridgeFacts* facts, QString* error);
    bool checkCartridgeHardware(const CartridgeFacts& facts, qint64 imageSize, QString* error);
    bool check32xHardware(bool segaCdAllowed, qint64 imageSize, QString* error);
    bool checkSegaCdAttachment(qint64 imageSize, QString* error, const std::array<QString, 3>* choices = nullptr);
    quint32 coreFeatureBits();
    bool adoptCartridge(QByteArray& image, const CartridgeFacts& facts, QString* error);
    void keepGameTexts(const CartridgeFacts& facts);
    bool startCartridgeInCore(QString* error, bool applySettings, const QString& failureText);
    void nameLoadedGame(const CartridgeFacts& facts);
    bool finishCartridgeLoad(QString* error);
    bool adoptRunningCartridge(QString* error);
    bool loadMemoryFile(unsigned id, quint64 size, const QString& suffix, QString* error);

    // Opening Sega CD games.
    bool startSegaCd(const QString& path, const QList<CdImage>& opened, QString* error);
    bool preparePerGameSaveFolder(const QString& path, QString* error);
    QString refusedDiscText() const;
    bool adoptRunningDisc(QString* error);

    // Opening MegaLD games.
    bool startMegaLd(const QString& path, const QByteArray& pathUtf8, int region, const QByteArray& identity,
                     QString* error);

    // Binding.
    bool openAndDigestModule(QString* error);
    bool resolveEntryPoints(QString* error);
    void adoptBatteryAbi();
    bool claimPrimarySlot();
    void handCallbacksAndInit();
    void resetDebugMasksAndGains();
    void releaseGameInCore();
    void clearGameState();
    void resetControllerPorts();

    // Environment commands.
    bool answerEnvironment(unsigned command, void* data);
    bool announceMessage(const retro_message* message);
    bool acceptPixelFormat(const void* data);
    bool answerVariable(retro_variable* variable);
    bool declareOptions(const retro_variable* variables);
    void declareOption(const char* key, const char* declaration);
    bool acceptAvInfo(const retro_system_av_info* info);
    bool acceptGeometry(const retro_game_geometry* geometry);
    bool answerGameInfoExt(void* data);
    bool acceptMemoryMaps(const retro_memory_map* map);
    bool answerVfsInterface(retro_vfs_interface_info* info);

    // Video, audio and input.
    void acceptVideoFrame(const void* data, unsigned width, unsigned height, size_t pitch);
    QSize keyedNativeSize(QSize frame) const;
    bool derivedNtscNativeWidth(unsigned frameWidth, unsigned* nativeWidth) const;
    void captureSpriteHint(unsigned width, unsigned height);
    void appendAudio(const int16_t* data, size_t frames);
    int16_t answerInputState(unsigned port, unsigned device, unsigned id) const;

    // Frames.
    void advanceFrameTime();
    int callRewindVideo(unsigned command);
    bool isTallConsole();

    // Options.
    bool setOptionIfDeclared(const char* key, const char* value, QString* error, bool* changed = nullptr);
    bool isOptionDeclared(const char* key) const;
    bool applyLoadPathLimits(QString* error) const;
    void serveBiosFiles();
    bool applyFirecoreDmcPcm(bool applySettings, QString* error);
    bool applyAddOnOptions(QString* error);
    bool checkSegaCdRegionBios(int region, QString* error) const;
    bool isGameGearGame();
    // The core's hardware id; -1 when it does not say. Kept with the J-Cart
    // answer until a game load or unload, or the frame that reads changed options.
    int systemHardware() const;
    void forgetHardwareFacts();
    void forgetHardwareFactsUntilFrameEnd();
    void forgetHardwareFactsOfOptionFrame();
    void setDebugMasksHere(quint32 layers, quint64 channels);

    // Controllers.
    bool coreReportsJCart() const;
    bool hasJustifierPair() const;
    quint32 consoleIdOfGame() const;
    quint32 padDeviceId(quint32 port, bool eightBit, bool megaDrive) const;
    bool applyControllerExtension(quint32 multitap, bool eightBit, bool megaDrive, bool& force);
    bool applyMultitapExtension(quint32 multitap, bool& force);
    void applyPlainControllers(bool eightBit, bool megaDrive, bool force);
    void sendPortDevices(const std::array<int, 2>& devices, bool force);
    void readCoreInputMap();
    void fillPortRecord(quint32 port, InputFamily family, bool details, PortInputSnapshot& snapshot) const;

    // Save RAM files.
    QString saveFilePath(const QString& suffix) const;
    bool writeBackupRam(qint64 nowMs, bool force, QString* error);
    bool writeBatteryMemory(unsigned id, quint64 length, const QString& suffix, qint64 nowMs, bool force,
                            QString* error);

    // State blobs.
    vcore_get_bram_fn bramReader() const;
    bool readBramImage(unsigned index, BramImage* image);
    bool megaLdSideInvalid();
    bool serializeStateInto(QByteArray& buffer);
    bool serializeReservedState(QByteArray& buffer, bool withTrailer, qint64 reserveBefore, qint64 reserveAfter);
    bool writeStateAt(char* at, qint64 size, bool withTrailer);

    // Cheats and soft reset.
    bool x32HardwareActive() const;
    // The suffix of the game's file name (of the archive entry for an
    // archive), as every suffix rule of the host reads it.
    QString gameFileSuffix() const;
    QStringView gameFileSuffixView() const;
    void resetConsole();

    const QString m_corePath;
    double m_timeStepFps = std::numeric_limits<double>::quiet_NaN();
    qint64 m_timeStep = 0;
    bool m_mutedBeforeSuppression = false;
    // UTF-8 texts of the loaded game that the core keeps pointers to.
    QByteArray m_gameFolderUtf8;
    QByteArray m_gameBaseNameUtf8;
    QByteArray m_gameExtensionUtf8;
    QByteArray m_displayFileNameUtf8;
    QList<QByteArray> m_appliedCheatCodes;
    // The state a rewind state load goes back to when it is refused.
    QByteArray m_stateBeforeRewindLoad;
    struct HardwareFacts {
        std::optional<int> systemHardware;
        std::optional<bool> jcart;
        bool forgetAtFrameEnd = false;
    };
    mutable HardwareFacts m_hardwareFacts;
    AchievementMemory m_achievements {*this};
    DebuggerHooks m_debugger {*this};
    DiscDrive m_discDrive {*this};
    CoreDebugAccess m_debugAccess {*this};
    MoviePlayback m_movie {*this};
    RecordingFrames m_recordingFrames {*this};
    StateFiles m_stateFiles {*this};
};

// Makes a console current for the callbacks and restores the previous one on
// every exit path, exceptions included.
class CurrentCoreHostScope {
public:
    explicit CurrentCoreHostScope(CoreHost* console);
    ~CurrentCoreHostScope();

    CurrentCoreHostScope(const CurrentCoreHostScope&) = delete;
    CurrentCoreHostScope& operator=(const CurrentCoreHostScope&) = delete;

private:
    CoreHost* m_saved;
};
