/*
 * Forks, runs the body in the child and carries its text back to the parent through a pipe.
 * Exceptions become text too, and an abnormal end is appended to whatever arrived.
 */
#include "child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <exception>

namespace test_tools {

std::string run_in_child(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    ::close(fds[0]);
    std::string out;
    try {
      out = body();
    } catch (const std::exception& e) {
      out = std::string("exception: ") + e.what();
    }
    // One write may take only part of the text, so the loop goes on from where it stopped.
    size_t done = 0;
    while (done < out.size()) {
      ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  // Reading to end of file comes before waitpid: a child with more text than the pipe holds would
  // otherwise block in write and never exit.
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof(buf))) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += "child died (status " + std::to_string(status) + ")";
  return text;
}

}  // namespace test_tools
