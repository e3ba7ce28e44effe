/*
 * Converts text between zero-terminated UTF-16 and UTF-8, putting U+FFFD in place of malformed
 * input. Both directions decode one code point at a time into a char32_t and hand it to an append
 * helper, which does no checking of its own. The loops must therefore filter out lone surrogates
 * and out-of-range values first.
 */
#include "text_codec.h"

namespace zeqcloud {

namespace {

void appendUtf8(std::string &out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void appendUtf16(std::u16string &out, char32_t c) {
    if (c < 0x10000) {
        out += char16_t(c);
    } else {
        // U+1F600 leaves 0xF600 here: the top ten bits, 0x3D, give 0xD83D and the low ten, 0x200,
        // give 0xDE00.
        c -= 0x10000;
        out += char16_t(0xD800 | (c >> 10));
        out += char16_t(0xDC00 | (c & 0x3FF));
    }
}

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

std::string Utf16ToUtf8(const char16_t *text) {
    std::string out;
    if (!text) return out;
    for (const char16_t *p = text; *p; ++p) {
        char32_t c = *p;
        if (c >= 0xD800 && c <= 0xDBFF) {
            // Reading p[1] stays inside the text because *p is not the terminator; a high
            // surrogate at the very end sees the zero and becomes U+FFFD.
            if (p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00);
                ++p;
            } else {
                c = kReplacement;
            }
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            c = kReplacement;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for the worst case: no byte yields more than one unit, and a four-byte sequence
    // yields two.
    out.reserve(utf8.size());
    size_t i = 0;
    const size_t n = utf8.size();
    while (i < n) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        int extra = 0;
        char32_t c = 0;
        // Smallest value that needs this sequence length; C1 BF decodes to 0x7F, below 0x80, and
        // is rejected as over-long.
        char32_t min = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1, c = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, c = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, c = b & 0x07, min = 0x10000;
        } else {
            appendUtf16(out, kReplacement);
            ++i;
            continue;
        }
        size_t j = 1;
        for (; j <= size_t(extra); ++j) {
            if (i + j >= n) break;
            const unsigned char f = static_cast<unsigned char>(utf8[i + j]);
            if ((f & 0xC0) != 0x80) break;
            c = (c << 6) | (f & 0x3F);
        }
        if (j <= size_t(extra)) {
            // A truncated sequence: one replacement, resume at the byte that broke it.
            appendUtf16(out, kReplacement);
            // j is at least 1, so the loop advances. E2 82 41 stops at j = 2, giving one U+FFFD
            // and then 'A'.
            i += j;
            continue;
        }
        // Over-long forms, surrogates and values past U+10FFFF are not characters.
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
        // A NUL would end the text early for a handler.
        if (c == 0) c = kReplacement;
        appendUtf16(out, c);
        i += size_t(extra) + 1;
    }
    return out;
}

}  // namespace zeqcloud
