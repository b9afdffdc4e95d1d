// Runs a program with every open it makes held for a moment: just before it opens a folder
// strictly inside FOLDER by that folder's name, VICTIM is bind-mounted over the folder, and the
// mount is taken away again at the program's next open. A racer that is always in time, for
// a removal that must never enter what is mounted ahead of it. Each mount is told on standard
// error as "mount_racer: mounted over <path>". Needs the right to mount (root of the suite's
// user namespace). The program runs in this process; the racer ends, its mounts taken away, once
// the program and all it started have ended.
//
//   mount_racer VICTIM FOLDER -- PROGRAM [ARGUMENT...]
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "testing/open_interceptor.hpp"

namespace {

using velmora::testing::HeldOpen;

// A message of one byte with room for one descriptor.
struct DescriptorMessage {
    DescriptorMessage() {
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = space;
        message.msg_controllen = sizeof space;
    }
    DescriptorMessage(const DescriptorMessage&) = delete;
    DescriptorMessage& operator=(const DescriptorMessage&) = delete;

    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
};

// Hands the descriptor `fd` over the socket `socket`.
bool send_descriptor(int socket, int fd) {
    DescriptorMessage sent;
    cmsghdr* header = CMSG_FIRSTHDR(&sent.message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
    return ::sendmsg(socket, &sent.message, 0) == 1;
}

// The descriptor handed over `socket`, -1 when none came.
int receive_descriptor(int socket) {
    DescriptorMessage received;
    if (::recvmsg(socket, &received.message, MSG_CMSG_CLOEXEC) != 1) {
        return -1;
    }
    const cmsghdr* header = CMSG_FIRSTHDR(&received.message);
    if (header == nullptr || header->cmsg_type != SCM_RIGHTS) {
        return -1;
    }
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(header), sizeof(int));
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || std::string_view(argv[3]) != "--") {
        std::fprintf(stderr, "usage: mount_racer VICTIM FOLDER -- PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    velmora::testing::MountAhead racer(argv[1], argv[2]);
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        std::perror("mount_racer: socketpair");
        return 1;
    }
    // The racer is a child of its own, so that the program keeps this process: whoever started
    // it finds the program's windows by the process they started.
    if (::fork() == 0) {
        ::close(sockets[1]);
        const int listener = receive_descriptor(sockets[0]);
        if (listener >= 0) {
            velmora::testing::serve_held_opens(listener, [&racer](const HeldOpen& open) {
                const std::size_t before = racer.mounted.size();
                racer(open);
                if (racer.mounted.size() > before) {
                    std::fprintf(stderr, "mount_racer: mounted over %s\n",
                                 racer.mounted.back().c_str());
                }
            });
        }
        return 0;
    }
    ::close(sockets[0]);
    const int listener = velmora::testing::hold_opens(velmora::testing::Openat2::Held);
    if (listener < 0 || !send_descriptor(sockets[1], listener)) {
        std::perror("mount_racer: cannot hold the opens");
        return 1;
    }
    ::close(listener);
    ::execvp(argv[4], argv + 4);
    std::perror("mount_racer: cannot start the program");
    return 127;
}
