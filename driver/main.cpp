// Entry point of the kanvet program.
#include "driver/check_run.h"

int main(int argc, char** argv) {
    // The installation's configuration directory, fixed when the program is built.
    kanvet::setSystemConfigurationDirectory(KANVET_SYSCONFDIR);
    return kanvet::runKanvet(argc, argv);
}
