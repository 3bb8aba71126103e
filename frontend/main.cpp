// SPDX-License-Identifier: Apache-2.0
// multisum: one program, nine digest commands, chosen by its own file name.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "frontend/dispatch.h"
#include "frontend/options.h"
#include "frontend/text_mode.h"
#include "install/author_information.h"
#include "install/install_shortcut.h"
#include "pathutil/output.h"
#include "pathutil/run_stop.h"

namespace {

// A standard stream closed by the parent is put on the null device, so that
// the descriptor number is not handed to the first file opened, where output
// would land in it or reads would come from it. Without the null device a
// closed standard input still reads as empty: the answer must not depend on
// whether the system has one. A closed standard output is remembered: the
// results written there would be lost, which is a failed write, not success.
void OpenClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    if (fd == STDOUT_FILENO) multisum::StandardOutputClosed = true;
    const int opened = open("/dev/null", O_RDWR);
    if (opened < 0 && fd == STDIN_FILENO) multisum::StandardInputClosed = true;
    // A lower number is free when an earlier stream could not be reopened:
    // the null device moves up to this stream's number and leaves that free.
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

void Run(int argc, char** argv) {
  multisum::StartUp(argc, argv);
  if (multisum::ShowAuthor) {
    multisum::AuthorInformation();
  } else if (!multisum::InstallDir.empty()) {
    multisum::InstallShortcut(multisum::InstallDir);
  } else {
    multisum::RunDispatch(argc > 0 ? argv[0] : "");
  }
}

}  // namespace

int main(int argc, char** argv) {
  OpenClosedStandardStreams();
  // Past the file-size limit the kernel sends SIGXFSZ, whose default action
  // ends the process without a word, the list of sums silently cut short.
  // Ignored, the write fails with EFBIG and is reported like any other.
  (void)signal(SIGXFSZ, SIG_IGN);
  // The one way out of a run that cannot go on: the code below throws a
  // RunStop, whose text goes to standard error and whose status ends the
  // process. The last resort: an exception that no part of the program
  // answers (memory short while building an argument list or a line, say)
  // ends the run with one line and status 1 rather than an abort.
  try {
    Run(argc, argv);
  } catch (const multisum::RunStop& stop) {
    multisum::WriteError(stop.text());
    return stop.status();
  } catch (const std::bad_alloc&) {
    multisum::WriteError("out of memory\n");
    return 1;
  } catch (const std::exception& e) {
    char message[256];  // on the stack: the handler itself must not throw
    const int n = std::snprintf(message, sizeof message, "error: %s\n", e.what());
    if (n > 0)
      multisum::WriteError(std::string_view(message, std::min<size_t>(n, sizeof message - 1)));
    return 1;
  } catch (...) {
    multisum::WriteError("error: unexpected exception\n");
    return 1;
  }
  return 0;
}
