#pragma once

#include <optional>
#include <string>

#include "Platform/Core/Json.h"

// The camera's device-control wire: commands to the cloud's "control" method and the decoding
// of the camera's parameter block (hexadecimal text, two digits per byte). Pure functions.
namespace devicecontrol {

// {"main_cmd", "sub_cmd", "param_len", "params"} as JSON text.
std::string command(const std::string& mainCmd, const std::string& subCmd, const std::string& paramLen,
                    const std::string& params);

// "params" of data[1].userData (a JSON text, read leniently as to malformed \u escapes), or
// empty when any step is missing or of the wrong type.
std::optional<std::string> parameterBlock(const platform::Json& reply);

// The result dictionary of a read kind (1 to 7), or empty when the block is too short or not
// the hexadecimal the kind reads.
std::optional<platform::Json> decode(int kind, const std::string& block);

// The audio block with [26, 28) set to "01" (on) or "00"; empty when the block is too short
// or not hexadecimal throughout.
std::optional<std::string> withAudioState(const std::string& block, bool on);

// The light and rotation write blocks.
std::string lightBlock(bool on);
std::string rotateBlock(bool on);

// The JSON text with every \u escape that is not four hex digits, or is an unpaired surrogate,
// replaced by \ufffd.
std::string repairUnicodeEscapes(const std::string& text);

}  // namespace devicecontrol
