/*
 * Keeps processes this program stopped from staying stopped after it dies. start() double-forks a
 * guardian that holds a pidfd of the program, and guard() and release() send it stop and release
 * messages over a SOCK_SEQPACKET socket pair; a stop message carries a pidfd of the stopped
 * process as SCM_RIGHTS. The guardian keeps the pidfds it holds in a fixed array and waits on both
 * the connection and the program's pidfd. When the program's pidfd turns readable or the
 * connection closes, it reads the messages still pending, sends SIGCONT and then SIGKILL to every
 * process still held, and exits. A failed send drops the connection, so the next guard() starts a
 * new guardian.
 */
#include "Energy/Linux/StoppedProcessGuardian.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "Foundation/Log.h"

namespace orvelle {

namespace {

// One message on the connection; a stop carries the pidfd alongside.
struct GuardMessage {
  std::int32_t stopped;
  std::int32_t process;
};

// Most processes held at once; when the table is full, a further stop message has its descriptor
// closed and that process goes unguarded.
constexpr int guardedCapacity = 256;
// Fixed numbers the guardian moves its two descriptors to, so that everything above
// programDescriptor can be closed in one call.
constexpr int connectionDescriptor = 3;
constexpr int programDescriptor = 4;

int openProcessDescriptor(pid_t process) { return static_cast<int>(syscall(SYS_pidfd_open, process, 0)); }

int sendSignal(int descriptor, int signal) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, descriptor, signal, nullptr, 0));
}

// The guardian itself. It runs in a child forked from a program with many
// threads, so only async-signal-safe calls from here on: system calls, no
// allocation, no locks, no logging.
[[noreturn]] void guardianMain(int connection, int program) {
  // Only its two descriptors stay open: a copy of this program's display or
  // bus connection would keep them alive past the program.
  const int connectionCopy = fcntl(connection, F_DUPFD, 10);
  // Both are first copied to 10 or above so that the first dup2 cannot overwrite the source of the
  // second, for example when the program pidfd is itself descriptor 3.
  const int programCopy = fcntl(program, F_DUPFD, 10);
  if (connectionCopy < 0 || programCopy < 0 || dup2(connectionCopy, connectionDescriptor) < 0 ||
      dup2(programCopy, programDescriptor) < 0) {
    _exit(1);
  }
  // Closes the high copies and every other inherited descriptor above 4.
  syscall(SYS_close_range, programDescriptor + 1, ~0U, 0);
  // A new session and process group, so a signal sent to the program's group does not reach the
  // guardian.
  setsid();
  prctl(PR_SET_NAME, "orvelle-guard", 0, 0, 0);
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  // Handlers and the signal mask come from the forking program; they are reset so the guardian
  // reacts to signals in the default way.
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2}) sigaction(signal, &defaultAction, nullptr);
  struct sigaction ignoreAction {};
  ignoreAction.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignoreAction, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  const std::int32_t self = static_cast<std::int32_t>(getpid());
  // Reports its own pid, which only the intermediate child got back from fork; start() waits for
  // it as the sign that the guardian is up.
  if (::send(connectionDescriptor, &self, sizeof self, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof self)) _exit(1);

  pid_t guarded[guardedCapacity];
  int descriptors[guardedCapacity];
  int count = 0;
  bool programEnded = false;
  while (!programEnded) {
    // A pidfd becomes readable when its process exits, so watched[1] reports the program's end on
    // its own.
    pollfd watched[2] = {{connectionDescriptor, POLLIN, 0}, {programDescriptor, POLLIN, 0}};
    // A poll failure other than EINTR also leaves the loop, and every held process is continued
    // and killed as if the program had ended.
    if (poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Every message sent before the program ended is read before acting.
    for (;;) {
      GuardMessage message{};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
      iovec part{&message, sizeof message};
      msghdr header{};
      header.msg_iov = &part;
      header.msg_iovlen = 1;
      header.msg_control = control;
      header.msg_controllen = sizeof control;
      // With MSG_DONTWAIT the drain ends on EAGAIN once nothing is left; each call returns one
      // whole message together with its descriptor.
      const ssize_t received = recvmsg(connectionDescriptor, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
      if (received == 0) {
        programEnded = true;  // the program's end is closed: it ended or let go
        break;
      }
      if (received < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) programEnded = true;
        break;
      }
      int descriptor = -1;
      for (cmsghdr* item = CMSG_FIRSTHDR(&header); item; item = CMSG_NXTHDR(&header, item)) {
        // The passed descriptor, if any; a message without SCM_RIGHTS leaves it at -1.
        if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SCM_RIGHTS) std::memcpy(&descriptor, CMSG_DATA(item), sizeof descriptor);
      }
      if (message.stopped && descriptor >= 0) {
        if (count < guardedCapacity) {
          guarded[count] = message.process;
          descriptors[count] = descriptor;
          ++count;
        } else {
          close(descriptor);
        }
      } else {
        // A release message. The first entry with that pid is removed by moving the last entry
        // into its slot, so order is not kept; an unknown pid changes nothing.
        if (descriptor >= 0) close(descriptor);
        for (int index = 0; index < count; ++index) {
          if (guarded[index] != message.process) continue;
          close(descriptors[index]);
          guarded[index] = guarded[count - 1];
          descriptors[index] = descriptors[count - 1];
          --count;
          break;
        }
      }
    }
    // Checked only after the drain, so a release sent just before the program ended still spares
    // that process.
    if (watched[1].revents & (POLLIN | POLLHUP | POLLERR)) programEnded = true;
  }
  // Continued first, so none stays stopped even where the kill fails; then
  // ended, since the program they served is gone.
  for (int index = 0; index < count; ++index) {
    // Signals go through the pidfds, so they reach the processes that were stopped even if their
    // pids have since been reused.
    sendSignal(descriptors[index], SIGCONT);
    sendSignal(descriptors[index], SIGKILL);
  }
  _exit(0);
}

}  // namespace

// Closing the connection makes the guardian read end-of-file; it then continues and kills whatever
// it still holds, and exits.
StoppedProcessGuardian::~StoppedProcessGuardian() {
  if (connection_ >= 0) close(connection_);
}

bool StoppedProcessGuardian::start() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    Logger(LogCategory::webrendering).error(std::string("could not start the stopped-process guardian: ") + std::strerror(errno));
    return false;
  }
  // The program's own pidfd, which the guardian inherits through both forks.
  const int program = openProcessDescriptor(getpid());
  if (program < 0) {
    Logger(LogCategory::webrendering).error(std::string("could not start the stopped-process guardian: ") + std::strerror(errno));
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  const pid_t intermediate = fork();
  if (intermediate == 0) {
    // The guardian must not hold the program's end, or the connection would not close when the
    // program dies.
    close(ends[0]);
    // Forked again so init (or the session's subreaper) adopts it.
    const pid_t guardian = fork();
    if (guardian == 0) guardianMain(ends[1], program);
    // The intermediate exits 0 only when the second fork worked; the parent's waitpid reaps it and
    // leaves the guardian without a parent to wait for it.
    _exit(guardian > 0 ? 0 : 1);
  }
  // Dropping the parent's copy of the guardian's end lets the recv below see end-of-file if the
  // guardian dies before reporting, and lets later sends fail once it is gone.
  close(ends[1]);
  close(program);
  int status = 0;
  if (intermediate < 0 || waitpid(intermediate, &status, 0) != intermediate || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    Logger(LogCategory::webrendering).error("could not start the stopped-process guardian");
    close(ends[0]);
    return false;
  }
  std::int32_t guardian = 0;
  ssize_t received = -1;
  // Blocks until the guardian reports its pid.
  do {
    received = recv(ends[0], &guardian, sizeof guardian, 0);
  } while (received < 0 && errno == EINTR);
  if (received != static_cast<ssize_t>(sizeof guardian) || guardian <= 0) {
    Logger(LogCategory::webrendering).error("the stopped-process guardian did not start");
    close(ends[0]);
    return false;
  }
  connection_ = ends[0];
  guardian_ = guardian;
  Logger(LogCategory::webrendering).info("started stopped-process guardian " + std::to_string(guardian));
  return true;
}

bool StoppedProcessGuardian::send(int stopped, pid_t process, int descriptor) {
  GuardMessage message{stopped, static_cast<std::int32_t>(process)};
  iovec part{&message, sizeof message};
  msghdr header{};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  // Without a descriptor, as in release(), no control data is attached.
  if (descriptor >= 0) {
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    cmsghdr* item = CMSG_FIRSTHDR(&header);
    item->cmsg_level = SOL_SOCKET;
    item->cmsg_type = SCM_RIGHTS;
    item->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(item), &descriptor, sizeof descriptor);
  }
  ssize_t sent = -1;
  do {
    sent = sendmsg(connection_, &header, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  // Success only when the whole message went out.
  if (sent == static_cast<ssize_t>(sizeof message)) return true;
  // The guardian is gone (killed by someone): start a new one next time.
  Logger(LogCategory::webrendering).error(std::string("lost the stopped-process guardian: ") + std::strerror(errno));
  close(connection_);
  connection_ = -1;
  guardian_ = 0;
  return false;
}

bool StoppedProcessGuardian::guard(int descriptor, pid_t process) {
  // Starts a guardian on first use. A failed send has already cleared connection_, so start()
  // builds a new guardian for the single retry.
  if (connection_ < 0 && !start()) return false;
  if (send(1, process, descriptor)) return true;
  // One more try with a new guardian.
  return start() && send(1, process, descriptor);
}

void StoppedProcessGuardian::release(pid_t process) {
  // Without a running guardian nothing is held, so there is nothing to let go of.
  if (connection_ >= 0) send(0, process, -1);
}

}  // namespace orvelle
