/*
 * Puts result codes into words from a single table; the stream operator goes through the same
 * bounds-checked lookup as other callers.
 */
#include "core/convert_result.h"

#include <ostream>

// The code itself is the index, so the rows must keep the enum's numeric order; a row moved or
// inserted would silently give other codes the wrong message.
const ResultMessage resultMessages[kConvertResultCount] = {
    {"Ok", "正常終了しました。", "completed normally"},
    {"Done", "正常終了しました。", "completed normally"},
    {"NoMemory", "メモリが確保できませんでした。", "memory could not be allocated"},
    {"ReadFailed", "ファイルから読み込めませんでした。", "the file could not be read"},
    {"WriteFailed", "ファイルに書き込めませんでした。", "the file could not be written"},
    {"Unsupported", "サポートしていないファイルです。", "the file is not supported"},
    {"Corrupt", "データが破損しています。", "the data is damaged"},
    {"InternalError", "プログラムエラーです。", "program error"},
    {"Cancelled", "中断されました。", "interrupted"},
};

std::ostream& operator<<(std::ostream& out, ConvertResult result) { return out << MessageFor(result).name; }

const ResultMessage& MessageFor(std::uint32_t result) {
    // The unsigned comparison needs no lower bound: 8 reads its own row, while 9 falls back to row
    // 7.
    return resultMessages[result < kConvertResultCount ? result
                                                       : static_cast<std::uint32_t>(ConvertResult::InternalError)];
}
