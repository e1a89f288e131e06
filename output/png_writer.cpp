// Placeholder until PNG output lands: every PNG write fails.
#include "output/png_writer.h"

bool BuildPngRows(const char*, const BITMAPINFOHEADER*, const std::uint8_t*) { return false; }

ConvertResult WritePngFile(const char*, std::uint8_t**, std::uint32_t, std::uint32_t) { return WriteFailed; }
