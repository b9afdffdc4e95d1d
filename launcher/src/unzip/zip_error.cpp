/*
 * Renders a ZipError as text in two forms. display gives the message for users with a prefix for
 * each kind, and debug gives a constructor-like form with the text quoted by debug_quoted. Io
 * errors take both forms from the ComponentError built from the stored error code.
 */
#include "unzip/zip_error.hpp"

#include <fmt/format.h>

namespace velmora::unzip {

std::string ZipError::display() const {
    switch (kind_) {
        case Kind::Io:
            return "i/o error: " + ComponentError::from_os(code_).display;
        case Kind::InvalidArchive:
            return "invalid Zip archive: " + text_;
        case Kind::UnsupportedArchive:
            return "unsupported Zip archive: " + text_;
        case Kind::FileNotFound:
            // FileNotFound carries no text, so both of its forms are fixed.
            return "specified file not found in archive";
    }
    return {};
}

std::string ZipError::debug() const {
    switch (kind_) {
        case Kind::Io:
            return fmt::format("Io({})", ComponentError::from_os(code_).debug);
        case Kind::InvalidArchive:
            return fmt::format("InvalidArchive({})", debug_quoted(text_));
        case Kind::UnsupportedArchive:
            return fmt::format("UnsupportedArchive({})", debug_quoted(text_));
        case Kind::FileNotFound:
            return "FileNotFound";
    }
    return {};
}

}  // namespace velmora::unzip
