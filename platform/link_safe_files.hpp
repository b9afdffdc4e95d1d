#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

namespace velmora::platform {

// Whether the system takes two file names that differ only in letter case for the same file.
bool file_names_ignore_case();

// A file open for writing, closed when it goes out of scope unless closed before.
class WriteFile {
public:
    WriteFile() = default;
    WriteFile(WriteFile&& other) noexcept;
    WriteFile& operator=(WriteFile&& other) noexcept;
    WriteFile(const WriteFile&) = delete;
    WriteFile& operator=(const WriteFile&) = delete;
    ~WriteFile();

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
    explicit WriteFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// A folder reached from a starting folder without passing through a symbolic link, so that
// nothing written below it can land outside the starting folder. Names are single components.
class LinkSafeFolder {
public:
    // Opens `relative` (plain components, none "." or "..") below `root`, making each missing
    // folder on the way. A link or a file in the place of a folder on the way is an error
    // (too many levels of links / not a folder); `root` itself may be reached through links.
    [[nodiscard]] static std::error_code open_below(const std::filesystem::path& root,
                                                    const std::filesystem::path& relative,
                                                    LinkSafeFolder& out);

    // Opens the existing folder `folder`; a link in its place is not followed (too many levels
    // of links). The folders above it may be reached through links.
    [[nodiscard]] static std::error_code open(const std::filesystem::path& folder,
                                              LinkSafeFolder& out);

    LinkSafeFolder() = default;
    LinkSafeFolder(LinkSafeFolder&& other) noexcept;
    LinkSafeFolder& operator=(LinkSafeFolder&& other) noexcept;
    LinkSafeFolder(const LinkSafeFolder&) = delete;
    LinkSafeFolder& operator=(const LinkSafeFolder&) = delete;
    ~LinkSafeFolder();

    // Opens the file `name` for writing, empty: created when missing, and when it holds data,
    // replaced by a new file (that file's mode is not kept). A link in its place is not
    // followed: that is an error (too many levels of links).
    [[nodiscard]] std::error_code open_empty_file(const std::string& name, WriteFile& out) const;
    // Creates the new file `name` for writing; anything of that name already there, a link
    // included, is an error (file exists).
    [[nodiscard]] std::error_code create_file(const std::string& name, WriteFile& out) const;
    // Whether something other than a folder has that name in the folder (a link counts,
    // whatever it names).
    [[nodiscard]] std::error_code holds_file(const std::string& name, bool& out) const;
    // Removes the entry `name` that is not a folder; a link goes as a link. Nothing of that
    // name is no error.
    [[nodiscard]] std::error_code remove_file(const std::string& name) const;
    // Renames `from` to `to` within the folder, replacing a file of that name.
    [[nodiscard]] std::error_code rename(const std::string& from, const std::string& to) const;

private:
    explicit LinkSafeFolder(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Reads the whole regular file `path` into `out`, at most `limit` bytes. A link at `path` is
// not followed (too many levels of links); anything but a regular file, a FIFO or a device
// among them, is refused without waiting on it (invalid argument); a longer file is too large.
[[nodiscard]] std::error_code read_regular_file(const std::filesystem::path& path,
                                                std::size_t limit, std::string& out);

}  // namespace velmora::platform
