#pragma once

#include <QByteArray>
#include <QtGlobal>

// The word forms of the held input that the GUI stores in the session's
// atomics and the run loop turns into a frame's input.
namespace HeldInput {

constexpr int kMotionLimit = 32767;
// What one frame takes of the accumulated motion, per axis.
constexpr int kFrameMotionLimit = 255;
// Aim x = 0, y = 0, off the picture.
constexpr quint64 kInitialAim = quint64(1) << 32;

// Relative pointer motion: dx in bits 0-15, dy in bits 16-31 (signed 16-bit
// each), a generation in bits 32-63 that a reset counts up.
constexpr qint16 motionX(quint64 word) { return qint16(word & 0xFFFF); }
constexpr qint16 motionY(quint64 word) { return qint16((word >> 16) & 0xFFFF); }
constexpr quint32 motionGeneration(quint64 word) { return quint32(word >> 32); }
quint64 packMotion(int dx, int dy, quint32 generation);
// The word with dx and dy added, each saturating at ±32767.
quint64 addMotion(quint64 word, int dx, int dy);
// Motion 0 and the generation counted up.
quint64 resetMotion(quint64 word);
// The part of the word that one frame uses: each axis limited to ±255,
// generation dropped.
quint64 frameMotion(quint64 word);

// An aimed pointer: x and y clamped to ±32767, the off-screen byte above.
quint64 gunAimWord(int x, int y, quint8 offscreen);
// An analog axis: the value clamped to -32768..32767 in bits 0-15, all
// other bits 0.
quint64 analogAxisWord(int value);

int clampSpeedPercent(int percent);
// 0 for the accelerating rewind, else 1..16.
int rewindStepFactor(bool accelerating, int factor);
int clampRewindMemoryMiB(int mib);
// 0 is unlimited; any other factor lies in 2..32.
int clampFastForwardFactor(int factor);

// The 32-byte Pico pen, keys and page record.
constexpr int kPicoRecordSize = 32;
constexpr int kPicoPageByte = 1;
constexpr int kPicoSelectionByte = 19;
constexpr quint8 kPicoNoPage = 255;
// A record of kind 0 must be all zero; a record of kind 1 must keep every
// byte within its range.
bool isValidPicoRecord(const QByteArray& record);

} // namespace HeldInput
