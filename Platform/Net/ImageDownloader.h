#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "Platform/Net/HttpClient.h"

namespace platform {

class DispatchQueue;

struct ImageDownloaderSettings {
    // Folder of the disk cache; empty means "ImageCache" in the app's Caches folder.
    std::string cacheFolder;
    // Upper bound of the bytes the memory cache holds; an item larger than it is not kept.
    std::size_t memoryCapacityBytes = 32 * 1024 * 1024;
    // Null means the shared client.
    std::shared_ptr<HttpClient> client;
};

enum class ImageSource { memory, disk, network, localFile };

struct ImageResult {
    std::string url;
    std::shared_ptr<const std::string> data;  // the image's bytes; null on failure
    ImageSource source = ImageSource::network;
    long status = 0;  // the HTTP status of a network load
    HttpError error;  // why there is no data

    bool succeeded() const { return data != nullptr; }
};

// Image bytes for a URL (http, https or file), with a memory cache (least recently used out
// first, bounded by bytes) and a disk cache of downloaded images (file names hashed from the
// URL). Concurrent loads of one URL share one download; every caller gets its own completion,
// on its queue (the main queue by default), never synchronously inside load(). A failed load
// (transport error, a status outside 200–299, an empty body, a missing file) reports an error
// and caches nothing. Decoding is the caller's business. Thread-safe.
class ImageDownloader {
public:
    using Completion = std::function<void(const ImageResult&)>;

    explicit ImageDownloader(ImageDownloaderSettings settings = {});
    ~ImageDownloader();
    ImageDownloader(const ImageDownloader&) = delete;
    ImageDownloader& operator=(const ImageDownloader&) = delete;

    static ImageDownloader& shared();

    void load(const std::string& url, Completion completion,
              std::shared_ptr<DispatchQueue> queue = nullptr);

    // The bytes when the memory cache holds them (counts as a use), else null; for showing a
    // cached image at once instead of a placeholder.
    std::shared_ptr<const std::string> cachedData(const std::string& url) const;
    std::string diskCachePath(const std::string& url) const;

    std::size_t memoryBytes() const;
    void clearMemory();
    void clearDisk();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform
