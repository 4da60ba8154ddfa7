// Whether the X server of a connection still takes new clients, asked once
// that connection has failed: a server that ended it on another client's
// word (xkill) answers; one that went away, or is stopped or hung, does not
// within the wait.
#pragma once

#include <sys/socket.h>

namespace egaview {

class X11ServerProbe {
 public:
  // No server: it never answers.
  X11ServerProbe() = default;
  // The server at the other end of descriptor, a connected socket. Taken
  // while the connection works: a TCP connection that the server has reset
  // names no peer any more.
  explicit X11ServerProbe(int descriptor);

  // Whether the server answers a new connection's setup within wait_ms. The
  // setup carries no authorization, and a refusal is an answer too.
  bool server_answers(int wait_ms) const;

 private:
  sockaddr_storage address_{};
  socklen_t address_size_ = 0;
};

}  // namespace egaview
