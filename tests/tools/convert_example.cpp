// Converts every ".g00" file of a folder to BMP through the conversion core,
// as the tools do: ImageList::Probe, then ConvertEntry for each entry.
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/image_list.h"

namespace {

int Quiet(const char*, int, int, CallbackContext*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE-FOLDER OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    std::filesystem::create_directories(argv[2]);
    std::string output = std::string(argv[2]) + "/";
    int failures = 0;
    ImageList list;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        if (entry.path().extension() != ".g00") continue;
        std::string path = entry.path().string();
        ConvertResult result = list.Probe(path.c_str());
        for (std::uint32_t i = 0; result == Ok && i < list.count; ++i) {
            result = list.ConvertEntry(path.c_str(), i, output.c_str(), OutputBmp, Quiet, nullptr);
        }
        std::printf("%s: %s\n", path.c_str(), MessageFor(result).meaning);
        failures += result == Ok ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
