/*
 * Runs the downloader against a local test server and a temporary folder, and uses the reported
 * source, the server's request counts and the files on disk to tell where the bytes came from.
 * Completions go to the main queue by default, so the tests pump until the results have arrived.
 * The cases cover shared downloads, eviction, oversized images, failures, file URLs and the
 * default cache folder.
 */
#include "Platform/Net/ImageDownloader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/RunLoop.h"
#include "Testing/testkit/HttpTestServer.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ImageDownloaderTest : public ::testing::Test {
protected:
    ImageDownloaderTest() {
        static std::atomic<int> counter{0};
        // The process id and the counter keep apart the folders of tests that run in parallel
        // processes or one after another in the same process.
        folder = fs::temp_directory_path() /
                 ("image-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(folder);
        for (const char* name : {"a", "b", "c"}) {
            // Each image is 100 bytes of its own letter, which makes the memory totals easy to
            // predict and a mixed-up image visible.
            server.answer("GET", std::string("/") + name + ".png",
                          TestAnswer::bytes(std::string(100, name[0]), "image/png"));
        }
    }
    ~ImageDownloaderTest() override {
        std::error_code error;
        fs::remove_all(folder, error);
    }

    std::unique_ptr<ImageDownloader> makeDownloader(std::size_t capacity) {
        ImageDownloaderSettings settings;
        // Every downloader made by one test gets the same folder, so a second one finds the files
        // of the first but has a memory cache of its own.
        settings.cacheFolder = (folder / "cache").string();
        settings.memoryCapacityBytes = capacity;
        settings.client = client;
        return std::make_unique<ImageDownloader>(settings);
    }

    ImageResult load(ImageDownloader& downloader, const std::string& url) {
        std::optional<ImageResult> result;
        downloader.load(url, [&](const ImageResult& r) { result = r; });
        EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }));
        // If the wait ended without a result, an empty one is returned, so the caller's checks
        // fail instead of an empty optional being dereferenced.
        return result.value_or(ImageResult{});
    }

    HttpTestServer server;
    std::shared_ptr<HttpClient> client = std::make_shared<HttpClient>();
    fs::path folder;
};

TEST_F(ImageDownloaderTest, ConcurrentLoadsOfOneUrlShareOneDownload) {
    auto downloader = makeDownloader(10'000);
    std::vector<ImageResult> results;
    for (int i = 0; i < 3; ++i) {
        // Completions run on this same thread while pumpUntil pumps, so results needs no lock.
        downloader->load(server.url("/a.png"), [&](const ImageResult& r) {
            EXPECT_TRUE(isMainThread());
            results.push_back(r);
        });
    }
    ASSERT_TRUE(pumpUntil([&] { return results.size() == 3; }));
    EXPECT_EQ(server.requestCount("GET", "/a.png"), 1u);
    for (const auto& result : results) {
        ASSERT_TRUE(result.succeeded()) << result.error.message;
        EXPECT_EQ(result.source, ImageSource::network);
        // Compares the pointers, not the contents: all three results must share the same buffer.
        EXPECT_EQ(result.data, results.front().data) << "one download, one buffer";
    }
    EXPECT_EQ(*results.front().data, std::string(100, 'a'));
    EXPECT_TRUE(fs::exists(downloader->diskCachePath(server.url("/a.png"))));

    // The data is stored in memory before the completions are queued, so a load made after them
    // must find it there.
    const auto again = load(*downloader, server.url("/a.png"));
    EXPECT_EQ(again.source, ImageSource::memory);
    EXPECT_EQ(server.requestCount("GET", "/a.png"), 1u);
}

TEST_F(ImageDownloaderTest, EvictsTheLeastRecentlyUsedAndFallsBackToTheDiskCache) {
    auto downloader = makeDownloader(250);  // room for two images of 100 bytes
    load(*downloader, server.url("/a.png"));
    load(*downloader, server.url("/b.png"));
    // A lookup counts as a use, so the order becomes a, b. Loading c would bring the total to 300,
    // above 250, and b at the end is dropped, which leaves a and c with 200 bytes.
    ASSERT_NE(downloader->cachedData(server.url("/a.png")), nullptr);  // a is now newer than b
    load(*downloader, server.url("/c.png"));

    EXPECT_EQ(downloader->cachedData(server.url("/b.png")), nullptr);
    EXPECT_NE(downloader->cachedData(server.url("/a.png")), nullptr);
    EXPECT_NE(downloader->cachedData(server.url("/c.png")), nullptr);
    EXPECT_EQ(downloader->memoryBytes(), 200u);

    // The lookups above were uses too, the last one of c, so bringing b back from disk pushes out
    // a and the total stays at 200.
    const auto fromDisk = load(*downloader, server.url("/b.png"));
    ASSERT_TRUE(fromDisk.succeeded());
    EXPECT_EQ(fromDisk.source, ImageSource::disk);
    EXPECT_EQ(*fromDisk.data, std::string(100, 'b'));
    EXPECT_EQ(server.requestCount("GET", "/b.png"), 1u);
    EXPECT_LE(downloader->memoryBytes(), 250u);

    // Another downloader over the same folder starts with an empty memory but a warm disk.
    auto second = makeDownloader(250);
    EXPECT_EQ(load(*second, server.url("/a.png")).source, ImageSource::disk);
    EXPECT_EQ(server.requestCount("GET", "/a.png"), 1u);
}

TEST_F(ImageDownloaderTest, ImageLargerThanTheMemoryIsServedButNotKeptInMemory) {
    // Half the size of one image, so remember returns before it evicts or stores anything, and the
    // second load has to come from the disk.
    auto downloader = makeDownloader(50);
    const auto result = load(*downloader, server.url("/a.png"));
    ASSERT_TRUE(result.succeeded());
    EXPECT_EQ(downloader->memoryBytes(), 0u);
    EXPECT_EQ(load(*downloader, server.url("/a.png")).source, ImageSource::disk);
}

TEST_F(ImageDownloaderTest, FailedLoadsReportAnErrorAndCacheNothing) {
    TestAnswer dropped = TestAnswer::bytes(std::string(1000, 'x'), "image/png");
    // The answer breaks off after 100 of its 1000 bytes, which must count as a failure and not as
    // a short image.
    dropped.dropAfterBytes = 100;
    server.answer("GET", "/dropped.png", dropped);
    server.answer("GET", "/empty.png", TestAnswer::bytes("", "image/png"));
    server.answer("GET", "/broken.png", TestAnswer::text("oops", 500));
    auto downloader = makeDownloader(10'000);
    // The first four fail at the server or in transfer, while the last three never reach it: an
    // unsupported scheme, a file that cannot be read, and a host other than localhost.
    const std::vector<std::string> urls = {
        server.url("/missing.png"), server.url("/broken.png"), server.url("/dropped.png"),
        server.url("/empty.png"),   "ftp://127.0.0.1/a.png",   "file:///no/such/file.png",
        "file://remote-host/a.png",
    };
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        const auto result = load(*downloader, url);
        EXPECT_FALSE(result.succeeded());
        EXPECT_TRUE(result.error);
        EXPECT_FALSE(result.error.message.empty());
        EXPECT_EQ(downloader->cachedData(url), nullptr);
        EXPECT_FALSE(fs::exists(downloader->diskCachePath(url)));
    }
    EXPECT_EQ(load(*downloader, server.url("/missing.png")).status, 404);
    // One request from the loop and one from the line above; a remembered failure would have left
    // the count at 1.
    EXPECT_EQ(server.requestCount("GET", "/missing.png"), 2u) << "a failure is not remembered";
    EXPECT_EQ(downloader->memoryBytes(), 0u);
}

TEST_F(ImageDownloaderTest, LoadsFileUrlsAndDeliversOnTheGivenQueue) {
    const auto path = folder / "photo 1.jpg";
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the load starts.
    std::ofstream(path, std::ios::binary) << "JPEGDATA";
    auto downloader = makeDownloader(10'000);
    auto queue = DispatchQueue::create("image.test");
    // Atomic because the completion sets them on another queue while this thread polls.
    std::atomic<bool> done{false};
    std::atomic<bool> onQueue{false};
    std::shared_ptr<const std::string> data;
    downloader->load(
        "file://" + (folder / "photo%201.jpg").string(),
        [&](const ImageResult& result) {
            onQueue = queue->isCurrent();
            data = result.data;
            // Set last: once the waiting thread sees it, the plain data pointer written before it
            // can be read without a lock.
            done = true;
        },
        queue);
    ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
    EXPECT_TRUE(onQueue);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(*data, "JPEGDATA");
}

TEST_F(ImageDownloaderTest, DefaultDiskCacheLivesUnderCaches) {
    ScopedAppRoot root;
    ImageDownloader downloader;
    const auto path = downloader.diskCachePath("http://host/a.png");
    // With start position 0, rfind can match only at the beginning, which makes this a prefix
    // test.
    EXPECT_EQ(path.rfind(AppFolders::caches() + "/ImageCache/", 0), 0u) << path;
    // An MD5 digest has 16 bytes, so its hexadecimal form has 32 characters.
    EXPECT_EQ(fs::path(path).filename().string().size(), 32u);
}

}  // namespace
}  // namespace platform
