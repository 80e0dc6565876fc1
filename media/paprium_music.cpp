/*
 * Finds a game's soundtrack files on disk and hands out decoded frames from them, one track at a
 * time. A track number indexes parallel arrays of path, length, sample rate and state; open()
 * fills in the paths alone, and the rest follows when a track is first asked for. One decoder
 * serves all tracks and is replaced whenever another track has to be opened. A track that fails to
 * open or read is marked and stays silent until close() or open() clears the marks.
 */
#include "media/paprium_music.h"

#include "core/mp3_wav_stream.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

// Counts entries of every kind, not just MP3 files, and applies to each folder separately.
constexpr int kScanLimit = 128;
constexpr qint64 kFrameBytes = 4;

struct SoundtrackRow {
    // Used directly as an index into arrays of kSlots (63) elements, so 62 is the highest number
    // allowed. Numbers without a row, such as 8 or 13, keep an empty path and openTrack() refuses
    // them.
    int track;
    const char* baseName;
};

// In search order.
const SoundtrackRow kSoundtrack[] = {
    {1, "02 90's Acid Dub Character Select"}, {2, "08 90's Dance"}, {3, "42 1988 Commercial"},
    {4, "05 Asian Chill"}, {5, "31 Bad Dudes vs Paprium"}, {6, "43 Blade FM"}, {7, "03 Bone Crusher"},
    {11, "26 Club Shuffle"}, {12, "23 Continue"}, {14, "07 Cool Groove"}, {15, "36 Cyberpunk Ninja"},
    {16, "35 Cyberpunk Funk"}, {17, "30 Cyber Interlude"}, {18, "21 Cyborg Invasion"}, {19, "44 Dark Alley"},
    {20, "29 Dark & Power Mad"}, {21, "24 Intro"}, {22, "27 Dark Rock"}, {23, "04 Drumbass Boss"},
    {24, "45 Dubstep Groove"}, {25, "15 Electro Acid Funk"}, {27, "28 Evolve"}, {28, "33 Funk Enhanced Mix"},
    {29, "41 Game Over"}, {30, "46 Gothic"}, {32, "13 Hard Rock"},
    {33, "22 Hardcore BP1"}, {34, "11 Hardcore BP2"}, {35, "38 Hardcore BP3"}, {36, "40 Score"}, {37, "47 House"},
    {38, "17 Indie Shuffle"}, {39, "25 Indie Break Beat"}, {40, "16 Jazzy Shuffle"}, {42, "19 Neo Metal"},
    {43, "14 Neon Rider"}, {46, "09 Retro Beat"}, {47, "20 Sadness"}, {49, "18 Slow Asian Beat"},
    {50, "48 Slow Mood"}, {51, "49 Smooth Coords"}, {52, "10 Spiral"}, {53, "12 Stage Clear"},
    {54, "32 Summer Breeze"}, {55, "06 Techno Beats"}, {56, "50 Tension"}, {57, "01 Theme of Paprium"},
    {58, "39 Ending"}, {59, "34 Transe"}, {60, "37 Urban"}, {61, "51 Water"}, {62, "52 Waterfront Beat"},
};
static_assert(sizeof(kSoundtrack) / sizeof(kSoundtrack[0]) == 52);

QString trackFileName(const SoundtrackRow& row)
{
    return QString::fromLatin1(row.baseName) + QStringLiteral(".mp3");
}

// Entries of a folder in directory order, files and folders, without
// symbolic links; at most kScanLimit of them.
QFileInfoList firstEntries(const QString& folder)
{
    QFileInfoList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    while (entries.size() < kScanLimit && it.hasNext()) {
        it.next();
        entries.append(it.fileInfo());
    }
    return entries;
}

void scanPapriumTracks(const QFileInfoList& entries, std::array<QString, PapriumMusic::kSlots>& paths)
{
    for (const QFileInfo& entry : entries) {
        if (!entry.isFile() || entry.isSymLink() || entry.suffix().compare(u"mp3", Qt::CaseInsensitive) != 0)
            continue;
        for (const SoundtrackRow& row : kSoundtrack) {
            // The first file found for a track keeps its slot, which gives the folder scanned
            // first precedence over the second.
            if (paths[size_t(row.track)].isEmpty()
                && entry.fileName().compare(trackFileName(row), Qt::CaseInsensitive) == 0) {
                paths[size_t(row.track)] = entry.absoluteFilePath();
                break;
            }
        }
    }
}

QString musicFolder(const QString& gameFolder, const QFileInfoList& gameEntries)
{
    // Asking the file system directly finds the folder even when it is a symbolic link or lies
    // beyond the entry limit; the listing then covers other letter cases such as "Paprium".
    const QFileInfo exact(QDir(gameFolder).filePath(QStringLiteral("paprium")));
    if (exact.isDir())
        return exact.absoluteFilePath();
    for (const QFileInfo& entry : gameEntries) {
        if (entry.isDir() && entry.fileName().compare(u"paprium", Qt::CaseInsensitive) == 0)
            return entry.absoluteFilePath();
    }
    return QString();
}

} // namespace

// Defined here, where Mp3WavStream is a complete type, because the unique_ptr member has to be
// able to delete it.
PapriumMusic::PapriumMusic() = default;
PapriumMusic::~PapriumMusic() = default;

void PapriumMusic::open(const QString& gamePath)
{
    close();
    m_paths = findPapriumTracks(gamePath);
}

void PapriumMusic::close()
{
    m_decoder.reset();
    m_currentTrack = 0;
    m_paths.fill(QString());
    m_lengths.fill(0);
    m_sampleRates.fill(0);
    m_opened.fill(false);
    m_failed.fill(false);
}

bool PapriumMusic::openTrack(int track)
{
    if (track < 0 || track >= kSlots || m_paths[size_t(track)].isEmpty() || m_failed[size_t(track)])
        return false;
    if (m_decoder && m_currentTrack == track)
        return true;
    // The old decoder goes first, so a failed open leaves no decoder and current track 0, a number
    // no table row uses.
    m_decoder.reset();
    m_currentTrack = 0;
    auto stream = std::make_unique<Mp3WavStream>();
    if (!stream->open(m_paths[size_t(track)], nullptr, 0)) {
        m_failed[size_t(track)] = true;
        return false;
    }
    // Decoded bytes after the header, counted in frames: 400 bytes give 100.
    m_lengths[size_t(track)] = (stream->size() - Mp3WavStream::kHeaderSize) / kFrameBytes;
    m_sampleRates[size_t(track)] = stream->sampleRate();
    m_opened[size_t(track)] = true;
    m_decoder = std::move(stream);
    m_currentTrack = track;
    return true;
}

void PapriumMusic::failTrack(int track)
{
    m_failed[size_t(track)] = true;
    m_decoder.reset();
    m_currentTrack = 0;
}

qint64 PapriumMusic::trackLength(int track)
{
    // A track opened once answers from the arrays and leaves the decoder on its present track; a
    // first query opens the track and so replaces the decoder. The failed mark is tested last
    // because a later read can fail on a track that opened well.
    if (track < 0 || track >= kSlots || (!m_opened[size_t(track)] && !openTrack(track)) || m_failed[size_t(track)])
        return 0;
    return m_lengths[size_t(track)];
}

int PapriumMusic::trackSampleRate(int track)
{
    if (track < 0 || track >= kSlots || (!m_opened[size_t(track)] && !openTrack(track)) || m_failed[size_t(track)])
        return 0;
    return m_sampleRates[size_t(track)];
}

qint64 PapriumMusic::readFrames(int track, qint64 position, int16_t* buffer, qint64 count)
{
    if (!buffer || count <= 0 || position < 0 || !openTrack(track))
        return 0;
    const qint64 length = m_lengths[size_t(track)];
    if (position >= length)
        return 0;
    // Clamping by subtraction keeps a huge count from overflowing. With length 12, position 10 and
    // count 8, two frames are read from 40 bytes past the header.
    const qint64 frames = qMin(count, length - position);
    const qint64 offset = Mp3WavStream::kHeaderSize + kFrameBytes * position;
    // Sequential reads already stand at the right offset and skip the seek. A failed seek returns
    // 0 without marking the track.
    if (m_decoder->position() != offset && !m_decoder->seek(offset))
        return 0;
    const qint64 read = m_decoder->read(reinterpret_cast<char*>(buffer), frames * kFrameBytes);
    // Frames are still due at this point, so an empty read counts as a failure, not as the end of
    // the track.
    if (read <= 0) {
        failTrack(track);
        return 0;
    }
    return read / kFrameBytes;
}

std::array<QString, PapriumMusic::kSlots> findPapriumTracks(const QString& gamePath)
{
    std::array<QString, PapriumMusic::kSlots> paths;
    if (gamePath.isEmpty())
        return paths;
    const QString gameFolder = QFileInfo(gamePath).absolutePath();
    const QFileInfoList gameEntries = firstEntries(gameFolder); // listed once for both uses
    const QString music = musicFolder(gameFolder, gameEntries);
    if (!music.isEmpty())
        scanPapriumTracks(firstEntries(music), paths);
    scanPapriumTracks(gameEntries, paths);
    return paths;
}

bool isPapriumTrackFile(const QString& fileName)
{
    for (const SoundtrackRow& row : kSoundtrack) {
        if (fileName.compare(trackFileName(row), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
