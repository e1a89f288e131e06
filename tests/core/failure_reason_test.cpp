#include "core/failure_reason.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(FailureReason, TheFirstNoteStands) {
    FailureReason reason;
    EXPECT_FALSE(reason.noted);
    EXPECT_EQ(reason.error, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(FailureText(reason), "");
    NoteFailure(&reason, ERROR_DISK_FULL, "out/a.png");
    NoteFailure(&reason, ERROR_WRITE_FAULT, "out/b.png", "later");
    EXPECT_TRUE(reason.noted);
    EXPECT_EQ(reason.error, static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(reason.path, "out/a.png");
    EXPECT_EQ(reason.detail, "");
    EXPECT_NE(FailureText(reason), "");  // the system's words for the code

    FailureReason words;
    NoteFailure(&words, ERROR_SUCCESS, nullptr, "the picture has no pixels");
    EXPECT_TRUE(words.noted);
    EXPECT_EQ(words.path, "");
    EXPECT_EQ(FailureText(words), "the picture has no pixels");
    // A note without a code or words still stands: a later one does not
    // take its place.
    FailureReason bare;
    NoteFailure(&bare, ERROR_SUCCESS, nullptr);
    NoteFailure(&bare, ERROR_DISK_FULL, "out/c.png");
    EXPECT_TRUE(bare.noted);
    EXPECT_EQ(bare.error, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(bare.path, "");
}

// A caller that does not ask for the cause passes no record.
TEST(FailureReason, ANullRecordTakesNothing) { NoteFailure(nullptr, ERROR_DISK_FULL, "out/a.png", "words"); }

// Records on several threads at once are apart: nothing is shared behind
// them, as a batch's workers each note their own source's cause.
TEST(FailureReason, RecordsOnSeveralThreadsStayApart) {
    FailureReason own;
    NoteFailure(&own, ERROR_FILE_NOT_FOUND, "main.g00");
    for (int round = 0; round < 20; ++round) {
        std::vector<std::thread> workers;
        std::vector<FailureReason> seen(4);
        for (std::size_t i = 0; i < seen.size(); ++i) {
            workers.emplace_back([i, &seen] {
                std::string path = "job" + std::to_string(i) + ".g00";
                NoteFailure(&seen[i], ERROR_READ_FAULT, path.c_str(), std::string(300, 'x').c_str());
            });
        }
        for (std::thread& worker : workers) worker.join();
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].path, "job" + std::to_string(i) + ".g00");
            EXPECT_EQ(seen[i].detail, std::string(300, 'x'));
        }
    }
    EXPECT_EQ(own.path, "main.g00");
}

// A path of any length is kept whole.
TEST(FailureReason, ALongPathIsKeptWhole) {
    std::string path;
    while (path.size() < 5000) path += "\xE6\x97\xA5";  // 日
    FailureReason reason;
    NoteFailure(&reason, ERROR_FILENAME_EXCED_RANGE, path.c_str());
    EXPECT_EQ(reason.path, path);
}

}  // namespace
