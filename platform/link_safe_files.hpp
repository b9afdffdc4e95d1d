#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file.hpp"
#include "platform/owned_descriptor.hpp"

namespace velmora::platform {

// Whether the system takes two file names that differ only in letter case for the same file.
bool file_names_ignore_case();

// A file open for writing, closed when it goes out of scope unless closed before.
class WriteFile {
public:
    WriteFile() = default;

    // Writes all of `data` at the file's position.
    [[nodiscard]] std::error_code write(std::span<const std::byte> data);
    // Writes all of `data` at `offset`, leaving the position; threads may write parts of one
    // file at once.
    [[nodiscard]] std::error_code write_at(std::uint64_t offset,
                                           std::span<const std::byte> data) const;
    // The file's length now.
    [[nodiscard]] std::error_code length(std::uint64_t& out) const;
    // Lets everyone who may read the file run it.
    [[nodiscard]] std::error_code make_executable();
    [[nodiscard]] std::error_code close();

private:
    friend class LinkSafeFolder;
    explicit WriteFile(NativeHandle fd) : fd_(fd) {}
    OwnedDescriptor fd_;
};

// Whether a way down through folders may lead onto another mount.
enum class Mounts {
    Cross,  // a mount on the way is entered, as any path lookup does
    Stay,   // a mount on the way is refused (invalid cross-device link), a bind mount too
};

// What a name in a folder is; a link is a link, whatever it names.
enum class EntryKind { None, File, Folder, Link, Other };

class LinkSafeFolder;

// A held folder that the programs this process starts can reach by `path()`, whatever becomes
// of the folder's name meanwhile; for the programs started while this object lives.
class SharedFolder {
public:
    SharedFolder() = default;

    // Linux: /proc/self/fd/<descriptor the programs inherit>.
    std::filesystem::path path() const;

private:
    friend class LinkSafeFolder;
    explicit SharedFolder(NativeHandle fd) : fd_(fd) {}
    OwnedDescriptor fd_;
};

// A folder reached from a starting folder without passing through a symbolic link, so that
// nothing written below it can land outside the starting folder. Names are single components.
class LinkSafeFolder {
public:
    // Opens `relative` (plain components, none "." or "..") below `root`, making each missing
    // folder on the way. A link or a file in the place of a folder on the way is an error
    // (too many levels of links / not a folder), and with `Mounts::Stay` so is a mount there;
    // `root` itself may be reached through links. On a failure, `reached`, when given, names
    // the folder that could not be opened or made.
    [[nodiscard]] static std::error_code open_below(const std::filesystem::path& root,
                                                    const std::filesystem::path& relative,
                                                    LinkSafeFolder& out,
                                                    Mounts mounts = Mounts::Cross,
                                                    std::filesystem::path* reached = nullptr);

    // Opens the existing folder `folder`; a link in its place is not followed (too many levels
    // of links). The folders above it may be reached through links.
    [[nodiscard]] static std::error_code open(const std::filesystem::path& folder,
                                              LinkSafeFolder& out);

    LinkSafeFolder() = default;

    // Creates `name` as a new empty file of its own for writing. Whatever stands at the name
    // is never opened: a file, a hard or symbolic link, a FIFO, a socket or a device is
    // unlinked, and where it cannot be (a file in use), moved to `aside`, replacing anything
    // of that name but a folder. A folder at the name is an error (is a directory), and so is
    // a failed move (its error).
    [[nodiscard]] std::error_code replace_file(const std::string& name, const std::string& aside,
                                               WriteFile& out) const;
    // The same, as a File open for writing only.
    [[nodiscard]] std::error_code replace_file(const std::string& name, const std::string& aside,
                                               File& out) const;
    // Opens `name` to go on appending to it (reading and writing, every write at its end) when
    // it is a file of the folder's own (see open_own_file); anything else at the name is
    // replaced as replace_file does, without being opened, by a new empty file. A folder at
    // the name is an error (is a directory).
    [[nodiscard]] std::error_code open_to_append(const std::string& name, const std::string& aside,
                                                 File& out) const;
    // Opens `name` for reading when it is a file of the folder's own: a regular file that no
    // other name shares (link count 1). Nothing else is opened or waited on: nothing there is
    // "no such file", a link "too many levels of links", a folder "is a directory", anything
    // else (a FIFO, a socket, a device, a file with another name) "invalid argument".
    [[nodiscard]] std::error_code open_own_file(const std::string& name, File& out) const;
    // Creates the new file `name` for writing; anything of that name already there, a link
    // included, is an error (file exists).
    [[nodiscard]] std::error_code create_file(const std::string& name, WriteFile& out) const;
    // Removes the entry `name` that is not a folder; a link goes as a link. Nothing of that
    // name is no error.
    [[nodiscard]] std::error_code remove_file(const std::string& name) const;
    // Renames `from` to `to` within the folder, replacing a file of that name.
    [[nodiscard]] std::error_code rename(const std::string& from, const std::string& to) const;

    // What `name` is in the folder.
    [[nodiscard]] std::error_code kind(const std::string& name, EntryKind& out) const;
    // The names in the folder, "." and ".." left out, in no particular order.
    [[nodiscard]] std::error_code entries(std::vector<std::string>& out) const;
    // Opens the folder `name` in this one; a link in its place is not followed (too many levels
    // of links).
    [[nodiscard]] std::error_code open_folder(const std::string& name, LinkSafeFolder& out) const;
    // Creates a new folder named `prefix` and six random characters, and opens it; its name goes
    // to `name`.
    [[nodiscard]] std::error_code create_unique_folder(const std::string& prefix, std::string& name,
                                                       LinkSafeFolder& out) const;
    // Moves the entry `from` of this folder to `to` in `target`; an entry of that name there is
    // an error (file exists).
    [[nodiscard]] std::error_code move_to(const std::string& from, const LinkSafeFolder& target,
                                          const std::string& to) const;
    // Makes `name` a shortcut to `target` (Linux: a symbolic link); an entry of that name is an
    // error (file exists).
    [[nodiscard]] std::error_code create_shortcut(const std::string& name,
                                                  const std::filesystem::path& target) const;
    // Whether `path` still names this very folder at its own place (not through a link there).
    [[nodiscard]] std::error_code is_at(const std::filesystem::path& path, bool& out) const;
    // A path that names this folder within this process, whatever becomes of its name (Linux:
    // /proc/self/fd/<descriptor>).
    std::filesystem::path path() const;
    // Makes the folder reachable for the programs this process starts (see SharedFolder).
    [[nodiscard]] std::error_code share(SharedFolder& out) const;

private:
    explicit LinkSafeFolder(NativeHandle fd) : fd_(fd) {}
    [[nodiscard]] std::error_code replace(const std::string& name, const std::string& aside,
                                          OwnedDescriptor& out) const;
    [[nodiscard]] std::error_code create(const std::string& name, OwnedDescriptor& out) const;
    // Hands `opened` over to `out` when `error` is none; gives `error`.
    template <class Opened>
    static std::error_code hand_over(std::error_code error, OwnedDescriptor& opened, Opened& out) {
        if (!error) {
            out = Opened(opened.release());
        }
        return error;
    }
    OwnedDescriptor fd_;
};

// Reads the whole regular file `path` into `out`, at most `limit` bytes. A link at `path` is
// not followed (too many levels of links); anything but a regular file, a FIFO or a device
// among them, is refused without waiting on it (invalid argument); a longer file is too large.
[[nodiscard]] std::error_code read_regular_file(const std::filesystem::path& path,
                                                std::size_t limit, std::string& out);

}  // namespace velmora::platform
