#include "pcl/printer_channel.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

#include "pcl/destination.h"
#include "pcl/destinations.h"
#include "pcl/printable.h"

namespace pcl {
namespace {

// The destination used when PCL_PRINTER is unset or empty: the system's
// default queue, taking the page as raw bytes.
constexpr const char* DEFAULT_PRINTER = "|lp -o raw";

// A page that grows past this is handed over in pieces of this size, so that
// memory stays bounded however long the page.
constexpr size_t PIECE_SIZE = 1 << 20;

// Page ends kept before the destination is asked which of them it holds, so
// that a long batch keeps the count in bounded memory.
constexpr size_t PAGE_ENDS_KEPT = 4096;

const char* program = "pcl";
Destination* test_destination = nullptr;
std::string test_dest = "memory";
bool count_pages = false;

// One run's use of the printer, from the open to the close. A new run starts
// from a fresh value of it.
struct Channel {
  bool open = false;
  // The destination's name as messages show it.
  std::string dest;
  std::unique_ptr<Destination> owned;
  Destination* destination = nullptr;
  // The part of the current page not yet handed over.
  std::string page;
  // Bytes handed over, and where each page handed over ends among them,
  // as far as the destination has not yet been seen to hold it.
  uint64_t handed = 0;
  std::deque<uint64_t> ends;
  long confirmed = 0;
  bool failed = false;
  // After the close, the pages the last run's destination held.
  long held = 0;
};

Channel channel;

// The signals that a hand-over holds back, and what they were before.
constexpr int HELD_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction saved_held[3];
bool handled[3];
struct sigaction saved_pipe, saved_xfsz, saved_chld;

// What the signal handler sees of the channel.
volatile sig_atomic_t holding = 0;
volatile sig_atomic_t held_signal = 0;
// Part of the current page has been handed over.
volatile sig_atomic_t partial_page = 0;
Destination* volatile signal_destination = nullptr;

// Ends the process by `sig` with its default action, so that its status
// shows the signal. Async-signal-safe, for the handler too, where `sig` is
// blocked until it is unblocked here.
void end_by_signal(int sig) {
  signal(sig, SIG_DFL);
  raise(sig);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void on_signal(int sig) {
  if (holding && held_signal == 0) {
    held_signal = sig;
    return;
  }
  // Between pages, or at a second signal, the run ends now; a regular file
  // keeps only its whole pages.
  Destination* destination = signal_destination;
  if (partial_page && destination != nullptr)
    destination->withdraw_in_signal_handler();
  end_by_signal(sig);
}

void hold_signals() { holding = 1; }

void release_signals() {
  holding = 0;
  if (int sig = held_signal; sig != 0) {
    held_signal = 0;
    Destination* destination = signal_destination;
    if (partial_page && destination != nullptr)
      destination->withdraw_in_signal_handler();
    end_by_signal(sig);
  }
}

void set_process_state() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &saved_pipe);
  sigaction(SIGXFSZ, &ignore, &saved_xfsz);
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGCHLD, &dfl, &saved_chld);
  struct sigaction hold = {};
  hold.sa_handler = on_signal;
  hold.sa_flags = SA_RESTART;
  sigemptyset(&hold.sa_mask);
  for (int sig : HELD_SIGNALS) sigaddset(&hold.sa_mask, sig);
  for (int i = 0; i < 3; ++i) {
    sigaction(HELD_SIGNALS[i], nullptr, &saved_held[i]);
    // A signal the caller ignores, as nohup does, stays ignored.
    handled[i] = saved_held[i].sa_handler != SIG_IGN;
    if (handled[i]) sigaction(HELD_SIGNALS[i], &hold, nullptr);
  }
}

void restore_process_state() {
  for (int i = 0; i < 3; ++i)
    if (handled[i]) sigaction(HELD_SIGNALS[i], &saved_held[i], nullptr);
  signal_destination = nullptr;
  partial_page = 0;
  sigaction(SIGCHLD, &saved_chld, nullptr);
  sigaction(SIGXFSZ, &saved_xfsz, nullptr);
  sigaction(SIGPIPE, &saved_pipe, nullptr);
}

// The pages the destination holds whole.
long pages_held() {
  if (channel.destination == nullptr) return channel.confirmed;
  uint64_t held = channel.destination->bytes_held();
  long pages = channel.confirmed;
  for (uint64_t end : channel.ends) {
    if (end > held) break;
    ++pages;
  }
  return pages;
}

void report(const std::string& why) {
  std::string count;
  if (count_pages) {
    long pages = pages_held();
    count = channel.destination != nullptr
                ? channel.destination->count_text(pages)
                : " after 0 pages";
  }
  std::fprintf(stderr, "%s: printer %s: %s%s\n", program, channel.dest.c_str(),
               why.c_str(), count.c_str());
}

// Hands `bytes` to the destination with the signals held back: a page or, when
// `ends_page` is false, a piece of one. After a piece the signals stay held
// until the page is whole, unless the destination can withdraw the piece,
// as a regular file can. A page without its end is handed over whole but not
// `counted`.
// A destination that fails is abandoned at once, before a held signal can end
// the process, so that it keeps only whole pages.
void hand_over(std::string_view bytes, bool ends_page, bool counted = true) {
  hold_signals();
  Destination* destination = channel.destination;
  if (!destination->take(bytes)) {
    channel.failed = true;
    destination->abandon();
    partial_page = 0;
    release_signals();
    return;
  }
  channel.handed += bytes.size();
  if (!ends_page) {
    partial_page = 1;
    if (destination->withdraws()) release_signals();
    return;
  }
  destination->page_taken();
  partial_page = 0;
  release_signals();
  if (!counted) return;
  channel.ends.push_back(channel.handed);
  if (channel.ends.size() > PAGE_ENDS_KEPT) {
    uint64_t held = destination->bytes_held();
    while (!channel.ends.empty() && channel.ends.front() <= held) {
      channel.ends.pop_front();
      ++channel.confirmed;
    }
  }
}

void open_to(Destination* destination, const std::string& dest) {
  channel.destination = destination;
  channel.dest = dest;
  channel.open = true;
  signal_destination = destination;
}

}  // namespace

void printer_set_program(const char* name) { program = name; }

void printer_use(Destination* destination, const char* dest) {
  test_destination = destination;
  test_dest = dest;
  if (destination != nullptr) {
    printer_open();
    return;
  }
  if (channel.open) restore_process_state();
  channel = Channel();
}

void printer_count_pages(bool on) { count_pages = on; }

bool printer_open() {
  if (channel.open) restore_process_state();
  channel = Channel();
  set_process_state();
  if (test_destination != nullptr) {
    open_to(test_destination, test_dest);
    return true;
  }
  const char* env = std::getenv("PCL_PRINTER");
  std::string name = env != nullptr && *env != '\0' ? env : DEFAULT_PRINTER;
  channel.dest = printable(name);
  std::string why;
  channel.owned = open_destination(name, &why);
  if (channel.owned == nullptr) {
    channel.failed = true;
    report(why);
    restore_process_state();
    return false;
  }
  open_to(channel.owned.get(), channel.dest);
  return true;
}

bool printer_is_file(const struct stat& file) {
  if (test_destination != nullptr) return false;
  const char* env = std::getenv("PCL_PRINTER");
  return env != nullptr && names_file(env, file);
}

bool printer_is_open() { return channel.open; }

int printer_write(std::string_view bytes) {
  if (!channel.open || channel.failed) return -1;
  channel.page.append(bytes);
  while (channel.page.size() >= PIECE_SIZE && !channel.failed) {
    hand_over(std::string_view(channel.page).substr(0, PIECE_SIZE), false);
    channel.page.erase(0, PIECE_SIZE);
  }
  if (channel.failed) channel.page.clear();
  return channel.failed ? -1 : static_cast<int>(bytes.size());
}

int printer_end_page() {
  if (!channel.open) return -1;
  if (!channel.failed) hand_over(channel.page, true);
  channel.page.clear();
  return channel.failed ? -1 : 0;
}

std::string_view printer_gathered() { return channel.page; }

void printer_drop_page() { channel.page.clear(); }

int printer_close() {
  if (!channel.open) return 0;
  Destination* destination = channel.destination;
  // What is left is a page without its end, as after a rejected text: it
  // goes out as it stands, but it is not a page that the count tells of.
  if (!channel.failed && !channel.page.empty())
    hand_over(channel.page, true, false);
  channel.page.clear();
  if (!channel.failed && !destination->end_job()) channel.failed = true;
  if (channel.failed) report(destination->failure());
  bool failed = channel.failed;
  long held = pages_held();
  restore_process_state();
  channel = Channel();
  channel.held = held;
  return failed ? -1 : 0;
}

long printer_pages_held() { return channel.open ? pages_held() : channel.held; }

}  // namespace pcl
