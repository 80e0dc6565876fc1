#pragma once

class AudioOutput;
class QComboBox;

// Fills combo with the system default, an "unavailable" entry for a
// remembered device that is not present, and the present devices; each
// item's data is a device id. The remembered id is the current item's, or
// the output's preferred device on the first fill, and stays selected.
void refreshAudioDeviceList(QComboBox* combo, const AudioOutput& output);
