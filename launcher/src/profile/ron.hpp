#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

// A small reader and writer for the RON text of the launcher's state file. The reader pulls
// one record's fields in any order and can skip any RON value; every error it reports is a
// LauncherError::RonError carrying the line and column where the text went wrong.
namespace velmora::ron {

// 1-based line and column (columns count characters, not bytes).
struct Position {
    std::size_t line = 1;
    std::size_t column = 1;
};

// A reader error at `at`.
LauncherError error_at(Position at, std::string_view message);

// One field name of a record, with the ":" after it already read.
struct Field {
    std::string name;
    Position at;
};

class Reader {
public:
    // Values may nest this deep, the record's own parentheses counting as the first level.
    static constexpr std::size_t kMaxDepth = 128;

    explicit Reader(std::string_view text);

    // Reads "(", optionally preceded by the type name `type_name`.
    Result<void> open_struct(std::string_view type_name);
    // The next field of the open record, or none once its ")" is read. Fields are separated
    // by commas; a comma after the last one is allowed.
    Result<std::optional<Field>> next_field();
    // A text value in double quotes.
    Result<std::string> read_string();
    // None, or Some( a text value ).
    Result<std::optional<std::string>> read_optional_string();
    // Reads any one value and drops it: numbers, texts, characters, names (bools, None,
    // unit variants), lists, maps, tuples, structs, and named ones such as Some(...).
    Result<void> skip_value();
    // Succeeds when nothing but white space is left.
    Result<void> finish();

    // Where the token read last starts.
    Position position() const;

private:
    enum class Kind { End, Punct, Ident, String, Char, Number };
    struct Token {
        Kind kind = Kind::End;
        std::string text;
        std::size_t offset = 0;
    };

    static bool is(const Token& token, char punct);

    Result<Token> peek();
    Result<Token> take();
    Result<bool> next_is(char punct);
    Result<void> expect(char punct);
    // Reads `close` when it comes next, leaving that nesting level; true when it did.
    Result<bool> close_if(char close);
    // Reads "," (true) or `close`, leaving that nesting level (false).
    Result<bool> comma_or_close(char close);
    Result<void> enter(std::size_t offset);
    Result<void> skip_group(char close);
    Result<void> skip_element(char close);
    Result<void> skip_after_name();

    Result<Token> lex();
    Result<Token> lex_string();
    Result<Token> lex_char();
    Result<Token> lex_number();
    Result<char32_t> lex_escape();
    Result<char32_t> lex_unicode_escape(std::size_t start);
    bool lex_decimal();
    std::size_t take_digits(int base);
    Token lex_ident();
    bool looking_at(char c) const;

    LauncherError fail(std::size_t offset, std::string_view message) const;
    LauncherError unexpected(const Token& token, std::string_view wanted) const;

    std::string_view text_;
    std::size_t offset_ = 0;
    std::optional<std::size_t> invalid_utf8_;
    std::optional<Token> lookahead_;
    std::size_t last_offset_ = 0;
    std::size_t depth_ = 0;
    bool field_started_ = false;
};

// `text` in double quotes with the escapes \\ \" \' \t \r \n \0, and \u{hex} for other control
// and invisible characters. Text that is not valid UTF-8 cannot be written; `what` names it in
// the error.
Result<std::string> quote(std::string_view text, std::string_view what);

}  // namespace velmora::ron
