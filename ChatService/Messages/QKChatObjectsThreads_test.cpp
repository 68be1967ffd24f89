// A chat file is read from several queues at once (the screens, the download queue): its
// getters must not write.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ChatService/Messages/QKChatObjects.h"
#include "ChatService/Messages/QKMessagesTestSupport.h"
#include "Platform/Core/AppFolders.h"

namespace {

class ChatFileReaders : public qkmsgtest::MessagesTest {};

TEST_F(ChatFileReaders, ManyQueuesReadTheLocalPathAtOnceAndAllSeeTheSameFile) {
    const std::string stored =
        platform::AppFolders::library() + "/appdata/chatbuffer/velto_peer/a-picture-with-a-long-name.jpg";
    auto file = QKChatFile::initWithFile(stored, "picture.jpg");
    ASSERT_TRUE(file);
    file->setLocalPath(stored);
    const auto expected = file->localPath();
    ASSERT_TRUE(expected);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
                if (file->localPath() != expected) ++mismatches;
        });
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
