#include "core/failure_reason.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(FailureReason, TheFirstNoteAfterAClearStands) {
    ClearFailureReason();
    EXPECT_EQ(CurrentFailureReason().error, static_cast<DWORD>(ERROR_SUCCESS));
    NoteFailure(ERROR_DISK_FULL, "out/a.png");
    NoteFailure(ERROR_WRITE_FAULT, "out/b.png", "later");
    FailureReason reason = CurrentFailureReason();
    EXPECT_EQ(reason.error, static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(reason.path, "out/a.png");
    EXPECT_EQ(reason.detail, "");
    ClearFailureReason();
    NoteFailure(ERROR_SUCCESS, nullptr, "the picture has no pixels");
    EXPECT_EQ(CurrentFailureReason().path, "");
    EXPECT_EQ(FailureText(CurrentFailureReason()), "the picture has no pixels");
    ClearFailureReason();
}

// Each thread has its own note, and threads that noted something end
// cleanly: a batch's workers end after their last source.
TEST(FailureReason, EachThreadKeepsItsOwnNoteAndEndsCleanly) {
    ClearFailureReason();
    NoteFailure(ERROR_FILE_NOT_FOUND, "main.g00");
    for (int round = 0; round < 20; ++round) {
        std::vector<std::thread> workers;
        std::vector<std::string> seen(4);
        for (std::size_t i = 0; i < seen.size(); ++i) {
            workers.emplace_back([i, &seen] {
                std::string path = "job" + std::to_string(i) + ".g00";
                NoteFailure(ERROR_READ_FAULT, path.c_str(), std::string(300, 'x').c_str());
                seen[i] = CurrentFailureReason().path;
            });
        }
        for (std::thread& worker : workers) worker.join();
        for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], "job" + std::to_string(i) + ".g00");
    }
    EXPECT_EQ(CurrentFailureReason().path, "main.g00");
    ClearFailureReason();
}

// A path longer than any the system opens is kept up to a character's
// start, never cut inside one.
TEST(FailureReason, AnOverlongPathIsCutAtACharactersStart) {
    std::string path;
    while (path.size() < 5000) path += "\xE6\x97\xA5";  // 日
    ClearFailureReason();
    NoteFailure(ERROR_FILENAME_EXCED_RANGE, path.c_str());
    std::string kept = CurrentFailureReason().path;
    EXPECT_GE(kept.size(), 4000u);
    EXPECT_EQ(kept.size() % 3, 0u);
    EXPECT_EQ(kept, path.substr(0, kept.size()));
    ClearFailureReason();
}

}  // namespace
