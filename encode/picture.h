// The picture an encoder writes from, as the image readers give it: rows from
// the top down, each pixel 4 bytes in the order blue, green, red, alpha (the
// byte order of the decoded image and of composite blocks), straight alpha,
// no gap between rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/convert_result.h"

using Bytes = std::vector<std::uint8_t>;

struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Bytes pixels;  // width × height × 4 bytes
};

// What went wrong, for the failure line: a result code and, when there is
// more to say than the code's message, the reason in words.
struct EncodeFailure {
    ConvertResult result = ConvertResult::Ok;
    std::string reason;
};

// Sets `failure` and returns its code, for one-line refusals.
inline ConvertResult Refuse(EncodeFailure* failure, ConvertResult result, std::string reason) {
    if (failure != nullptr) {
        failure->result = result;
        failure->reason = std::move(reason);
    }
    return result;
}

// Ok for a picture that every source type can describe: both sides from 1
// to 65535 (the header's 16-bit fields) and fewer than 2^26 pixels (the
// decoded image's signed 32-bit bit count). Unsupported, with the reason,
// otherwise.
ConvertResult CheckPictureSize(std::uint64_t width, std::uint64_t height, EncodeFailure* failure);

// The picture the other way up: top-down rows become bottom-up ones and back.
Bytes FlippedRows(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height);
