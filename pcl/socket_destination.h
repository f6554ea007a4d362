// A network printer that takes raw jobs on a TCP port, named as
// socket://HOST[:PORT]. The pages go out over one connection, and the
// printer closes it once it has taken the job. Every wait is bounded by
// PCL_PRINTER_TIMEOUT without progress: connecting to each of the host's
// addresses, a write that the printer takes no byte of, and, once the
// printer has acknowledged every byte, the wait for it to close. What the
// printer holds is what its TCP acknowledged.
#ifndef PCL_SOCKET_DESTINATION_H_
#define PCL_SOCKET_DESTINATION_H_

#include <memory>
#include <string>
#include <string_view>

#include "pcl/destination.h"

namespace pcl {

// The port a network printer takes raw jobs on when the name gives none.
inline constexpr const char* SOCKET_PRINTER_PORT = "9100";

// A network printer's address as its name gives it.
struct SocketAddress {
  std::string host;
  std::string port;
};

// Reads "socket://HOST[:PORT]", the scheme in any case, where HOST is a name
// or an address, an IPv6 address in brackets, and PORT a number from 1 to
// 65535. Returns false with `why` set when the name is malformed.
bool parse_socket_uri(std::string_view uri, SocketAddress* address,
                      std::string* why);

class SocketDestination final : public Destination {
 public:
  // Connects to the printer `uri` names, trying each of its addresses in
  // turn, each within the timeout. Returns null with `why` set.
  static std::unique_ptr<SocketDestination> connect(std::string_view uri,
                                                    std::string* why);
  ~SocketDestination() override;

  bool take(std::string_view bytes) override;
  bool end_job() override;
  void abandon() override;
  uint64_t bytes_held() override;

 private:
  SocketDestination(int fd, int timeout_ms);

  // The bytes written that the printer has not acknowledged; -1 when that
  // cannot be told.
  long unacknowledged() const;
  // Fails with the reason a broken connection left pending, or `error`.
  bool fail_connection(int error);

  int fd_;
  int timeout_ms_;
  uint64_t written_ = 0;
  // Whether our end of the connection is shut down, which sends a FIN that
  // takes one place in the count of unacknowledged bytes.
  bool shut_ = false;
  uint64_t held_ = 0;
};

}  // namespace pcl

#endif  // PCL_SOCKET_DESTINATION_H_
