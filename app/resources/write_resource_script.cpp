// Writes the Windows resource script of the desktop tool from the one table
// of its dialog template, so that the resource compiler links exactly the
// bytes our own platform layer uses:  write_resource_script <out.rc>
//
// The dialog goes in as raw data of the dialog resource type (5), which is
// how the resource compiler stores a DIALOG statement too.

#include <cstdio>

#include "app/resources/main_dialog_template.h"
#include "app/resources/resource.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_resource_script <out.rc>\n");
        return 2;
    }
    std::size_t size = 0;
    const std::uint8_t* bytes = MainDialogTemplate(&size);
    std::FILE* out = std::fopen(argv[1], "w");
    if (bytes == nullptr || out == nullptr) return 1;
    std::fprintf(out, "// Written by write_resource_script from main_dialog_template.cpp.\n");
    std::fprintf(out, "LANGUAGE 0x%02X, 0x%02X\n", kMainDialogTable.language & 0x3FF, kMainDialogTable.language >> 10);
    std::fprintf(out, "%d 5\nBEGIN\n", IDD_MAIN);
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        unsigned word = bytes[i] | (bytes[i + 1] << 8);
        std::fprintf(out, "%s0x%04X%s", i % 16 == 0 ? "    " : "", word,
                     i + 2 >= size ? "\n" : (i % 16 == 14 ? ",\n" : ", "));
    }
    std::fprintf(out, "END\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
