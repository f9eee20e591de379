#include "tests/support/lines.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace lumen::test {

using Clock = std::chrono::steady_clock;

int listen_loopback(int& port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (listener >= 0) ::close(listener);
    return -1;
  }
  port = ntohs(address.sin_port);
  return listener;
}

std::pair<int, int> tcp_pair() {
  int port = 0;
  const int listener = listen_loopback(port);
  if (listener < 0) return {-1, -1};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const int caller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (caller < 0 || ::connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(listener);
    if (caller >= 0) ::close(caller);
    return {-1, -1};
  }
  const int door = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ::close(listener);
  if (door < 0) {
    ::close(caller);
    return {-1, -1};
  }
  return {door, caller};
}

std::pair<int, int> open_pty(int rows, int cols) {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("lumen::test: openpty");
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  return {master, slave};
}

void place_at(int fd, int target) {
  if (fd == target) {
    fcntl(fd, F_SETFD, 0);
  } else {
    dup2(fd, target);
  }
}

void send_all(int fd, std::string_view bytes) {
  const auto limit = Clock::now() + std::chrono::seconds(5);
  while (!bytes.empty() && Clock::now() < limit) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      pollfd out{fd, POLLOUT, 0};
      ::poll(&out, 1, 50);
    } else if (n < 0 && errno != EINTR) {
      return;  // the other end is gone
    }
  }
}

bool receive(int fd, std::string& into, std::chrono::milliseconds timeout) {
  const int ms = static_cast<int>(std::max<long>(timeout.count(), 0));
  pollfd in{fd, POLLIN, 0};
  if (::poll(&in, 1, ms) <= 0) return false;
  char bytes[1 << 16];
  const ssize_t n = ::read(fd, bytes, sizeof bytes);
  if (n <= 0) {
    if (n == 0 || errno != EAGAIN) ::poll(nullptr, 0, ms);  // closed: wait as asked
    return false;
  }
  into.append(bytes, static_cast<std::size_t>(n));
  return true;
}

}  // namespace lumen::test
