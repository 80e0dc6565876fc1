#pragma once

#include <QByteArray>
#include <QString>

class CoreHost;
struct MovieInput;

// What movies and netplay ask of a console: the start state a recording or
// a network session begins from ("VCMOV002"), one frame's recorded input,
// and the way back to the session a failed movie start interrupted. A start
// state load that fails after the core restore puts the state from before
// it back.
class MoviePlayback {
public:
    explicit MoviePlayback(CoreHost& host) : m_host(host) {}

    QByteArray buildStartState(bool withDigest, bool withTrailer);
    // buildStartState with the timing trailer.
    QByteArray startState(bool withDigest);
    // expectUndigested: the blob must carry no digest (and is then taken
    // without one); otherwise its digest must match. hadTrailer, when given,
    // tells whether the state carried its timing trailer.
    bool loadStartState(const QByteArray& blob, QString* error, bool expectUndigested, bool* hadTrailer = nullptr);
    // A start state that names the network compatibility digest instead of
    // the recording contract; empty on failure.
    QByteArray networkStartState(bool withDigest);
    bool loadNetworkState(const QByteArray& blob, QString* error);

    // One recorded frame: a soft reset first when its event bit says so, then
    // the Pico record, the pads and the pointer or analog words.
    void applyInput(const MovieInput& input);
    // After a failed movie start: the user's options, the remembered disc,
    // optionally a power cycle, then the saved state; the host's movieActive
    // is cleared in every case. A failed step appends its reason to error.
    void restorePreviousSession(const QByteArray& savedState, unsigned discIndex, bool powerCycleFirst,
                                QString& error);

private:
    struct Memories;
    // Null when the core's memories fit the start state's header, else the
    // (untranslated) reason.
    const char* takeMemories(const char* header, Memories* memories);
    bool restoreBefore(const QByteArray& backup, const char* restored, const char* lost, QString* error);

    CoreHost& m_host;
};
