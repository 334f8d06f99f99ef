// vornax: which files here were created lately?
#include "finder/finder.h"
#include "platform/pc.h"

int main(int argc, char** argv, char** envp) {
    pc::machine_start(argc, argv, envp);
    finder::MAIN();
    pc::machine_exit(0);
}
