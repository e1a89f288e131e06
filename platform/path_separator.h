// The one platform fact about paths that code above platform/ needs: the
// character that separates folders. Windows uses '\\'; POSIX uses '/'.
//
// Neither can be the trail byte of a Shift-JIS double-byte character
// ('\\' can: 0x5C is a valid trail byte, which is why path searches go
// through FindLastChar), and UTF-8 never uses either byte inside a character.
#pragma once

#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The other character the system takes as a separator: Windows reads '/' as
// '\\' too. On POSIX there is no other, and this is '/' again.
inline constexpr char kOtherPathSeparator = '/';
