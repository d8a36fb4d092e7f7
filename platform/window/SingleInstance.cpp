/*
 * Keeps one copy of a program per user and lets a second copy pass it a small notice. The kernel's
 * lock on a file decides who is first, and the winner binds a datagram socket beside it. Call
 * acquire before poll, since poll reads that socket; notify needs only the path, so a copy that
 * lost the lock can send.
 */
#include "platform/window/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/Files.h"

namespace platform {

std::string runtime_folder() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && xdg[0] == '/') {
    struct stat st{};
    // A folder others may write into could hold their file under the lock's
    // name: it is not trusted.
    if (stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 022) == 0) return xdg;
  }
  std::string folder = temp_folder() + "corva-" + std::to_string(getuid());
  // The result is ignored because the folder may exist already; the check below judges whatever is
  // there.
  mkdir(folder.c_str(), 0700);
  struct stat st{};
  // Only a real folder of ours, closed to others, is trusted.
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & 077) != 0)
    return std::string();
  return folder;
}

SingleInstance::SingleInstance(const std::string& product) : mFolder(runtime_folder()), mProduct(product) {}

SingleInstance::~SingleInstance() {
  if (mSocketFd >= 0) {
    close(mSocketFd);
    unlink(socket_path().c_str());
  }
  // The lock goes last: released before the unlink, it would let a new copy bind its socket and
  // then lose that file.
  if (mLockFd >= 0) close(mLockFd);
}

std::string SingleInstance::lock_path() const { return mFolder + "/" + mProduct + "Mutex"; }
std::string SingleInstance::socket_path() const { return mFolder + "/Notify" + mProduct; }

bool SingleInstance::acquire() {
  if (mLockFd >= 0) return true;
  // Without a folder the program still runs, but owner() stays false and poll finds nothing.
  if (mFolder.empty()) return true;
  // O_CLOEXEC matters for the lock: a program started from here would otherwise inherit the
  // descriptor and hold the lock after this copy ends.
  const int fd = open(lock_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return errno != EWOULDBLOCK;
  }
  mLockFd = fd;
  // The socket of a copy that ended without cleaning up is stale: the lock is ours now.
  const std::string path = socket_path();
  sockaddr_un addr{};
  // Strictly less, to leave room for the ending zero. A longer path costs only the notices; the
  // lock is still held.
  if (path.size() < sizeof(addr.sun_path)) {
    unlink(path.c_str());
    mSocketFd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (mSocketFd >= 0) {
      addr.sun_family = AF_UNIX;
      std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
      const int on = 1;
      // Set before bind, so no datagram can arrive without the sender's credentials, which poll
      // demands.
      setsockopt(mSocketFd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on));
      // bind creates the socket file under the umask, which the whole process shares, so the old
      // one returns at once.
      const mode_t old = umask(077);
      const bool bound = bind(mSocketFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
      umask(old);
      if (!bound) {
        close(mSocketFd);
        mSocketFd = -1;
      }
    }
  }
  return true;
}

bool SingleInstance::notify(uint32_t type, uint32_t parameter) {
  const std::string path = socket_path();
  sockaddr_un addr{};
  if (mFolder.empty() || path.size() >= sizeof(addr.sun_path)) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  uint8_t data[8];
  for (int i = 0; i < 4; ++i) {
    // Low byte first: type 0x0102 is sent as 02 01 00 00.
    data[i] = static_cast<uint8_t>(type >> (8 * i));
    data[4 + i] = static_cast<uint8_t>(parameter >> (8 * i));
  }
  const bool sent = sendto(fd, data, sizeof(data), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) ==
                    static_cast<ssize_t>(sizeof(data));
  close(fd);
  return sent;
}

bool SingleInstance::poll(uint32_t& type, uint32_t& parameter) {
  if (mSocketFd < 0) return false;
  for (;;) {
    uint8_t data[16];
    iovec iov{data, sizeof(data)};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    // MSG_TRUNC returns the datagram's real length, so 20 bytes read as 20 although the buffer
    // holds 16.
    const ssize_t got = recvmsg(mSocketFd, &msg, MSG_DONTWAIT | MSG_TRUNC);
    if (got < 0) return false;
    bool same_user = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
        ucred cred{};
        std::memcpy(&cred, CMSG_DATA(c), sizeof(cred));
        same_user = cred.uid == getuid();
      }
    }
    // Moves on to the next datagram, so a bad one never hides a good one behind it.
    if (got != 8 || (msg.msg_flags & MSG_TRUNC) || !same_user) continue;
    type = parameter = 0;
    for (int i = 0; i < 4; ++i) {
      type |= uint32_t(data[i]) << (8 * i);
      parameter |= uint32_t(data[4 + i]) << (8 * i);
    }
    return true;
  }
}

}  // namespace platform
