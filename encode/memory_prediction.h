// What encoding one input is predicted to take at its peak, for the
// command-line tool's batch memory budget (convert/memory_prediction.h
// predicts conversions): found from file sizes and headers only, before
// anything is decoded or packed. The weights are what the encoder's own
// buffers take a pixel (the picture, the packer's symbols and its parse, the
// packed source and its copy, the decoding that checks it), as the tool's
// peak resident size shows them on noisy and flat pictures. The original of
// update mode is predicted as its conversion is (convert/memory_prediction.h).
#pragma once

#include <cstdint>
#include <string>

#include "core/bytes.h"
#include "decode/composite_layout.h"
#include "encode/lz_pack.h"

// The picture an image file's header declares: a PNG's IHDR or a BMP's info
// header (either height sign). `wide` is set for a PNG of 16 bits a channel,
// whose rows are read wide first. False when `head` starts neither.
bool ImageHeaderSize(ByteView head, std::uint32_t* width, std::uint32_t* height, bool* wide);

// An image file of `fileBytes` that declares `width` x `height` pixels,
// encoded with `parse`: the file read whole, the picture, the reader's wide
// rows, the packing and the check.
std::uint64_t PredictedImageEncodeBytes(std::uint64_t fileBytes, std::uint32_t width, std::uint32_t height, bool wide,
                                        LzParse parse);

// The image file at `path`, from its size and the head of it. A file whose
// header is none of the above is predicted from its size alone: the most its
// bytes can inflate to (deflate's 1032:1). A file that cannot be read is
// predicted as 0, since it is refused before anything is taken.
std::uint64_t PredictedImageEncodeBytes(const std::string& path, LzParse parse);

// A cut sidecar of `sidecarBytes` that describes `record`, whose images take
// `imageFileBytes` together: the sidecar and the tree its reader holds, every
// cut image read and held as a picture, the composite's stream rebuilt and
// packed, and the stacked picture that checks it.
std::uint64_t PredictedSidecarEncodeBytes(std::uint64_t sidecarBytes, const CompositeRecord& record,
                                          std::uint64_t imageFileBytes, LzParse parse);
