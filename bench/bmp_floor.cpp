// The floor of a BMP conversion: a program that does only what any program
// writing a file of that size must do. It takes a block of BYTES bytes from
// the C allocator, fills it, writes it to PATH in one call (creating or
// truncating the file, as the tool replaces its output) and exits.
//
//   bmp_floor PATH BYTES
//
// bmp_road_bench runs it beside `g00kit convert -f bmp` of a picture whose
// BMP file has BYTES bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bmp_floor PATH BYTES\n");
        return 2;
    }
    std::size_t bytes = std::strtoull(argv[2], nullptr, 10);
    auto* block = static_cast<unsigned char*>(std::malloc(bytes));
    if (block == nullptr) return 1;
    std::memset(block, 0x5A, bytes);
    int file = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (file < 0) return 1;
    std::size_t done = 0;
    while (done < bytes) {
        ssize_t wrote = write(file, block + done, bytes - done);
        if (wrote <= 0) return 1;
        done += static_cast<std::size_t>(wrote);
    }
    close(file);
    std::free(block);
    return 0;
}
