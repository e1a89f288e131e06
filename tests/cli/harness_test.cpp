// The harness itself: every argument reaches the tool unchanged, whatever it
// holds. On Windows that rests on the command line's quoting, which the
// tool's runtime undoes; the tool names an unknown command back as it got it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_process.h"

namespace {

struct WordCase {
    const char* word;
    const char* quoted;           // as it stands on a Windows command line
    const char* named = nullptr;  // as the tool names it back, when not 'word'
};

const WordCase kWords[] = {
    {"plain", "plain"},
    {"two words", "\"two words\""},
    {"", "\"\""},
    {"tab\there", "\"tab\there\"", "'tab'$'\\t''here'"},  // a control is shown as names are
    {"a\"b", "\"a\\\"b\""},
    {"back\\slash", "back\\slash"},  // backslashes are literal before anything but a quote
    {"ends in\\", "\"ends in\\\\\""},
    {"two\\\\\"quoted", "\"two\\\\\\\\\\\"quoted\""},
    {"\\\\server\\share path\\", "\"\\\\server\\share path\\\\\""},
    {"\"", "\"\\\"\""},
};

TEST(Harness, QuotesEachWordAsTheWindowsRuntimeSplitsIt) {
    std::vector<std::string> words;
    std::string line;
    for (const WordCase& c : kWords) {
        EXPECT_EQ(WindowsCommandLine({c.word}), c.quoted) << c.word;
        words.push_back(c.word);
        line += (line.empty() ? "" : " ") + std::string(c.quoted);
    }
    EXPECT_EQ(WindowsCommandLine(words), line);
}

TEST(Harness, EveryArgumentReachesTheToolUnchanged) {
    for (const WordCase& c : kWords) {
        // Behind the unknown command, another word that must stay separate.
        CliResult run = RunCli({c.word, "--version"});
        EXPECT_EQ(run.status, 2) << c.word;
        EXPECT_EQ(run.out, "");
        const std::string named = c.named != nullptr ? c.named : "'" + std::string(c.word) + "'";
        EXPECT_EQ(run.err, "g00kit: unknown command " + named + "\nTry 'g00kit --help' for more information.\n");
    }
}

}  // namespace
