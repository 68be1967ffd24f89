#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The file codec of voice messages: 8 kHz 16-bit mono WAV recordings to single-channel AMR-NB
// storage files ("#!AMR\n" then frames) and back, over opencore-amrnb. Results are frame
// counts; 0 is failure. Files stream one 20 ms frame at a time. Any thread; no shared state.

// Samples per 20 ms frame at 8000 Hz.
inline constexpr int kAmrFrameSamples = 160;
// The size of the WAV header the decoder writes.
inline constexpr int kDecodedWavHeaderBytes = 48;
// The most frames a received file decodes to (ten minutes): a file of one-byte frames would
// otherwise grow 320 times when decoded.
inline constexpr int kMaxDecodedFrames = 30000;

// Bytes of a whole frame (header byte included) of the given frame type, 0 for the types no
// AMR-NB file can carry (other codecs' comfort noise, reserved).
std::size_t amrFrameBytes(int frameType);

// Encodes the WAV file in mode 7 (32-byte frames beginning 0x3C); 1 or 2 channels of 8 or 16
// bits, which the file must declare. Returns the frames written, 0 when either file cannot be
// opened, the WAV file holds no complete frame or the AMR file cannot be written.
int wavToAmrFile(const char* wavPath, const char* amrPath, int channels, int bitsPerSample);
// Decodes the AMR file into a 48-byte-header WAV file; every frame by its own header byte (a
// byte that cannot be a frame header is skipped).
// Returns the frames written, 0 when the input cannot be opened or lacks the magic (then no
// WAV file is made) or holds no whole frame.
int amrToWavFile(const char* amrPath, const char* wavPath);
// The 48-byte header for `frameCount` frames at the file's current position.
void writeWavHeader(std::FILE* file, int frameCount);
int isMp3FileAtPath(const char* path);
int isAmrFileAtPath(const char* path);

// The same over open streams (the fuzz target's door). The WAV input is read from its start;
// the AMR input must stand just after the magic (readAmrMagic); the WAV output must be seekable.
int encodeWavStream(std::FILE* wav, std::FILE* amr, int channels, int bitsPerSample);
bool readAmrMagic(std::FILE* amr);
int decodeAmrStream(std::FILE* amr, std::FILE* wav);
