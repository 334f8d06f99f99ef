// An exception that nobody catches, thrown by the host's services or by a
// library on any thread.  Running out of memory (std::bad_alloc) is the
// run-time's heap-overflow stop ("Runtime error 203", status 203), as when its
// own heap is exhausted; anything else is reported by the language library's
// handler once the terminal is given back, and ends the program (SIGABRT).
#include <stdlib.h>

#include <exception>
#include <new>

#include "machine_state.h"
#include "platform/runtime.h"
#include "signals.h"

namespace host {
namespace {

std::terminate_handler library_handler = nullptr;

[[noreturn]] void on_terminate() {
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc&) {
            stop_now(rt::ERR_HEAP_OVERFLOW, "Runtime error 203");
        } catch (...) {
        }
    }
    restore_terminal_now();
    if (library_handler) library_handler();
    abort();
}

}  // namespace

void catch_uncaught() {
    std::terminate_handler before = std::set_terminate(on_terminate);
    if (before != on_terminate) library_handler = before;
}

}  // namespace host
