// Writes the bundled sample sources into the folder given (samples/ of the
// project): small, good-looking pictures of each source type, made by our own
// encoder. Run by hand when the samples change; the results are committed.
#include <cstdio>
#include <string>

#include "tests/support/source_builder.h"
#include "tests/support/test_files.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::string folder = argv[1];
    WriteBytes(folder + "/fullcolour_landscape.g00", FullColourSource(160, 120, NaturalPicture(160, 120, 7)));
    WriteBytes(folder + "/fullcolour_badge.g00", FullColourSource(64, 64, NaturalPicture(64, 64, 3)));
    return 0;
}
