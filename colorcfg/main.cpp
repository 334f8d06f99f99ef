// tintex: chooses the colours of vornax and writes them into its executable.
#include "colorcfg/colorcfg.h"
#include "platform/pc.h"

int main(int argc, char** argv, char** envp) {
    pc::machine_start(argc, argv, envp);
    colorcfg::MAIN();
    pc::machine_exit(0);
}
