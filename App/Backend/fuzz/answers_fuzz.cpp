// Every typed answer reading over one answer body: none may fail, whatever the shape.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "App/Backend/Answers.h"
#include "App/Backend/SchoolAnswers.h"
#include "Platform/Core/Json.h"

// libFuzzer calls this once for each generated input, and returning 0 tells it the input was
// handled. The results are thrown away because a crash, a sanitizer report or an escaping
// exception is the only signal looked for.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The data has no terminating zero, so the view must carry the size.
    auto body = platform::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!body) return 0;
    // The pointer leads into body, which has to outlive it. Without a "result" key it is null: the
    // readers then get the whole body, while fullAttendance gets the null itself.
    const platform::Json* found = platform::json::value(*body, "result");
    const platform::Json result = found ? *found : *body;
    (void)answers::login(result);
    (void)answers::branches(result);
    (void)answers::mailBooks(result);
    (void)answers::slides(result);
    (void)answers::newestNotice(result);
    (void)answers::tabPage(result);
    (void)answers::loadConfig(result);
    (void)answers::people(result);
    (void)answers::classes(result);
    (void)answers::plan(result);
    (void)answers::attendanceTotals(answers::classAttendance(result));
    (void)answers::fullAttendance(found);
    (void)answers::classMonth(result);
    (void)answers::arrivals(*body);
    (void)answers::birthdayBoard(result);
    (void)answers::meals(result);
    (void)answers::helpContent(result);
    (void)answers::uploadedFiles(*body);
    // Elements can be of any JSON type, so [1, null, {}] sends a number, a null and an empty
    // object through each element reader.
    if (result.is_array()) {
        for (const auto& element : result) {
            (void)answers::platformNotice(element);
            (void)answers::notice(element);
            (void)answers::blessing(element);
            (void)answers::instruction(element);
            (void)answers::letter(element);
            (void)answers::swapPictures(answers::swapPost(element));
            (void)answers::saying(element);
            (void)answers::sayingComment(element);
            (void)answers::swapComment(element);
            (void)answers::forumArticle(element);
            (void)answers::listedAlbum(element);
            (void)answers::childAlbum(element);
            (void)answers::ownChildAlbum(element, "");
            (void)answers::albumPhoto(element);
        }
    }
    return 0;
}
