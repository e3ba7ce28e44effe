#pragma once
#include <string>
#include <string_view>

// The library's texts cross its border as zero-terminated UTF-16 and travel on
// the wire as UTF-8; anything that is not well-formed becomes U+FFFD rather
// than being dropped, so a handler always sees where a fault was.
namespace zeqcloud {

std::string Utf16ToUtf8(const char16_t *text);
std::u16string Utf8ToUtf16(std::string_view utf8);

}  // namespace zeqcloud
