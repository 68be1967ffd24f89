#pragma once

#include <string>

// Converts voice files between WAV and AMR by path: 0 for success (frames were written), 1
// for failure. Paths must be ASCII; any other path counts as a file that cannot be opened.
// Any thread; no state.
class QKVoiceConverter {
public:
    static int isMP3File(const std::string& path);
    static int isAMRFile(const std::string& path);
    static int amrToWav(const std::string& amrPath, const std::string& wavSavePath);
    // One channel of 16 bits, as the recorder writes.
    static int wavToAmr(const std::string& wavPath, const std::string& amrSavePath);
};
