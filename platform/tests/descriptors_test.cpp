#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/detached_process.hpp"
#include "platform/file.hpp"
#include "platform/file_lock.hpp"
#include "platform/link_safe_files.hpp"
#include "platform/owned_descriptor.hpp"
#include "testing/temp_dir.hpp"

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;
using velmora::testing::TempDir;

// How many of this process's descriptors are open on `target`: a path, or "pipe:[inode]".
int descriptors_on(const fs::path& target) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code closed;  // the listing's own descriptor is gone once it is read
        count += fs::read_symlink(entry.path(), closed) == target ? 1 : 0;
    }
    return count;
}

// Each owner of a descriptor, opened on the path `place` (made for it) or on a pipe. `target`
// is what the system names as the open file.
struct OwnedOpener {
    static OwnedDescriptor open(const fs::path& place, fs::path& target) {
        target = place;
        return OwnedDescriptor(::open(place.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600));
    }
};
struct FileOpener {
    static File open(const fs::path& place, fs::path& target) {
        target = place;
        File file;
        EXPECT_FALSE(File::open(place, File::Mode::Create, file));
        return file;
    }
};
struct WriteFileOpener {
    static WriteFile open(const fs::path& place, fs::path& target) {
        target = place;
        LinkSafeFolder folder;
        WriteFile file;
        EXPECT_FALSE(LinkSafeFolder::open(place.parent_path(), folder));
        EXPECT_FALSE(folder.create_file(place.filename(), file));
        return file;
    }
};
struct FolderOpener {
    static LinkSafeFolder open(const fs::path& place, fs::path& target) {
        target = place;
        fs::create_directory(place);
        LinkSafeFolder folder;
        EXPECT_FALSE(LinkSafeFolder::open(place, folder));
        return folder;
    }
};
struct LockOpener {
    static FileLock open(const fs::path& place, fs::path& target) {
        target = place;
        FileLock lock;
        EXPECT_FALSE(FileLock::try_lock(place, lock));
        return lock;
    }
};
struct PipeOpener {
    static PipeEnd open(const fs::path&, fs::path& target) {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        ::close(ends[1]);
        target = fs::read_symlink("/proc/self/fd/" + std::to_string(ends[0]));
        return PipeEnd(ends[0]);
    }
};

template <typename Opener>
class DescriptorOwner : public ::testing::Test {
protected:
    auto open(const std::string& name, fs::path& target) const {
        return Opener::open(fs::canonical(dir_.path()) / name, target);
    }

private:
    TempDir dir_;
};

using Openers = ::testing::Types<OwnedOpener, FileOpener, WriteFileOpener, FolderOpener, LockOpener,
                                 PipeOpener>;
TYPED_TEST_SUITE(DescriptorOwner, Openers);

// Moving hands the descriptor on whole: the owner moved into closes what it held at once, and
// an owner moved from closes nothing when it ends; only the last owner closes it.
TYPED_TEST(DescriptorOwner, HandsItsDescriptorOnAndClosesItOnce) {
    fs::path old_file, new_file;
    std::optional target(this->open("old", old_file));
    std::optional source(this->open("new", new_file));
    ASSERT_EQ(descriptors_on(old_file), 1);
    ASSERT_EQ(descriptors_on(new_file), 1);

    *target = std::move(*source);
    EXPECT_EQ(descriptors_on(old_file), 0);
    EXPECT_EQ(descriptors_on(new_file), 1);
    source.reset();
    EXPECT_EQ(descriptors_on(new_file), 1);

    std::optional last(std::move(*target));
    target.reset();
    EXPECT_EQ(descriptors_on(new_file), 1);
    last.reset();
    EXPECT_EQ(descriptors_on(new_file), 0);
}

}  // namespace
}  // namespace velmora::platform
