// Entry point of the kanvet program.
#include "driver/check_run.h"
#include "driver/config_search.h"

int main(int argc, char** argv) {
    // The installation's configuration directory, fixed when the program is built.
    kanvet::setSystemConfigurationDirectory(KANVET_SYSCONFDIR);
    kanvet::runKanvet(argc, argv);
}
