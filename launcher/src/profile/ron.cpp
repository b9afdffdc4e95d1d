#include "profile/ron.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "base/result.hpp"
#include "base/text.hpp"

namespace velmora::ron {

namespace {

constexpr std::string_view kPunctuation = "()[]{}:,";

// Characters written as a backslash and a letter, both ways.
constexpr std::array<std::pair<char32_t, char>, 7> kShortEscapes = {{
    {U'\\', '\\'},
    {U'"', '"'},
    {U'\'', '\''},
    {U'\t', 't'},
    {U'\r', 'r'},
    {U'\n', 'n'},
    {U'\0', '0'},
}};

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_ident_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_ident_char(char c) {
    return is_ident_start(c) || (c >= '0' && c <= '9');
}

// Non-digits give 99 so that any digit_value(c) < base test fails for every base up to 16.
int digit_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

// Unicode scalar values: at most 0x10FFFF and outside the surrogate range 0xD800 to 0xDFFF.
bool is_scalar(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Computed once by the constructor. lex checks it before every token, so one bad byte anywhere
// makes the first read fail, even before the reader reaches that byte.
std::optional<std::size_t> invalid_utf8_offset(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char decoded = decode_utf8(text, at);
        if (!decoded.valid)
            return at;
        at += decoded.length;
    }
    return std::nullopt;
}

// Only bytes that are not UTF-8 continuation bytes (10xxxxxx) advance the column. Example: in "é:"
// the ':' at byte 2 is column 2, not 3. An offset past the end stops at the text's end.
Position position_of(std::string_view text, std::size_t offset) {
    Position at;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++at.line;
            at.column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++at.column;
        }
    }
    return at;
}

// Controls, and the separators and format characters that do not show in a text.
bool needs_unicode_escape(char32_t c) {
    static constexpr std::array<std::pair<char32_t, char32_t>, 12> kInvisible = {{
        {0x00A0, 0x00A0},
        {0x00AD, 0x00AD},
        {0x061C, 0x061C},
        {0x1680, 0x1680},
        {0x180E, 0x180E},
        {0x2000, 0x200F},
        {0x2028, 0x202F},
        {0x205F, 0x2064},
        {0x2066, 0x206F},
        {0x3000, 0x3000},
        {0xFEFF, 0xFEFF},
        {0xFFF9, 0xFFFB},
    }};
    // C0 controls, DEL and the C1 controls; tab, CR, LF and NUL never reach this check because
    // append_escaped handles them first.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    for (const auto& [first, last] : kInvisible) {
        if (c >= first && c <= last)
            return true;
    }
    return false;
}

void append_escaped(std::string& out, char32_t c) {
    for (const auto& [value, letter] : kShortEscapes) {
        if (c == value) {
            out += '\\';
            out += letter;
            return;
        }
    }
    if (needs_unicode_escape(c)) {
        out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
    } else {
        append_utf8(out, c);
    }
}

LauncherError write_error(std::string message) {
    // The error carries a plain message and a debug form shaped like a WriteError record.
    std::string debug = fmt::format("WriteError {{ message: {} }}", debug_quoted(message));
    return LauncherError::RonError({std::move(message), std::move(debug)});
}

}  // namespace

LauncherError error_at(Position at, std::string_view message) {
    // The plain form is "line:column: message"; the second form mirrors a ParseError record.
    return LauncherError::RonError(
        {fmt::format("{}:{}: {}", at.line, at.column, message),
         fmt::format("ParseError {{ line: {}, column: {}, message: {} }}", at.line, at.column,
                     debug_quoted(message))});
}

Reader::Reader(std::string_view text) : text_(text), invalid_utf8_(invalid_utf8_offset(text)) {}

Position Reader::position() const {
    return position_of(text_, last_offset_);
}

Result<void> Reader::open_struct(std::string_view type_name) {
    auto token = take();
    // A leading identifier is skipped only when it equals type_name; any other identifier falls
    // through and is reported as not being "(".
    if (token && token->kind == Kind::Ident && token->text == type_name)
        token = take();
    VELMORA_TRY(token);
    if (!is(*token, '('))
        return unexpected(*token, "`(`");
    // Reset so the first next_field call does not look for a comma.
    field_started_ = false;
    return enter(token->offset);
}

Result<std::optional<Field>> Reader::next_field() {
    if (field_started_) {
        // After a field, its value must already have been read by the caller; then a comma or the
        // closing ")" must follow.
        auto more = comma_or_close(')');
        VELMORA_TRY(more);
        if (!*more)
            return std::optional<Field>();
    }
    // Checked even after a comma, which allows a trailing comma: "(a: 1,)" reads ',' above and ')'
    // here, ending the record.
    auto closed = close_if(')');
    VELMORA_TRY(closed);
    if (*closed)
        return std::optional<Field>();
    auto name = take();
    VELMORA_TRY(name);
    if (name->kind != Kind::Ident)
        return unexpected(*name, "a field name");
    VELMORA_TRY(expect(':'));
    field_started_ = true;
    // The field's position is its name's, so errors about its value can point at the field.
    return std::optional<Field>(Field{std::move(name->text), position_of(text_, name->offset)});
}

Result<std::string> Reader::read_string() {
    auto token = take();
    VELMORA_TRY(token);
    if (token->kind != Kind::String)
        return unexpected(*token, "a text in double quotes");
    return std::move(token->text);
}

Result<std::optional<std::string>> Reader::read_optional_string() {
    auto token = take();
    VELMORA_TRY(token);
    if (token->kind == Kind::Ident && token->text == "None")
        return std::optional<std::string>();
    if (token->kind != Kind::Ident || token->text != "Some") {
        return unexpected(*token, "`None` or `Some(...)`");
    }
    VELMORA_TRY(expect('('));
    // Some( counts as a nesting level; expect does not leave levels, so depth_ is lowered by hand
    // after the ")" below.
    VELMORA_TRY(enter(token->offset));
    auto text = read_string();
    VELMORA_TRY(text);
    VELMORA_TRY(expect(')'));
    --depth_;
    return std::optional<std::string>(std::move(text).value());
}

Result<void> Reader::skip_value() {
    auto token = take();
    VELMORA_TRY(token);
    switch (token->kind) {
        case Kind::String:
        case Kind::Char:
        case Kind::Number:
            return {};
        case Kind::Ident:
            return skip_after_name();
        case Kind::Punct:
            break;
        case Kind::End:
            return unexpected(*token, "a value");
    }
    // Punctuation tokens are always one character long.
    const char open = token->text[0];
    const std::size_t kind = std::string_view("([{").find(open);
    if (kind == std::string_view::npos)
        return unexpected(*token, "a value");
    if (auto entered = enter(token->offset); !entered)
        return entered;
    // The opener's index in "([{" picks the matching closer: '[' is index 1, so ']'.
    return skip_group(")]}"[kind]);
}

Result<void> Reader::finish() {
    auto token = take();
    VELMORA_TRY(token);
    if (token->kind != Kind::End)
        return unexpected(*token, "the end of the text");
    return {};
}

bool Reader::is(const Token& token, char punct) {
    return token.kind == Kind::Punct && token.text[0] == punct;
}

Result<Reader::Token> Reader::peek() {
    if (!lookahead_) {
        auto token = lex();
        VELMORA_TRY(token);
        lookahead_ = std::move(token).value();
    }
    // A failed lex is not stored, so the lookahead slot holds only valid tokens.
    return *lookahead_;
}

Result<Reader::Token> Reader::take() {
    auto token = peek();
    if (token) {
        // position() reports the start of the token taken last, which is what parse errors after a
        // read point at.
        last_offset_ = token->offset;
        lookahead_.reset();
    }
    return token;
}

Result<bool> Reader::next_is(char punct) {
    auto token = peek();
    VELMORA_TRY(token);
    return is(*token, punct);
}

Result<void> Reader::expect(char punct) {
    auto token = take();
    VELMORA_TRY(token);
    if (!is(*token, punct))
        return unexpected(*token, fmt::format("`{}`", punct));
    return {};
}

Result<bool> Reader::close_if(char close) {
    auto closing = next_is(close);
    if (closing && *closing) {
        (void)take();
        --depth_;
    }
    return closing;
}

Result<bool> Reader::comma_or_close(char close) {
    auto token = take();
    VELMORA_TRY(token);
    if (is(*token, ','))
        return true;
    if (!is(*token, close))
        return unexpected(*token, fmt::format("`,` or `{}`", close));
    --depth_;
    return false;
}

Result<void> Reader::enter(std::size_t offset) {
    // The record's own "(" brings depth to 1, so up to 128 nested levels pass and the 129th fails
    // at its opener.
    if (++depth_ > kMaxDepth) {
        return fail(offset, fmt::format("values nest deeper than {} levels", kMaxDepth));
    }
    return {};
}

// The elements of an opened list, map or parenthesised value, up to and including `close`.
Result<void> Reader::skip_group(char close) {
    while (true) {
        // Checking for the closer first accepts empty groups and a comma after the last element.
        auto closed = close_if(close);
        VELMORA_TRY(closed);
        if (*closed)
            return {};
        if (auto element = skip_element(close); !element)
            return element;
        auto more = comma_or_close(close);
        VELMORA_TRY(more);
        if (!*more)
            return {};
    }
}

// A list element, a map entry (key, ":", value), or in parentheses a value or a named field.
Result<void> Reader::skip_element(char close) {
    if (close == ']')
        return skip_value();
    if (close == '}') {
        if (auto key = skip_value(); !key)
            return key;
        if (auto colon = expect(':'); !colon)
            return colon;
        return skip_value();
    }
    auto token = peek();
    VELMORA_TRY(token);
    if (token->kind != Kind::Ident)
        return skip_value();
    (void)take();
    auto named_field = next_is(':');
    VELMORA_TRY(named_field);
    if (!*named_field)
        return skip_after_name();
    (void)take();
    return skip_value();
}

// A name stands alone (true, None, a unit variant) or opens a named tuple or struct.
Result<void> Reader::skip_after_name() {
    auto opens = next_is('(');
    VELMORA_TRY(opens);
    if (!*opens)
        return {};
    // next_is has just peeked the "(", so take returns it from the lookahead and cannot fail.
    const std::size_t offset = take()->offset;
    if (auto entered = enter(offset); !entered)
        return entered;
    return skip_group(')');
}

Result<Reader::Token> Reader::lex() {
    if (invalid_utf8_)
        return fail(*invalid_utf8_, "the text is not valid UTF-8");
    while (offset_ < text_.size() && is_space(text_[offset_]))
        ++offset_;
    const std::size_t start = offset_;
    // The End token sits at the text's length, so finish and errors at the end report the position
    // after the last character.
    if (start == text_.size())
        return Token{Kind::End, {}, start};
    const char c = text_[start];
    if (kPunctuation.find(c) != std::string_view::npos) {
        ++offset_;
        return Token{Kind::Punct, std::string(1, c), start};
    }
    if (c == '"')
        return lex_string();
    if (c == '\'')
        return lex_char();
    if (is_ident_start(c))
        return lex_ident();
    // A sign or a dot starts a number too; lex_number decides whether one actually follows.
    if (digit_value(c) < 10 || c == '+' || c == '-' || c == '.')
        return lex_number();
    // The whole UTF-8 sequence is shown in the message, not just its first byte.
    const std::size_t size = decode_utf8(text_, start).length;
    return fail(start,
                fmt::format("unexpected character {}", debug_quoted(text_.substr(start, size))));
}

Result<Reader::Token> Reader::lex_string() {
    const std::size_t start = offset_++;
    std::string value;
    while (offset_ < text_.size() && text_[offset_] != '"') {
        if (text_[offset_] != '\\') {
            // Bytes other than backslash are copied raw, including line ends; only escapes are
            // decoded.
            value += text_[offset_++];
            continue;
        }
        auto escaped = lex_escape();
        VELMORA_TRY(escaped);
        append_utf8(value, *escaped);
    }
    // An unterminated text is reported at its opening quote.
    if (offset_ == text_.size())
        return fail(start, "unterminated text");
    ++offset_;
    return Token{Kind::String, std::move(value), start};
}

Result<Reader::Token> Reader::lex_char() {
    const std::size_t start = offset_++;
    std::string value;
    if (looking_at('\\')) {
        auto escaped = lex_escape();
        VELMORA_TRY(escaped);
        append_utf8(value, *escaped);
    } else if (offset_ < text_.size() && !looking_at('\'')) {
        // Takes one whole UTF-8 character; an empty pair '' leaves value empty and fails below.
        const std::size_t size = decode_utf8(text_, offset_).length;
        value = text_.substr(offset_, size);
        offset_ += size;
    }
    if (value.empty() || !looking_at('\'')) {
        return fail(start, "expected one character between single quotes");
    }
    ++offset_;
    return Token{Kind::Char, std::move(value), start};
}

// Integers (decimal, or 0x, 0o, 0b), decimals with fraction and exponent; "_" may separate
// digits.
Result<Reader::Token> Reader::lex_number() {
    const std::size_t start = offset_;
    if (looking_at('+') || looking_at('-'))
        ++offset_;
    const std::string_view rest = text_.substr(offset_);
    const int base = rest.starts_with("0x")   ? 16
                     : rest.starts_with("0o") ? 8
                     : rest.starts_with("0b") ? 2
                                              : 10;
    // After 0x, 0o or 0b at least one digit of that base must follow, so "0x" alone or "0b2"
    // fails.
    bool valid = base == 10 ? lex_decimal() : (offset_ += 2, take_digits(base) > 0);
    // A number must not run straight into a name character or another dot, so "12ab" and "0x1.5"
    // fail. Example: "-1_000.5e3" passes, and the token text keeps the sign and underscores as
    // written.
    valid =
        valid && !(offset_ < text_.size() && (is_ident_char(text_[offset_]) || looking_at('.')));
    if (!valid)
        return fail(start, "invalid number");
    return Token{Kind::Number, std::string(text_.substr(start, offset_ - start)), start};
}

bool Reader::lex_decimal() {
    std::size_t digits = take_digits(10);
    if (looking_at('.')) {
        ++offset_;
        digits += take_digits(10);
    }
    // At least one digit before or after the dot: "1.", ".5" and "1" pass, a lone "." or "+"
    // fails.
    if (digits == 0)
        return false;
    if (!looking_at('e') && !looking_at('E'))
        return true;
    ++offset_;
    if (looking_at('+') || looking_at('-'))
        ++offset_;
    // An exponent needs at least one digit after its optional sign, so "1e" and "1e+" fail.
    return take_digits(10) > 0;
}

std::size_t Reader::take_digits(int base) {
    std::size_t digits = 0;
    for (; offset_ < text_.size(); ++offset_) {
        // Underscores are passed over but not counted, so "1_000" counts 4 digits and a lone "_"
        // counts none.
        if (digit_value(text_[offset_]) < base) {
            ++digits;
        } else if (!looking_at('_')) {
            break;
        }
    }
    return digits;
}

Result<char32_t> Reader::lex_escape() {
    // start stays on the backslash so escape errors point at where the escape begins.
    const std::size_t start = offset_++;
    if (offset_ == text_.size())
        return fail(start, "unterminated escape");
    const char letter = text_[offset_++];
    if (letter == 'u')
        return lex_unicode_escape(start);
    for (const auto& [value, short_letter] : kShortEscapes) {
        if (letter == short_letter)
            return value;
    }
    return fail(start, "unknown escape");
}

// \u{...}: one to six hexadecimal digits naming a Unicode character.
Result<char32_t> Reader::lex_unicode_escape(std::size_t start) {
    if (!looking_at('{'))
        return fail(start, "expected `{` after \\u");
    ++offset_;
    char32_t value = 0;
    std::size_t digits = 0;
    // At most six digits are read; a seventh leaves no "}" next and fails below.
    for (; offset_ < text_.size() && digit_value(text_[offset_]) < 16 && digits < 6; ++offset_) {
        value = value * 16 + digit_value(text_[offset_]);
        ++digits;
    }
    if (digits == 0 || !looking_at('}')) {
        return fail(start, "expected one to six hexadecimal digits in braces after \\u");
    }
    ++offset_;
    if (!is_scalar(value))
        return fail(start, "the \\u escape names no Unicode character");
    return value;
}

// Cannot fail: lex calls it only when the first character starts an identifier.
Reader::Token Reader::lex_ident() {
    const std::size_t start = offset_;
    while (offset_ < text_.size() && is_ident_char(text_[offset_]))
        ++offset_;
    return {Kind::Ident, std::string(text_.substr(start, offset_ - start)), start};
}

bool Reader::looking_at(char c) const {
    return offset_ < text_.size() && text_[offset_] == c;
}

LauncherError Reader::fail(std::size_t offset, std::string_view message) const {
    return error_at(position_of(text_, offset), message);
}

LauncherError Reader::unexpected(const Token& token, std::string_view wanted) const {
    std::string found;
    switch (token.kind) {
        case Kind::End:
            found = "the end of the text";
            break;
        case Kind::Punct:
        case Kind::Ident:
            found = fmt::format("`{}`", token.text);
            break;
        case Kind::String:
            found = fmt::format("the text {}", debug_quoted(token.text));
            break;
        case Kind::Char:
            found = "a character";
            break;
        case Kind::Number:
            found = fmt::format("the number {}", token.text);
            break;
    }
    // Messages read as "expected `(`, found the end of the text", at the offending token's
    // position.
    return fail(token.offset, fmt::format("expected {}, found {}", wanted, found));
}

// Each character is decoded and re-encoded, so the output is UTF-8 with escapes; the error names
// the byte offset of the first invalid sequence, as in "name is not valid UTF-8 (byte 3)".
Result<std::string> quote(std::string_view text, std::string_view what) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char decoded = decode_utf8(text, at);
        if (!decoded.valid) {
            return write_error(fmt::format("{} is not valid UTF-8 (byte {})", what, at));
        }
        append_escaped(out, decoded.code_point);
        at += decoded.length;
    }
    out += '"';
    return out;
}

}  // namespace velmora::ron
