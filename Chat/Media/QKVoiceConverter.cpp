#include "Chat/Media/QKVoiceConverter.h"

#include <algorithm>

#include "Chat/Media/AmrWavCodec.h"

namespace {

// The path as the codec's C string, or nullptr when it has no ASCII form (or holds a NUL).
const char* asciiPath(const std::string& path) {
    const bool ascii = std::all_of(path.begin(), path.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte != 0 && byte < 0x80;
    });
    return ascii ? path.c_str() : nullptr;
}

int successOf(int frames) { return frames > 0 ? 0 : 1; }

}  // namespace

int QKVoiceConverter::isMP3File(const std::string& path) { return isMp3FileAtPath(asciiPath(path)); }

int QKVoiceConverter::isAMRFile(const std::string& path) { return isAmrFileAtPath(asciiPath(path)); }

int QKVoiceConverter::amrToWav(const std::string& amrPath, const std::string& wavSavePath) {
    return successOf(amrToWavFile(asciiPath(amrPath), asciiPath(wavSavePath)));
}

int QKVoiceConverter::wavToAmr(const std::string& wavPath, const std::string& amrSavePath) {
    return successOf(wavToAmrFile(asciiPath(wavPath), asciiPath(amrSavePath), 1, 16));
}
