// Network printers that take raw jobs on a TCP port, named as
// socket://HOST[:PORT]: the parsing of the name and a connection that is
// bounded in time. The printer channel writes the pages and ends the job.
#ifndef PCL_SOCKET_PRINTER_H_
#define PCL_SOCKET_PRINTER_H_

#include <string>
#include <string_view>

namespace pcl {

// The port a network printer takes raw jobs on when the name gives none.
inline constexpr const char* SOCKET_PRINTER_PORT = "9100";

// The scheme that names a network printer.
inline constexpr std::string_view SOCKET_SCHEME = "socket://";

// A network printer's address as its name gives it.
struct SocketAddress {
  std::string host;
  std::string port;
};

// Reads "socket://HOST[:PORT]", where HOST is a name or an address, an IPv6
// address in brackets, and PORT a number from 1 to 65535. Returns false with
// `why` set when the name is malformed.
bool parse_socket_uri(std::string_view uri, SocketAddress* address,
                      std::string* why);

// Connects to `address`, trying each of its addresses in turn within
// `timeout_ms` in all. Returns a non-blocking, close-on-exec socket, or -1
// with `why` set.
int connect_socket_printer(const SocketAddress& address, int timeout_ms,
                           std::string* why);

}  // namespace pcl

#endif  // PCL_SOCKET_PRINTER_H_
