// kvhue-bridge-sim: a farm of simulated bridges for the tests, the demo and the benchmark.
// See README.md beside this file for the control protocol and the ways to start it.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include "tools/bridge_sim/ControlServer.h"
#include "tools/bridge_sim/Farm.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Goes to stderr, with exit code 2, when ParseOptions refuses the command line.
constexpr const char* kUsage =
    "usage:\n"
    "  kvhue-bridge-sim [--control HOST:PORT] [--parent-pid PID] [--idle-exit SECONDS]\n"
    "  kvhue-bridge-sim --background --pid-file FILE [--log FILE] [--control HOST:PORT] [--idle-exit SECONDS]\n"
    "  kvhue-bridge-sim --stop --pid-file FILE\n"
    "  kvhue-bridge-sim [--control HOST:PORT] --run -- COMMAND [ARGS...]\n"
    "  kvhue-bridge-sim --ctl HOST:PORT 'JSON REQUEST'\n";

// Which fields are filled decides the mode: main looks at ctlEndpoint, stop, background and run,
// in that order, and serves in the foreground when none is set.
struct Options {
  std::string controlHost = "127.0.0.1";
  // 0 lets the kernel pick a free port; ListenControl reports the one it got.
  uint16_t controlPort = 0;
  bool background = false;
  bool stop = false;
  std::string pidFile;
  std::string logFile = "/dev/null";
  std::optional<pid_t> parentPid;
  // 0 turns the idle exit off.
  int idleExitSeconds = 0;
  std::vector<std::string> run;
  std::string ctlEndpoint;
  std::string ctlRequest;
};

bool SplitEndpoint(const std::string& text, std::string& host, uint16_t& port) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  host = text.substr(0, colon);
  try {
    const unsigned long value = std::stoul(text.substr(colon + 1));
    if (value > 65535) return false;
    port = static_cast<uint16_t>(value);
  } catch (...) {
    return false;
  }
  return !host.empty();
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the following argument as the option's value by advancing the loop's own `i`; false
    // when the command line ends first.
    auto next = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string value;
    if (arg == "--control") {
      if (!next(value) || !SplitEndpoint(value, options.controlHost, options.controlPort)) return false;
    } else if (arg == "--background") {
      options.background = true;
    } else if (arg == "--stop") {
      options.stop = true;
    } else if (arg == "--pid-file") {
      if (!next(options.pidFile)) return false;
    } else if (arg == "--log") {
      if (!next(options.logFile)) return false;
    } else if (arg == "--parent-pid") {
      if (!next(value)) return false;
      options.parentPid = static_cast<pid_t>(std::atoi(value.c_str()));
    } else if (arg == "--idle-exit") {
      if (!next(value)) return false;
      options.idleExitSeconds = std::atoi(value.c_str());
    } else if (arg == "--run") {
      // Everything after --run belongs to the command, so parsing ends here and the farm's own
      // options must come earlier. Only a first "--" is skipped: `--run -- echo --stop` runs `echo
      // --stop` and leaves options.stop false.
      if (i + 1 < argc && std::string(argv[i + 1]) == "--") ++i;
      for (++i; i < argc; ++i) options.run.emplace_back(argv[i]);
      return !options.run.empty();
    } else if (arg == "--ctl") {
      if (!next(options.ctlEndpoint) || !next(options.ctlRequest)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Binds and listens before anything forks, so that the endpoint is ready when it is announced.
int ListenControl(const Options& options, uint16_t& port) {
  // Close-on-exec keeps the listener out of a command started with execvp, while a child that only
  // forks, as in RunBackground, still holds it.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(options.controlPort);
  if (::inet_pton(AF_INET, options.controlHost.c_str(), &address.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    return -1;
  }
  // Reads the bound address back, because with port 0 only the kernel knows the real number.
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// Signal 0 delivers nothing and only tests the pid. A failure such as EPERM still means that the
// process exists; only ESRCH says that it is gone.
bool ProcessAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// Runs the farm on this thread until a signal, "shutdown", the parent's end, idleness or (with
// `child`) the end of the command it runs. Returns the exit code.
int RunFarm(int listenFd, const Options& options, std::optional<pid_t> child) {
  asio::io_context io;
  bridgesim::Farm farm(io);
  bridgesim::ControlServer control(io, farm);
  int exitCode = 0;
  // Every way out ends here. After io.stop() no further handler starts, so io.run() returns and
  // the exit code set before the call stands. The handlers capture this function's locals by
  // reference, which holds because they run only inside io.run() below.
  auto finish = [&] {
    control.Stop();
    farm.StopAll();
    io.stop();
  };
  farm.onShutdown = finish;

  tcp::acceptor acceptor(io);
  // The descriptor is already bound and listening, so the acceptor just takes it over, and closes
  // it from then on.
  acceptor.assign(tcp::v4(), listenFd);
  control.Serve(std::move(acceptor));

  asio::signal_set signals(io, SIGTERM, SIGINT, SIGHUP);
  // One async_wait reports one signal, so the wait has to be armed again for a second one to reach
  // the command.
  std::function<void()> waitSignal = [&] {
    signals.async_wait([&](const boost::system::error_code& ec, int signal) {
      if (ec) return;
      if (child) {
        ::kill(*child, signal);  // the command decides; its end ends the farm
        waitSignal();
        return;
      }
      exitCode = 0;
      finish();
    });
  };
  waitSignal();

  asio::signal_set childSignals(io, SIGCHLD);
  std::function<void()> waitChild = [&] {
    childSignals.async_wait([&](const boost::system::error_code& ec, int) {
      if (ec) return;
      int status = 0;
      // WNOHANG returns 0 while the command still runs, for instance after a SIGCHLD for a mere
      // stop; the wait is then armed again.
      if (child && ::waitpid(*child, &status, WNOHANG) == *child) {
        // A command killed by a signal is reported the way shells do: SIGTERM, number 15, gives
        // 143.
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        finish();
        return;
      }
      waitChild();
    });
  };
  if (child) waitChild();

  asio::steady_timer watch(io);
  // Checks every 200 ms for what no event announces, so an exit can come about that much later
  // than its cause.
  std::function<void()> arm = [&] {
    watch.expires_after(std::chrono::milliseconds(200));
    watch.async_wait([&](const boost::system::error_code& ec) {
      if (ec) return;
      if (options.parentPid && !ProcessAlive(*options.parentPid)) {
        finish();
        return;
      }
      // Both conditions are needed: an open control connection keeps the farm alive however long
      // it stays silent.
      if (options.idleExitSeconds > 0 && control.connections() == 0 &&
          std::chrono::steady_clock::now() - control.lastActivity() > std::chrono::seconds(options.idleExitSeconds)) {
        finish();
        return;
      }
      if (child) {
        int status = 0;
        // Whichever of this poll and the SIGCHLD handler comes first reaps the command and stops
        // the loop, so the status is collected once.
        if (::waitpid(*child, &status, WNOHANG) == *child) {
          exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          finish();
          return;
        }
      }
      arm();
    });
  };
  arm();

  io.run();
  return exitCode;
}

// `port` must be the one ListenControl returned, since options.controlPort may be 0.
std::string ReadyLine(const Options& options, uint16_t port) {
  return "kvhue-bridge-sim: control " + options.controlHost + ":" + std::to_string(port);
}

// The parent listens before forking, so a failure still reaches the caller as exit code 1. Clients
// may connect as soon as the parent prints its line: the kernel queues them until the child
// accepts. The child builds its io_context after the fork, inside RunFarm.
int RunBackground(const Options& options) {
  if (options.pidFile.empty()) {
    std::cerr << "--background needs --pid-file\n";
    return 2;
  }
  uint16_t port = 0;
  const int fd = ListenControl(options, port);
  if (fd < 0) {
    std::cerr << "kvhue-bridge-sim: cannot listen on " << options.controlHost << ":" << options.controlPort << ": "
              << std::strerror(errno) << "\n";
    return 1;
  }
  const pid_t pid = ::fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    ::setsid();
    const int log = ::open(options.logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, 0);
    // If the log cannot be opened, the child keeps the caller's stdout and stderr.
    if (log >= 0) {
      ::dup2(log, 1);
      ::dup2(log, 2);
    }
    // std::endl matters here: the _exit that follows does not flush the streams.
    std::cout << ReadyLine(options, port) << std::endl;
    ::_exit(RunFarm(fd, options, std::nullopt));
  }
  ::close(fd);
  // The temporary stream is closed at the end of this statement, so the pid file is complete
  // before the ready line appears.
  std::ofstream(options.pidFile) << pid << "\n";
  std::cout << ReadyLine(options, port) << " pid " << pid << std::endl;
  return 0;
}

// Gives the process about two seconds (40 waits of 50 ms) to end after SIGTERM, then sends
// SIGKILL. A missing or unreadable pid file counts as already stopped and returns 0.
int StopBackground(const Options& options) {
  std::ifstream in(options.pidFile);
  long pid = 0;
  // To kill(), 0 means the caller's own process group and negative numbers mean groups or
  // everything, and 1 is init, so none of these may get through.
  if (!(in >> pid) || pid <= 1) {
    std::cerr << "kvhue-bridge-sim: no pid in " << options.pidFile << "\n";
    return 0;  // nothing to stop
  }
  const pid_t target = static_cast<pid_t>(pid);
  ::kill(target, SIGTERM);
  for (int i = 0; i < 40 && ProcessAlive(target); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (ProcessAlive(target)) ::kill(target, SIGKILL);
  std::remove(options.pidFile.c_str());
  return 0;
}

// The child becomes the command and finds the endpoint in KVHUE_SIMBRIDGE; the parent stays as the
// farm and returns the command's exit code.
int RunCommand(const Options& options) {
  uint16_t port = 0;
  const int fd = ListenControl(options, port);
  if (fd < 0) {
    std::cerr << "kvhue-bridge-sim: cannot listen: " << std::strerror(errno) << "\n";
    return 1;
  }
  const std::string endpoint = options.controlHost + ":" + std::to_string(port);
  // A child that ends before the farm watches for SIGCHLD is still seen: the farm also polls for it.
  const pid_t pid = ::fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    ::close(fd);
    ::setenv("KVHUE_SIMBRIDGE", endpoint.c_str(), 1);
    // execvp wants a null-terminated array of mutable pointers. They point into options.run, which
    // outlives the call.
    std::vector<char*> args;
    for (const std::string& a : options.run) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    // Reached only when execvp fails; 127 is the shells' code for a command that could not be
    // found.
    std::fprintf(stderr, "kvhue-bridge-sim: cannot run %s: %s\n", args[0], std::strerror(errno));
    ::_exit(127);
  }
  // Written to stderr, which leaves stdout to the command's own output.
  std::cerr << ReadyLine(options, port) << " for pid " << pid << std::endl;
  return RunFarm(fd, options, pid);
}

// One request, one answer: for scripts.
int Control(const Options& options) {
  std::string host;
  uint16_t port = 0;
  if (!SplitEndpoint(options.ctlEndpoint, host, port)) return 2;
  asio::io_context io;
  tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect(tcp::endpoint(asio::ip::make_address(host, ec), port), ec);
  if (ec) {
    std::cerr << "kvhue-bridge-sim: cannot reach " << options.ctlEndpoint << ": " << ec.message() << "\n";
    return 1;
  }
  // The newline ends the request, just as the reply is read up to its own.
  const std::string line = options.ctlRequest + "\n";
  asio::write(socket, asio::buffer(line), ec);
  std::string reply;
  asio::read_until(socket, asio::dynamic_buffer(reply), '\n', ec);
  if (ec) {
    std::cerr << "kvhue-bridge-sim: no answer: " << ec.message() << "\n";
    return 1;
  }
  std::cout << reply;
  // With exceptions off, a reply that is not JSON comes back as discarded and leads to exit code
  // 1.
  const bridgesim::Json parsed = bridgesim::Json::parse(reply, nullptr, false);
  // {"ok":true} gives 0; "ok" being false or absent gives 1, so a script can test the exit code
  // alone.
  return !parsed.is_discarded() && parsed.value("ok", false) ? 0 : 1;
}

}  // namespace

// Ignoring SIGPIPE first turns a write to a closed connection into an error code instead of the
// end of the process.
int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::cerr << kUsage;
    return 2;
  }
  if (!options.ctlEndpoint.empty()) return Control(options);
  if (options.stop) return StopBackground(options);
  if (options.background) return RunBackground(options);
  if (!options.run.empty()) return RunCommand(options);

  uint16_t port = 0;
  const int fd = ListenControl(options, port);
  if (fd < 0) {
    std::cerr << "kvhue-bridge-sim: cannot listen on " << options.controlHost << ":" << options.controlPort << ": "
              << std::strerror(errno) << "\n";
    return 1;
  }
  // Flushed at once, so that a process reading this through a pipe learns the port before the farm
  // blocks in its loop.
  std::cout << ReadyLine(options, port) << std::endl;
  return RunFarm(fd, options, std::nullopt);
}
