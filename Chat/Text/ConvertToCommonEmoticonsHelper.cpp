/*
 * Converts text between emoji and bracketed ASCII codes with one shared table. Both public
 * conversions call convert, which copies the text and runs one replacement pass per table entry;
 * they differ just in which half of the entry they search for.
 */
#include "Chat/Text/ConvertToCommonEmoticonsHelper.h"

namespace chatui {

namespace {

using Emoticon = ConvertToCommonEmoticonsHelper::Emoticon;

// The size is part of the type here and in emoticons(), so adding a pair means changing both. A
// new code must not contain or overlap another, or the result would depend on the order of the
// passes.
constexpr std::array<Emoticon, 35> kEmoticons{{
    {"\U0001F60A", "[):]"},  {"\U0001F603", "[:D]"},  {"\U0001F609", "[;)]"},
    {"\U0001F62E", "[:-o]"}, {"\U0001F60B", "[:p]"},  {"\U0001F60E", "[(H)]"},
    {"\U0001F621", "[:@]"},  {"\U0001F616", "[:s]"},  {"\U0001F633", "[:$]"},
    {"\U0001F61E", "[:(]"},  {"\U0001F62D", "[:'(]"}, {"\U0001F610", "[:|]"},
    {"\U0001F607", "[(a)]"}, {"\U0001F62C", "[8o|]"}, {"\U0001F606", "[8-|]"},
    {"\U0001F631", "[+o(]"}, {"\U0001F385", "[<o)]"}, {"\U0001F634", "[|-)]"},
    {"\U0001F615", "[*-)]"}, {"\U0001F637", "[:-#]"}, {"\U0001F62F", "[:-*]"},
    {"\U0001F60F", "[^o)]"}, {"\U0001F611", "[8-)]"}, {"\U0001F496", "[(|)]"},
    {"\U0001F494", "[(u)]"}, {"\U0001F319", "[(S)]"}, {"\U0001F31F", "[(*)]"},
    {"\U0001F31E", "[(#)]"}, {"\U0001F308", "[(R)]"}, {"\U0001F61A", "[(})]"},
    {"\U0001F60D", "[({)]"}, {"\U0001F48B", "[(k)]"}, {"\U0001F339", "[(F)]"},
    {"\U0001F342", "[(W)]"}, {"\U0001F44D", "[(D)]"},
}};

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a replacement is not scanned again in the
    // same pass. The pattern must not be empty, since an empty one matches at each position and
    // the loop would not end.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// No emoji contains a code and no code an emoji, so the passes never disturb each other; the
// UTF-8 byte search finds exactly the code-unit matches, as every pattern is whole characters.
template <class Pick>
std::string convert(std::string_view text, Pick pick) {
    std::string result(text);
    for (const auto& emoticon : kEmoticons) {
        const auto [from, to] = pick(emoticon);
        replaceAll(result, from, to);
    }
    return result;
}

}  // namespace

const std::array<Emoticon, 35>& ConvertToCommonEmoticonsHelper::emoticons() { return kEmoticons; }

std::string ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(std::string_view text) {
    return convert(text, [](const Emoticon& e) { return std::pair{e.emoji, e.code}; });
}

std::string ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(std::string_view text) {
    return convert(text, [](const Emoticon& e) { return std::pair{e.code, e.emoji}; });
}

}  // namespace chatui
