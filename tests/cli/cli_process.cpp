/*
 * Holds the platform-independent part of the harness. A one-shot run constructs a CliProcess and
 * drains it with Finish, while the string helpers split captured output into lines and quote words
 * for a Windows command line.
 */
#include "tests/cli/cli_process.h"

CliResult RunCli(const std::vector<std::string>& arguments, const CliOptions& options) {
    CliProcess process(arguments, options);
    return process.Finish();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a break still counts, and a final break adds no empty line: "a\nb"
        // and "a\nb\n" both give two lines.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string WindowsCommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& word : arguments) {
        if (!line.empty()) line += ' ';
        if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) {
            line += word;
            continue;
        }
        // Backslashes are literal unless a quote follows them: then each one
        // is doubled, and the quote itself escaped; the closing quote counts
        // as such a quote.
        line += '"';
        std::size_t backslashes = 0;
        for (char c : word) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            if (c == '"') {
                // One backslash before a quote becomes three: two stand for the backslash, the
                // third escapes the quote.
                line.append(2 * backslashes + 1, '\\');
            } else {
                line.append(backslashes, '\\');
            }
            backslashes = 0;
            line += c;
        }
        line.append(2 * backslashes, '\\');
        line += '"';
    }
    return line;
}
