// Entry point of the kanvet program.
#include "driver/check_run.h"

int main(int argc, char** argv) { return kanvet::runKanvet(argc, argv); }
