// The golden table recomputed: every sample and fuzz seed must convert to
// exactly the row of tests/golden/golden.tsv. A change of output, deliberate
// or not, fails here until the table is written anew with g00kit_make_golden
// and the diff reviewed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "tests/golden/golden_table.h"

namespace {

std::string ProjectFolder() {
    const char* folder = std::getenv("G00KIT_SOURCE_DIR");
    return folder != nullptr ? folder : ".";
}

// Source path -> row, as committed.
std::map<std::string, std::string> CommittedRows(const std::string& project, std::string* heading) {
    std::map<std::string, std::string> rows;
    std::ifstream in(project + "/" + kGoldenFile);
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("#")) {
            *heading = line;
            continue;
        }
        if (line.empty()) continue;
        rows[line.substr(0, line.find('\t'))] = line;
    }
    return rows;
}

TEST(GoldenTable, EverySourceConvertsAsTheCommittedRowSays) {
    const std::string project = ProjectFolder();
    std::string heading;
    std::map<std::string, std::string> committed = CommittedRows(project, &heading);
    ASSERT_FALSE(committed.empty()) << "no rows in " << kGoldenFile;
    EXPECT_EQ(heading, kGoldenHeading);

    const std::string hint = "\n(after a deliberate change: g00kit_make_golden <project>, then review the diff)";
    for (const std::string& source : GoldenSources(project)) {
        auto row = committed.find(source);
        if (row == committed.end()) {
            ADD_FAILURE() << "no row for " << source << ": it converts to\n" << GoldenRow(project, source) << hint;
            continue;
        }
        EXPECT_EQ(GoldenRow(project, source), row->second) << hint;
        committed.erase(row);
    }
    for (const auto& [source, row] : committed) ADD_FAILURE() << "a row for a source that is gone: " << row << hint;
}

// The table must hold what it is for: sources of every type converted in
// both modes, and refusals beside them.
TEST(GoldenTable, CoversEveryTypeAndRefusals) {
    std::string heading;
    std::map<std::string, std::string> committed = CommittedRows(ProjectFolder(), &heading);
    std::map<std::string, bool> seen;
    for (const auto& [source, row] : committed) {
        std::vector<std::string> fields;
        for (std::size_t start = 0;;) {
            std::size_t tab = row.find('\t', start);
            fields.push_back(row.substr(start, tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        ASSERT_EQ(fields.size(), 8u) << row;
        if (fields[4] == "Ok" && fields[5] == "Ok") seen["type " + fields[2] + " converted"] = true;
        if (fields[4] != "Ok") seen["refused"] = true;
    }
    for (const char* want : {"type 0 converted", "type 1 converted", "type 2 converted", "refused"}) {
        EXPECT_TRUE(seen[want]) << want;
    }
}

}  // namespace
