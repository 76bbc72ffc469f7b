// The process readied for a run on POSIX: its standard streams, and the
// signals that end it only once the pending file is removed.
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "platform/pending_file.h"
#include "platform/platform_posix.h"

namespace platform {
namespace {

// Every signal whose default is to end the process, and that a program may
// catch (SIGINT, SIGTERM, SIGHUP, ..., the real-time ones), ends a run only
// once the pending file is removed, but these: the uncatchable ones, those
// of a crash (SIGSEGV, SIGABRT, ...), those that stop, go on or are ignored
// by default, and SIGPIPE and SIGXFSZ, which end no run: they are ignored,
// and the write that raised them fails.
constexpr int kSignalsLeftAlone[] = {
    SIGKILL, SIGSTOP, SIGSEGV, SIGBUS,   SIGFPE,  SIGILL,
    SIGABRT, SIGTRAP, SIGSYS,  SIGTSTP,  SIGTTIN, SIGTTOU,
    SIGCONT, SIGCHLD, SIGURG,  SIGWINCH, SIGPIPE, SIGXFSZ};

// The signals handled so, as PrepareProcess found them.
sigset_t clean_up_signals;

// Removes the pending file, then lets the signal end the process as it
// would have: it is delivered again once the handler returns.
void RemovePendingFileAndEnd(int number) {
  RemovePendingFileInHandler();
  signal(number, SIG_DFL);
  raise(number);
}

}  // namespace

void HoldCleanUpSignals() {
  sigprocmask(SIG_BLOCK, &clean_up_signals, nullptr);
}

SignalsHeld::SignalsHeld() {
  sigprocmask(SIG_BLOCK, &clean_up_signals, &before_);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

bool PrepareProcess() {
  if (!OpenClosedStreamsOnNull()) return false;
  // A pending file is removed however the run ends, but by SIGKILL.
  std::atexit([] { RemovePendingFile(); });
  sigemptyset(&clean_up_signals);
  for (int number = 1; number < NSIG; ++number) {
    if (std::find(std::begin(kSignalsLeftAlone), std::end(kSignalsLeftAlone),
                  number) != std::end(kSignalsLeftAlone)) {
      continue;
    }
    // A number that is no signal here, or one that the C library keeps for
    // itself, is refused; a signal that the process was started to ignore
    // stays ignored.
    struct sigaction action = {};
    if (sigaction(number, nullptr, &action) != 0 ||
        action.sa_handler == SIG_IGN) {
      continue;
    }
    action.sa_handler = RemovePendingFileAndEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    if (sigaction(number, &action, nullptr) == 0) {
      sigaddset(&clean_up_signals, number);
    }
  }
  return signal(SIGXFSZ, SIG_IGN) != SIG_ERR &&
         signal(SIGPIPE, SIG_IGN) != SIG_ERR;
}

}  // namespace platform
