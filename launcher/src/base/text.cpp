/*
 * Decodes UTF-8 one sequence at a time and builds validation, lossy repair, trimming and encoding
 * on that decoder. classify_lead turns a lead byte into a continuation count, its payload bits and
 * a narrowed range for the second byte. decode_utf8 then walks the continuations and stops at the
 * first byte out of range, so an ill-formed sequence reports the length of its maximal subpart.
 * is_valid_utf8 and to_utf8_lossy advance by that length, and trimming decodes forward from the
 * start and backward from the end through decode_last.
 */
#include "base/text.hpp"

#include <optional>

namespace velmora {

namespace {

// What a lead byte announces: continuation count, first payload bits and the allowed range of
// the second byte (narrowed to exclude overlongs, surrogates and values above U+10FFFF).
struct Lead {
    // -1 marks a byte that cannot lead a sequence (continuation bytes, 0xC0, 0xC1, 0xF5 and up);
    // the default Lead returned at the end carries it.
    int continuations = -1;
    char32_t bits = 0;
    unsigned char second_min = 0x80;
    unsigned char second_max = 0xBF;
};

Lead classify_lead(unsigned char b) {
    // 0xC0 and 0xC1 are left out because they could only encode values below 0x80, which would be
    // overlong.
    if (b >= 0xC2 && b <= 0xDF) {
        return {1, static_cast<char32_t>(b & 0x1F)};
    }
    if (b >= 0xE0 && b <= 0xEF) {
        // After 0xE0 the second byte must be at least 0xA0, since 0xE0 0x80..0x9F would encode
        // below U+0800; after 0xED it must be at most 0x9F, which keeps out the surrogates
        // U+D800..U+DFFF.
        return {2, static_cast<char32_t>(b & 0x0F),
                static_cast<unsigned char>(b == 0xE0 ? 0xA0 : 0x80),
                static_cast<unsigned char>(b == 0xED ? 0x9F : 0xBF)};
    }
    if (b >= 0xF0 && b <= 0xF4) {
        // After 0xF0 the second byte starts at 0x90 (lower would be overlong below U+10000), and
        // after 0xF4 it ends at 0x8F, so nothing above U+10FFFF decodes.
        return {3, static_cast<char32_t>(b & 0x07),
                static_cast<unsigned char>(b == 0xF0 ? 0x90 : 0x80),
                static_cast<unsigned char>(b == 0xF4 ? 0x8F : 0xBF)};
    }
    return {};
}

}  // namespace

Utf8Char decode_utf8(std::string_view text, std::size_t pos) {
    // The caller keeps pos below text.size(); nothing here checks it.
    const auto first = static_cast<unsigned char>(text[pos]);
    if (first < 0x80) {
        return {first, 1, true};
    }
    Lead lead = classify_lead(first);
    if (lead.continuations < 0) {
        // An invalid lead counts as one ill-formed byte (the default length 1), so loops step past
        // it.
        return {};
    }
    // Length starts at 1 and grows with each accepted continuation; an early return leaves valid
    // false and length equal to the maximal subpart, e.g. E2 82 41 gives length 2.
    Utf8Char out{lead.bits, 1, false};
    unsigned char min = lead.second_min;
    unsigned char max = lead.second_max;
    // Only the second byte uses the narrowed range; the increment resets min and max to 0x80..0xBF
    // for the third and fourth bytes.
    for (int i = 0; i < lead.continuations; ++i, min = 0x80, max = 0xBF) {
        // A sequence cut off by the end of the text comes back ill-formed with the bytes it had.
        if (pos + out.length >= text.size()) {
            return out;
        }
        const auto b = static_cast<unsigned char>(text[pos + out.length]);
        if (b < min || b > max) {
            return out;
        }
        // Example: E2 82 AC gives 0x2, then (0x2<<6)|0x02 = 0x82, then (0x82<<6)|0x2C = 0x20AC.
        out.code_point = (out.code_point << 6) | (b & 0x3F);
        ++out.length;
    }
    out.valid = true;
    return out;
}

namespace {

// The well-formed sequence that ends `text`, if there is one.
std::optional<Utf8Char> decode_last(std::string_view text) {
    // Needs non-empty text; steps back over at most three continuation bytes to find a candidate
    // lead.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (text[start] & 0xC0) == 0x80) {
        --start;
    }
    const Utf8Char last = decode_utf8(text, start);
    // The sequence must end exactly at the text's end; otherwise the tail is ill-formed and the
    // back trim stops.
    if (!last.valid || start + last.length != text.size()) {
        return std::nullopt;
    }
    return last;
}

bool is_unicode_whitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
    while (!text.empty()) {
        const Utf8Char first = decode_utf8(text, 0);
        // An ill-formed first sequence stops the front trim and stays in the result.
        if (!first.valid || !is_unicode_whitespace(first.code_point)) {
            break;
        }
        text.remove_prefix(first.length);
    }
    while (!text.empty()) {
        const auto last = decode_last(text);
        if (!last || !is_unicode_whitespace(last->code_point)) {
            break;
        }
        text.remove_suffix(last->length);
    }
    return text;
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Char d = decode_utf8(text, pos);
        if (!d.valid) {
            return false;
        }
        pos += d.length;
    }
    return true;
}

std::string to_utf8_lossy(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Each ill-formed maximal subpart yields one replacement, since pos advances by d.length,
    // which is at least 1.
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Char d = decode_utf8(text, pos);
        if (d.valid) {
            out.append(text.substr(pos, d.length));
        } else {
            out.append("\xEF\xBF\xBD");
        }
        pos += d.length;
    }
    return out;
}

void append_utf8(std::string& out, char32_t cp) {
    // Picks the byte count by range: 1 below 0x80, 2 below 0x800, 3 below 0x10000, else 4; e.g.
    // 0xE9 becomes C3 A9.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace velmora
