#include "platform/screens/x11/x11_server_probe.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/services/waits.h"

namespace egaview {

namespace {

class Socket {
 public:
  explicit Socket(int family) : descriptor_(socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  int descriptor() const { return descriptor_; }

 private:
  int descriptor_;
};

// Whether descriptor is ready for events before the deadline.
bool ready(int descriptor, short events, const WaitDeadline& deadline) {
  pollfd entry{descriptor, events, 0};
  int result = 0;
  do {
    result = poll(&entry, 1, deadline.left_ms());
  } while (result < 0 && errno == EINTR);
  return result > 0 && (entry.revents & events) != 0;
}

// The start of a connection: the byte order of the numbers that follow,
// protocol 11.0 and no authorization (name and data of length 0).
constexpr std::uint8_t connection_setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

X11ServerProbe::X11ServerProbe(int descriptor) {
  socklen_t size = sizeof address_;
  if (getpeername(descriptor, reinterpret_cast<sockaddr*>(&address_), &size) == 0) address_size_ = size;
}

bool X11ServerProbe::server_answers(int wait_ms) const {
  if (address_size_ == 0) return false;
  const WaitDeadline deadline(wait_ms);
  const Socket probe(address_.ss_family);
  const int descriptor = probe.descriptor();
  if (descriptor < 0) return false;
  if (connect(descriptor, reinterpret_cast<const sockaddr*>(&address_), address_size_) != 0) {
    if (errno != EINPROGRESS || !ready(descriptor, POLLOUT, deadline)) return false;
    int error = 0;
    socklen_t error_size = sizeof error;
    if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &error_size) != 0 || error != 0) return false;
  }
  if (send(descriptor, connection_setup, sizeof connection_setup, MSG_NOSIGNAL) !=
      static_cast<ssize_t>(sizeof connection_setup)) {
    return false;
  }
  // The first byte of the answer says success, failure or more to do, and
  // any of them is a server that runs.
  std::uint8_t first_byte = 0;
  return ready(descriptor, POLLIN, deadline) && recv(descriptor, &first_byte, 1, 0) == 1;
}

}  // namespace egaview
