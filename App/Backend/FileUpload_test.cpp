/*
 * Runs real uploads through the app's HTTP client against a simulated backend and checks both
 * ends: what the simulator logged and what the caller is handed. The fixture points the stored
 * server address at the simulator, so the upload code takes its normal path. Answers arrive on the
 * main queue, so each test has to pump the run loop before it looks at a result.
 */
#include "App/Backend/FileUpload.h"

#include <gtest/gtest.h>

#include "App/Backend/BackendAddress.h"
#include "Platform/Core/AppFolders.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Core/UserDefaults.h"
#include "Testing/BackendSim/BackendSim.h"

namespace backend {
namespace {

using Urls = std::optional<std::vector<std::string>>;

class FileUploadTest : public testing::Test {
protected:
    void SetUp() override {
        // The members are built before SetUp runs, so the simulator already has its address here.
        platform::UserDefaults::standard()->setString(sim.address(), kServerIpKey);
        platform::UserDefaults::standard()->setString("13900000001", "user_id");
    }
    // Uploads and waits for the answer.
    Urls upload(std::vector<platform::MultipartPart> files) {
        // Two levels: the outer optional stays empty until the callback has run, the inner one is
        // empty when the upload gave no list.
        std::optional<Urls> answer;
        uploadFiles(std::move(files), [&](const Urls& urls) { answer = urls; });
        EXPECT_TRUE(platform::pumpUntil([&] { return answer.has_value(); }));
        // A timeout also ends as nothing, but the expectation above has then already failed the
        // test.
        return answer.value_or(std::nullopt);
    }

    // Declared before the simulator, so it is set up first and torn down last.
    platform::ScopedAppRoot root;
    backendsim::BackendSim sim{backendsim::BackendState::fromFile(backendsim::BackendSim::demoSeedPath())};
};

TEST_F(FileUploadTest, SendsTheUserAndTheFilePartsAndAnswersTheStoredAddressesInOrder) {
    auto urls = upload({platform::MultipartPart::fileBytes("uploadimg", "asdf.jpg", "image/jpg", "first bytes"),
                        platform::MultipartPart::fileBytes("参数2", "test.jpg", "image/jpg", "second bytes")});
    ASSERT_TRUE(urls.has_value());
    ASSERT_EQ(urls->size(), 2u);
    const auto log = sim.requests("uploadFile");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].path, kUploadPath);
    // The user's field comes first, then the two files, so part n of the caller is part n + 1 of
    // the log.
    ASSERT_EQ(log[0].parts.size(), 3u);
    EXPECT_EQ(log[0].parts[0].name, "username");
    EXPECT_EQ(log[0].parts[0].data, "13900000001");
    EXPECT_EQ(log[0].parts[1].name, "uploadimg");
    EXPECT_EQ(log[0].parts[1].fileName, "asdf.jpg");
    EXPECT_EQ(log[0].parts[1].contentType, "image/jpg");
    EXPECT_EQ(log[0].parts[2].data, "second bytes");
    // Each address serves what its part carried.
    std::optional<platform::HttpResponse> fetched;
    platform::HttpClient::shared()->send(platform::HttpRequest::get(urls->at(1)),
                                         [&](platform::HttpResponse r) { fetched = std::move(r); });
    ASSERT_TRUE(platform::pumpUntil([&] { return fetched.has_value(); }));
    EXPECT_EQ(fetched->body, "second bytes");
}

TEST_F(FileUploadTest, FailedTransfersAndAnswersThatAreNoListGiveNothing) {
    using Kind = backendsim::Fault::Kind;
    // An error status, a body that is no JSON, a refusal and a lost connection must look the same
    // to the caller.
    for (Kind kind : {Kind::status500, Kind::nonJson, Kind::message, Kind::drop}) {
        SCOPED_TRACE(int(kind));
        sim.scriptFault("uploadFile", {kind});
        EXPECT_FALSE(upload({platform::MultipartPart::fileBytes("uploadimg", "asdf.jpg", "image/jpg", "x")}).has_value());
    }
}

}  // namespace
}  // namespace backend
