// Platform layer: a request to stop the process (SIGINT, SIGTERM) turned
// into something the program can act on. Once CatchInterrupts ran, either
// signal no longer ends the process at once: it is recorded, every socket
// wait of this layer (accept, recv, send in winsock.h) wakes and fails with
// WSAEINTR from then on, and long loops ask InterruptRequested() at their
// steps, finish or undo the step in hand and end. A second signal while the
// first is still pending ends the process as the signal would by default,
// for a program that does not stop.
//
// The request is process-wide, shared by every copy of this layer in the
// process (the host, the container library and the plug-in each link one).
#pragma once

namespace xtplatform {

// Catches SIGINT and SIGTERM from now on; calling it again changes nothing.
// False when the handlers could not be installed.
bool CatchInterrupts();

// The signal number of the pending request (SIGINT or SIGTERM), or 0.
int InterruptRequested();

// A descriptor that is readable while a request is pending, for a poll()
// beside other descriptors (-1 only when the process is out of
// descriptors). Never read from it or close it.
int InterruptWaitHandle();

// Records a request as the signal `signal` would, without the signal (a
// host that stops on another event, and tests).
void RequestInterrupt(int signal);

// Forgets the pending request: waits work again (tests, and a program that
// handled the request and goes on).
void ClearInterrupt();

}  // namespace xtplatform
