// A program on the host machine for the kept standard error test: it takes
// the terminal, writes a warning on standard error, and ends the way its
// argument names.
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <new>
#include <stdexcept>
#include <thread>

#include "platform/pc.h"
#include "platform/runtime.h"

extern char** environ;

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const char* how = argv[1];
    pc::machine_start(1, argv, environ);
    fprintf(stderr, "%s\n", argv[2]);
    if (strcmp(how, "end") == 0) pc::machine_exit(0);
    if (strcmp(how, "error-stop") == 0) rt::run_error(rt::ERR_DISK_WRITE);
    if (strcmp(how, "sigterm") == 0) raise(SIGTERM);
    if (strcmp(how, "crash") == 0) raise(SIGSEGV);
    if (strcmp(how, "no-memory") == 0) std::thread([] { throw std::bad_alloc(); }).join();
    if (strcmp(how, "exception") == 0) std::thread([] { throw std::runtime_error("lost"); }).join();
    if (strcmp(how, "terminate") == 0) std::terminate();
    if (strcmp(how, "stop") == 0) {
        // Alone in its session, the stop itself is discarded: the handler
        // gives the terminal back and takes it again as on a resume.
        raise(SIGTSTP);
        pc::machine_exit(0);
    }
    if (strcmp(how, "child") == 0) {
        pc::run_program("/bin/echo", "the child's line");
        pc::machine_exit(0);
    }
    _exit(99);  // every ending ends the program
}
