/*
 * Loads image bytes by trying memory, then the disk cache, then the network, while file URLs are
 * read directly. A load either is answered from memory or joins the waiters of its URL, and the
 * first waiter starts a fetch on the io queue. Every fetch ends in finish, which stores successful
 * data in memory, takes the waiters out and queues their completions. One mutex guards the memory
 * cache and the waiter table; file access and downloads happen without it.
 */
#include "Platform/Net/ImageDownloader.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Platform/Core/AppFolders.h"
#include "Platform/Core/Crypto.h"
#include "Platform/Core/DispatchQueue.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Log.h"
#include "Platform/Core/PercentEncoding.h"
#include "Platform/Core/Text.h"

namespace platform {

namespace {

bool hasScheme(const std::string& url, std::string_view scheme) {
    // The extra 3 leaves room for "://", so the comparison at scheme.size() stays within the
    // string.
    return url.size() >= scheme.size() + 3 &&
           equalsIgnoringAsciiCase(std::string_view(url).substr(0, scheme.size()), scheme) &&
           url.compare(scheme.size(), 3, "://") == 0;
}

// The local path of a file URL ("file:///a/b", "file://localhost/a/b"), percent-decoded.
std::optional<std::string> filePathOf(const std::string& url) {
    // The caller must have checked the file scheme already, since seven characters are removed
    // without a look at them.
    std::string_view rest(url);
    rest.remove_prefix(7);  // "file://"
    if (rest.substr(0, 9) == "localhost") rest.remove_prefix(9);
    // Any other host leaves text that does not start with a slash, as in "remote-host/a.png", and
    // is refused.
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    // The query and fragment are cut off before decoding, so that an encoded "%3F" remains part of
    // the file name. Without either, find_first_of gives npos and substr keeps the whole rest.
    return percentDecode(rest.substr(0, rest.find_first_of("?#")));
}

}  // namespace

// Shared ownership lets the closures of a running load hold this state, so it outlives an
// ImageDownloader destroyed meanwhile.
struct ImageDownloader::Impl : std::enable_shared_from_this<ImageDownloader::Impl> {
    struct Waiter {
        Completion completion;
        std::shared_ptr<DispatchQueue> queue;
    };
    using Entry = std::pair<std::string, std::shared_ptr<const std::string>>;

    explicit Impl(ImageDownloaderSettings s)
        : settings(std::move(s)),
          client(settings.client ? settings.client : HttpClient::shared()),
          io(DispatchQueue::create("platform.image-downloader")) {}

    std::string folder() const {
        return settings.cacheFolder.empty() ? AppFolders::caches() + "/ImageCache"
                                            : settings.cacheFolder;
    }

    // The hash gives a name of fixed length without slashes, whatever characters the URL contains.
    std::string diskPath(const std::string& url) const { return folder() + "/" + md5Hex(url); }

    // mutex held.
    std::shared_ptr<const std::string> lookup(const std::string& url) const {
        const auto found = index.find(url);
        if (found == index.end()) return nullptr;
        // Splicing relinks the node without moving it, so the iterator stored in index stays
        // valid. This reordering is also why lru is mutable.
        lru.splice(lru.begin(), lru, found->second);  // most recently used first
        return found->second->second;
    }

    // mutex held.
    void remember(const std::string& url, std::shared_ptr<const std::string> data) {
        // An older entry for the URL goes first, with its bytes, so that nothing is counted twice.
        // This happens even if the new data then proves too large to keep.
        if (const auto found = index.find(url); found != index.end()) {
            bytes -= found->second->second->size();
            lru.erase(found->second);
            index.erase(found);
        }
        if (data->size() > settings.memoryCapacityBytes) return;
        // With a capacity of 250 and two entries of 100, a third of 100 would make 300, so one
        // entry is dropped and the total ends at 200.
        while (!lru.empty() && bytes + data->size() > settings.memoryCapacityBytes) {
            bytes -= lru.back().second->size();
            // The key is read from the last node, so the index entry has to go before the node
            // does.
            index.erase(lru.back().first);
            lru.pop_back();
        }
        // Has to precede the move below, which leaves data null.
        bytes += data->size();
        lru.emplace_front(url, std::move(data));
        index[url] = lru.begin();
    }

    void load(const std::string& url, Completion completion, std::shared_ptr<DispatchQueue> queue) {
        Waiter waiter{std::move(completion), queue ? std::move(queue) : DispatchQueue::main()};
        bool first = false;
        {
            // The memory lookup and the joining of waiters share one lock, as do storing and
            // removing waiters in finish. A load therefore cannot slip between the two and wait on
            // a list that was already taken.
            std::lock_guard lock(mutex);
            if (auto data = lookup(url)) {
                ImageResult result;
                result.url = url;
                result.data = std::move(data);
                result.source = ImageSource::memory;
                deliver(waiter, result);
                return;
            }
            auto& waiters = inFlight[url];
            // A new list is empty, so just the caller that creates it starts the fetch; later
            // callers only add themselves.
            first = waiters.empty();
            waiters.push_back(std::move(waiter));
        }
        if (first) io->async([self = shared_from_this(), url] { self->fetch(url); });
    }

    // On the io queue.
    void fetch(const std::string& url) {
        ImageResult result;
        result.url = url;
        if (hasScheme(url, "file")) {
            // Local files bypass the disk cache, but their bytes still enter the memory cache
            // through finish.
            result.source = ImageSource::localFile;
            const auto path = filePathOf(url);
            std::error_code error;
            auto bytes = path ? files::readFile(*path, &error) : std::nullopt;
            // The path is tested before the other branches because they dereference it.
            if (!path) {
                result.error = {HttpError::Code::invalidRequest, "not a usable file URL"};
            } else if (!bytes) {
                result.error = {HttpError::Code::fileError,
                                "cannot read " + *path + ": " + error.message()};
            } else if (bytes->empty()) {
                result.error = {HttpError::Code::fileError, *path + " is empty"};
            } else {
                result.data = std::make_shared<const std::string>(std::move(*bytes));
            }
            finish(url, std::move(result));
            return;
        }
        if (!hasScheme(url, "http") && !hasScheme(url, "https")) {
            result.error = {HttpError::Code::invalidRequest,
                            "images load from http, https or file URLs only"};
            finish(url, std::move(result));
            return;
        }
        // An empty cache file counts as a miss, and the image is downloaded again.
        if (auto cached = files::readFile(diskPath(url)); cached && !cached->empty()) {
            result.source = ImageSource::disk;
            result.data = std::make_shared<const std::string>(std::move(*cached));
            finish(url, std::move(result));
            return;
        }
        client->send(
            HttpRequest::get(url),
            [self = shared_from_this(), url](HttpResponse response) {
                self->downloaded(url, std::move(response));
            },
            io);
    }

    // On the io queue.
    void downloaded(const std::string& url, HttpResponse response) {
        ImageResult result;
        result.url = url;
        result.source = ImageSource::network;
        result.status = response.status;
        if (response.error) {
            result.error = std::move(response.error);
        } else if (!response.succeeded()) {
            result.error = {HttpError::Code::other,
                            "the server answered " + std::to_string(response.status)};
        } else if (response.body.empty()) {
            result.error = {HttpError::Code::other, "the server sent an empty image"};
        } else {
            const auto dir = folder();
            std::error_code error = files::createDirectories(dir);
            // The file is written before finish runs, so it is already in place when a completion
            // reports a network load. A failed write is only logged, and the image is still
            // delivered.
            if (!error) error = files::writeFileAtomically(diskPath(url), response.body);
            if (error) {
                static const auto logger = log::logger("net");
                logger->warn("image disk cache write failed in {}: {}", dir, error.message());
            }
            result.data = std::make_shared<const std::string>(std::move(response.body));
        }
        finish(url, std::move(result));
    }

    void finish(const std::string& url, ImageResult result) {
        std::vector<Waiter> waiters;
        {
            std::lock_guard lock(mutex);
            if (result.data) remember(url, result.data);
            if (auto found = inFlight.find(url); found != inFlight.end()) {
                // Moving the list out and erasing the entry under the lock lets the next load of
                // this URL start afresh, also after a failure.
                waiters = std::move(found->second);
                inFlight.erase(found);
            }
        }
        for (const auto& waiter : waiters) deliver(waiter, result);
    }

    static void deliver(const Waiter& waiter, const ImageResult& result) {
        if (!waiter.completion) return;
        // The closure copies the completion and the result, so neither depends on the waiter any
        // longer. The image bytes are shared through the pointer, not copied.
        waiter.queue->async([completion = waiter.completion, result] { completion(result); });
    }

    // Must stay declared before client, whose initializer reads it; members are initialized in
    // order of declaration.
    const ImageDownloaderSettings settings;
    const std::shared_ptr<HttpClient> client;
    const std::shared_ptr<DispatchQueue> io;

    mutable std::mutex mutex;  // guards the members below
    mutable std::list<Entry> lru;
    mutable std::unordered_map<std::string, std::list<Entry>::iterator> index;
    std::size_t bytes = 0;
    std::unordered_map<std::string, std::vector<Waiter>> inFlight;
};

ImageDownloader::ImageDownloader(ImageDownloaderSettings settings)
    : impl_(std::make_shared<Impl>(std::move(settings))) {}

// Loads still running keep the shared state alive and complete as usual.
ImageDownloader::~ImageDownloader() = default;

ImageDownloader& ImageDownloader::shared() {
    static auto* downloader = new ImageDownloader();  // lives for the process
    return *downloader;
}

void ImageDownloader::load(const std::string& url, Completion completion,
                           std::shared_ptr<DispatchQueue> queue) {
    impl_->load(url, std::move(completion), std::move(queue));
}

std::shared_ptr<const std::string> ImageDownloader::cachedData(const std::string& url) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->lookup(url);
}

std::string ImageDownloader::diskCachePath(const std::string& url) const {
    return impl_->diskPath(url);
}

std::size_t ImageDownloader::memoryBytes() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->bytes;
}

// Bytes already handed out stay alive through their shared pointers, and loads in flight are
// untouched, so they may fill the cache again.
void ImageDownloader::clearMemory() {
    std::lock_guard lock(impl_->mutex);
    impl_->lru.clear();
    impl_->index.clear();
    impl_->bytes = 0;
}

void ImageDownloader::clearDisk() {
    const auto folder = impl_->folder();
    // The removal runs on the queue that also reads and writes the cache files. As sync waits for
    // it, capturing the local folder by reference is sound. The next successful download creates
    // the folder again.
    impl_->io->sync([&] { files::removeItem(folder); });
}

}  // namespace platform
