// Writes the golden table anew: g00kit_make_golden <project folder>
// Run it after a deliberate change of output, or after adding a sample or a
// fuzz seed, and review the diff of tests/golden/golden.tsv before
// committing it.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/golden/golden_table.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: g00kit_make_golden PROJECT_FOLDER\n");
        return 2;
    }
    const std::string project = argv[1];
    const std::string path = project + "/" + kGoldenFile;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& line : GoldenTable(project)) out << line << '\n';
    out.close();
    if (!out) {
        std::fprintf(stderr, "g00kit_make_golden: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}
