#include "checker/page/picture_pool.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

namespace lumen::check {
namespace {

using Clock = std::chrono::steady_clock;

// A request, from the page to a worker: this header, then `length` bytes of
// art. A reply: a status byte (0 drawn), the PNG's length, its bytes.
struct Request {
  std::uint32_t length;
  std::int32_t columns;
  std::uint8_t bits, ice, font, unused;
};
struct Reply {
  std::uint8_t status;
  std::uint8_t unused[3];
  std::uint32_t length;
};

bool send_all(int fd, const void* data, std::size_t length) {
  const char* at = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t n = ::send(fd, at, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

bool receive_all(int fd, void* into, std::size_t length) {
  char* at = static_cast<char*>(into);
  while (length > 0) {
    const ssize_t n = ::read(fd, at, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// The address space this process holds now, in bytes.
std::size_t address_space() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (statm != nullptr) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// A worker's life: requests read and drawn one by one until the page's end
// of the socket closes. Never returns.
[[noreturn]] void serve(int fd, std::size_t memory) {
  // A page whose process is gone leaves no worker behind.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() == 1) ::_exit(0);
  const rlim_t most = static_cast<rlim_t>(address_space() + memory);
  const struct rlimit limit = {most, most};
  ::setrlimit(RLIMIT_AS, &limit);
  for (;;) {
    Request request{};
    if (!receive_all(fd, &request, sizeof request)) ::_exit(0);
    Drawable drawable;
    drawable.art.resize(request.length);
    if (!receive_all(fd, drawable.art.data(), request.length)) ::_exit(0);
    drawable.columns = request.columns;
    drawable.bits = request.bits;
    drawable.ice = request.ice != 0;
    drawable.font = request.font;
    const std::optional<std::string> png = render(drawable);
    Reply reply{};
    reply.status = png ? 0 : 1;
    reply.length = png ? static_cast<std::uint32_t>(png->size()) : 0;
    if (!send_all(fd, &reply, sizeof reply) || (png && !send_all(fd, png->data(), png->size()))) ::_exit(1);
  }
}

struct Worker {
  pid_t pid = -1;
  int fd = -1;
  bool busy = false;
  std::size_t ticket = 0;  // the picture it draws, in the order of `next`
  Clock::time_point since;
  std::string reply;  // what of the reply has come
};

class Pool {
 public:
  explicit Pool(const PoolLimits& limits) : limits_(limits) {
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    most_ = static_cast<std::size_t>(std::clamp<long>(std::min<long>(processors, limits.workers), 1, 64));
  }
  ~Pool() {
    for (Worker& worker : workers_) end(worker, false);
  }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  void run(const std::function<std::optional<Drawable>()>& next, const std::function<void(Drawn)>& done) {
    bool more = true;
    for (;;) {
      // A worker is free, or one more may be started: the next picture.
      while (more && ticket_ < delivered_ + 2 * most_) {
        Worker* worker = idle();
        if (worker == nullptr) break;
        std::optional<Drawable> drawable = next();
        if (!drawable) {
          more = false;
          break;
        }
        give(*worker, *drawable);
      }
      deliver(done);
      if (!more && std::none_of(workers_.begin(), workers_.end(), [](const Worker& w) { return w.busy; })) break;
      wait_for_replies();
    }
    deliver(done);
  }

 private:
  // A worker with nothing to do, a new one if there is room, or nullptr.
  Worker* idle() {
    for (Worker& worker : workers_) {
      if (!worker.busy && worker.pid > 0) return &worker;
    }
    if (workers_.size() >= most_ && std::all_of(workers_.begin(), workers_.end(), [](const Worker& w) { return w.pid > 0; })) {
      return nullptr;
    }
    // A place left by a worker that was ended, or a new one.
    auto slot = std::find_if(workers_.begin(), workers_.end(), [](const Worker& w) { return w.pid <= 0; });
    if (slot == workers_.end()) slot = workers_.emplace(workers_.end());
    start(*slot);
    return &*slot;  // pid -1 when no worker could be started: drawn here
  }

  void start(Worker& worker) {
    worker = Worker{};
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
      ::close(fds[0]);
      ::close(fds[1]);
      return;
    }
    if (pid == 0) {
      // The other workers' sockets are theirs to close: a worker keeping
      // one open would never see its end.
      for (const Worker& other : workers_) {
        if (other.fd >= 0) ::close(other.fd);
      }
      ::close(fds[0]);
      serve(fds[1], limits_.memory);
    }
    ::close(fds[1]);
    // A worker that stops reading must not hold the page up: a request
    // is given up once it has waited for the worker as long as a picture
    // may take.
    const auto ms = limits_.deadline.count();
    struct timeval wait = {static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)};
    ::setsockopt(fds[0], SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    worker.pid = pid;
    worker.fd = fds[0];
  }

  void give(Worker& worker, const Drawable& drawable) {
    const std::size_t ticket = ticket_++;
    if (worker.pid <= 0) {
      // No worker: drawn here, without a worker's bounds.
      Drawn drawn;
      drawn.png = render(drawable);
      if (!drawn.png) drawn.failure = "the renderer failed on it";
      ready_[ticket] = std::move(drawn);
      return;
    }
    Request request{};
    request.length = static_cast<std::uint32_t>(drawable.art.size());
    request.columns = drawable.columns;
    request.bits = drawable.bits;
    request.ice = drawable.ice ? 1 : 0;
    request.font = drawable.font;
    if (!send_all(worker.fd, &request, sizeof request) ||
        !send_all(worker.fd, drawable.art.data(), drawable.art.size())) {
      end(worker, true);
      ready_[ticket] = Drawn{std::nullopt, "the renderer failed on it"};
      return;
    }
    worker.busy = true;
    worker.ticket = ticket;
    worker.since = Clock::now();
    worker.reply.clear();
  }

  void deliver(const std::function<void(Drawn)>& done) {
    for (auto at = ready_.find(delivered_); at != ready_.end(); at = ready_.find(delivered_)) {
      done(std::move(at->second));
      ready_.erase(at);
      ++delivered_;
    }
  }

  void wait_for_replies() {
    std::vector<pollfd> polls;
    std::vector<Worker*> polled;
    Clock::time_point first_deadline = Clock::time_point::max();
    for (Worker& worker : workers_) {
      if (!worker.busy) continue;
      polls.push_back({worker.fd, POLLIN, 0});
      polled.push_back(&worker);
      first_deadline = std::min(first_deadline, worker.since + limits_.deadline);
    }
    if (polls.empty()) return;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(first_deadline - Clock::now());
    const int timeout = static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
    if (::poll(polls.data(), polls.size(), timeout) < 0 && errno != EINTR) return;
    for (std::size_t i = 0; i < polls.size(); ++i) {
      Worker& worker = *polled[i];
      if (polls[i].revents != 0) read_reply(worker);
      if (worker.busy && Clock::now() >= worker.since + limits_.deadline) {
        const auto seconds = std::chrono::duration_cast<std::chrono::duration<double>>(limits_.deadline).count();
        char text[64];
        std::snprintf(text, sizeof text, "the renderer took more than %g seconds", seconds);
        ready_[worker.ticket] = Drawn{std::nullopt, text};
        end(worker, true);
      }
    }
  }

  void read_reply(Worker& worker) {
    char chunk[1 << 16];
    const ssize_t n = ::read(worker.fd, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      // The worker died: the memory it may have ran out, or the renderer
      // crashed.
      ready_[worker.ticket] = Drawn{std::nullopt, "the renderer failed on it"};
      end(worker, true);
      return;
    }
    worker.reply.append(chunk, static_cast<std::size_t>(n));
    if (worker.reply.size() < sizeof(Reply)) return;
    Reply reply{};
    std::memcpy(&reply, worker.reply.data(), sizeof reply);
    if (worker.reply.size() < sizeof reply + reply.length) return;
    Drawn drawn;
    if (reply.status == 0) {
      drawn.png = worker.reply.substr(sizeof reply, reply.length);
    } else {
      drawn.failure = "the renderer failed on it";
    }
    ready_[worker.ticket] = std::move(drawn);
    worker.busy = false;
    worker.reply.clear();
    worker.reply.shrink_to_fit();
  }

  // Ends a worker: at once (`kill`, for one past its bounds), or by closing
  // its socket, which it reads as the end of the page.
  static void end(Worker& worker, bool kill) {
    if (worker.pid <= 0) return;
    if (kill) ::kill(worker.pid, SIGKILL);
    ::close(worker.fd);
    while (::waitpid(worker.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    worker.pid = 0;
    worker.fd = -1;
    worker.busy = false;
  }

  PoolLimits limits_;
  std::size_t most_ = 1;
  std::deque<Worker> workers_;
  std::size_t ticket_ = 0;     // the next picture's place in the order of `next`
  std::size_t delivered_ = 0;  // the pictures handed to `done`
  std::map<std::size_t, Drawn> ready_;
};

}  // namespace

void draw_in_turn(const std::function<std::optional<Drawable>()>& next, const std::function<void(Drawn)>& done,
                  const PoolLimits& limits) {
  Pool pool(limits);
  pool.run(next, done);
}

}  // namespace lumen::check
