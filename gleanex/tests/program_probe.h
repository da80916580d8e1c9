// Running the built Gleanex itself with the window probe (window_probe.cpp) in it, for the
// tests that start the program as a cataloguer does.
#pragma once

#include <string>
#include <vector>

#include <unistd.h>

namespace probetest {

/// \brief The environment of the program run with the probe: this process's own, with the
/// offscreen platform, the probe's plugin and its `steps`; the probe's lines go to the file
/// `out`, or to the program's standard output when it is empty.
inline std::vector<std::string> probeEnvironment(const std::string& steps, const std::string& out = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (!v.starts_with("QT_QPA_") && !v.starts_with("QT_PLUGIN_PATH=") && !v.starts_with("GLEANEX_PROBE")) env.push_back(v);
  }
  env.push_back("QT_QPA_PLATFORM=offscreen");
  env.push_back(std::string("QT_PLUGIN_PATH=") + GLEANEX_PROBE_PLUGINS);
  env.push_back("QT_QPA_GENERIC_PLUGINS=gleanexprobe");
  env.push_back("GLEANEX_PROBE=" + steps);
  if (!out.empty()) env.push_back("GLEANEX_PROBE_OUT=" + out);
  return env;
}

/// A program to run: its arguments (the first its path) and its environment, laid out before
/// a fork, since the child of a threaded process may only make system calls until it runs it.
struct Exec {
  std::vector<std::string> strings;
  std::vector<char*> argv, envp;

  Exec(std::vector<std::string> args, const std::vector<std::string>& env) {
    const size_t n = args.size();
    strings = std::move(args);
    strings.insert(strings.end(), env.begin(), env.end());
    for (size_t i = 0; i < strings.size(); ++i) (i < n ? argv : envp).push_back(strings[i].data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
  }
  /// \brief In the child: runs the program (exit status 127 when it cannot).
  [[noreturn]] void run();
};

}  // namespace probetest

inline void probetest::Exec::run() {
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}
