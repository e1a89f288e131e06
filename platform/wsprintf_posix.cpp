// wsprintfA: the window system's small formatter. It writes at most 1024
// bytes including the terminating zero (longer output is cut there) and knows
// %d %i %u %x %X %c %s %% with the flags '-', '#' and '0', a width, a
// precision (for %s: the most characters taken) and the size prefixes 'l' and
// 'h'. An unknown conversion is copied as it stands. No floating point.

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "platform/win32_user.h"

namespace {

// Walks the format once, copying plain characters and taking each conversion apart into flags,
// width, precision and size prefix. A conversion turns its argument into a run of characters and,
// for numbers, a sign or 0x prefix; one shared tail then pads and writes them. Everything goes
// through Output, which drops what exceeds the limit, and the terminating zero is written last.
constexpr std::size_t kLimit = 1024;

// Keeps length at 1023 or less, which leaves room for the zero. It does not know the size of the
// caller's buffer.
struct Output {
    char* buffer;
    std::size_t length = 0;
    void Put(char c) {
        if (length < kLimit - 1) buffer[length++] = c;
    }
    // A negative count writes nothing, so padding can be passed without a check.
    void Repeat(char c, long count) {
        for (long i = 0; i < count; ++i) Put(c);
    }
};

}  // namespace

int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
    if (buffer == nullptr) return 0;
    if (format == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    Output out{buffer};
    va_list args;
    va_start(args, format);
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            out.Put(*p);
            continue;
        }
        const char* start = p++;
        bool left = false, alternate = false, zero = false;
        // Flags may come in any order. A leading 0 is taken here and not as part of the width:
        // "%08x" gives zero = true and width = 8.
        for (;; ++p) {
            if (*p == '-') left = true;
            else if (*p == '#') alternate = true;
            else if (*p == '0') zero = true;
            else break;
        }
        long width = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            // Digits past this bound are read but ignored, so the width stays at 999999 or less
            // and cannot overflow.
            if (width < 100000) width = width * 10 + (*p - '0');
        }
        // -1 means no precision was given, whereas a bare '.' means 0, which for %s takes no
        // characters.
        long precision = -1;
        if (*p == '.') {
            ++p;
            precision = 0;
            for (; *p >= '0' && *p <= '9'; ++p) {
                if (precision < 100000) precision = precision * 10 + (*p - '0');
            }
        }
        bool wide = false, narrow = false;
        if (*p == 'l') {
            wide = true;
            ++p;
        } else if (*p == 'h') {
            narrow = true;
            ++p;
        }
        (void)wide;  // int and long are both 32-bit in the Windows sense
        char conversion = *p;
        char digits[40];
        std::size_t count = 0;
        const char* text = digits;
        const char* prefix = "";
        switch (conversion) {
            // The continue skips the padding below, so "%5%" writes a single '%'.
            case '%': out.Put('%'); continue;
            case 'c':
                digits[0] = static_cast<char>(va_arg(args, int));
                count = 1;
                break;
            case 's': {
                text = va_arg(args, const char*);
                if (text == nullptr) text = "(null)";
                // The whole string is measured before the precision cuts it, so it must end in a
                // zero in either case.
                count = std::strlen(text);
                if (precision >= 0 && static_cast<std::size_t>(precision) < count)
                    count = static_cast<std::size_t>(precision);
                break;
            }
            case 'd':
            case 'i':
            case 'u':
            case 'x':
            case 'X': {
                std::uint32_t raw = static_cast<std::uint32_t>(va_arg(args, int));
                // With 'h' only the low 16 bits count: 65535 prints as -1 for %hd and as 65535 for
                // %hu.
                if (narrow)
                    raw = conversion == 'd' || conversion == 'i'
                              ? static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(raw)))
                              : raw & 0xFFFF;
                bool negative = (conversion == 'd' || conversion == 'i') && static_cast<std::int32_t>(raw) < 0;
                // Negating as unsigned also works for the smallest value: 0x80000000 becomes
                // 2147483648 and prints as -2147483648.
                std::uint32_t value = negative ? 0u - raw : raw;
                unsigned base = conversion == 'x' || conversion == 'X' ? 16 : 10;
                const char* symbols = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
                char reversed[16];
                std::size_t n = 0;
                // Runs at least once, so 0 gives "0". The lowest digit comes first: 26 in hex is
                // stored as 'a', '1' and turned round below.
                do {
                    reversed[n++] = symbols[value % base];
                    value /= base;
                } while (value != 0);
                // Precision adds leading zeros, so "%.5d" of 42 gives 00042; the array's size ends
                // the filling at 16 digits.
                while (precision >= 0 && n < static_cast<std::size_t>(precision) && n < sizeof reversed)
                    reversed[n++] = '0';
                if (negative) prefix = "-";
                else if (alternate && base == 16 && raw != 0) prefix = conversion == 'X' ? "0X" : "0x";
                for (std::size_t i = 0; i < n; ++i) digits[i] = reversed[n - 1 - i];
                count = n;
                break;
            }
            default:
                // Not a conversion: copied as written.
                for (const char* q = start; q <= p && *q != '\0'; ++q) out.Put(*q);
                // The format ended inside the conversion. Stepping back lets the loop's ++p land
                // on the zero again rather than beyond it.
                if (*p == '\0') --p;
                continue;
        }
        long prefixLength = static_cast<long>(std::strlen(prefix));
        long padding = width - static_cast<long>(count) - prefixLength;
        // Spaces go before the prefix and zeros after it: -42 gives "   -42" for "%6d" and
        // "-00042" for "%06d". With '-' the zero flag has no effect, and the spaces follow the
        // digits.
        if (!left && !zero) out.Repeat(' ', padding);
        for (const char* q = prefix; *q != '\0'; ++q) out.Put(*q);
        if (!left && zero) out.Repeat('0', padding);
        for (std::size_t i = 0; i < count; ++i) out.Put(text[i]);
        if (left) out.Repeat(' ', padding);
    }
    va_end(args);
    buffer[out.length] = '\0';
    return static_cast<int>(out.length);
}
