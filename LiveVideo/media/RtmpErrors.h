#pragma once

// Result codes of the RTMP reader, in the negative error currency libavformat's I/O layer
// passes through (a read callback's answer lands in AVIOContext::error).
namespace live {

// The reader's own interruption answer: distinct from libavformat's AVERROR_EXIT so a caller
// can tell "our interrupt fired" from other exits.
inline constexpr int kRtmpUserBreak = -77;
// The server refused the stream because its token expired: -('T' | 'O' << 8 | 'K' << 16 | 'N' <<
// 24).
inline constexpr int kRtmpTokenExpired = -1313558356;
// Status reported when media has been missing for more than five seconds.
inline constexpr int kRtmpStatusNoMedia = 1000001;
// Generic refusal by the server (an error-level status or an _error answer).
inline constexpr int kRtmpServerError = -1;
// The host name of the address did not resolve: -('H' | 'O' << 8 | 'S' << 16 | 'T' << 24).
inline constexpr int kRtmpHostNotFound = -1414745928;
// The server's handshake answer was malformed or did not validate: -MKTAG('H','S','H','K').
inline constexpr int kRtmpBadHandshake = -1263031112;
// An input's TLS set-up failed (a peer not verified, a broken handshake); libavformat itself
// answers such failures with AVERROR(EIO), which reads as a lost connection:
// -MKTAG('T','L','S','F').
inline constexpr int kInputTlsFailed = -1179862100;

// Why an RTMP connection failed, for callers that react differently (renew a token, or report
// a wrong address). Every code of the reader maps to one.
enum class RtmpFailure {
    none,
    invalidAddress,
    hostNotFound,
    refused,
    timedOut,
    badHandshake,
    rejected,  // the server refused the connect, the stream or the play
    tokenExpired,
    interrupted,
    tlsFailed,
    connectionLost,
    other,  // not a connection failure (a missing file, a broken input...)
};
RtmpFailure rtmpFailureOf(int code);
const char* rtmpFailureName(RtmpFailure failure);

}  // namespace live
