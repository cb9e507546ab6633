// Entry point of the kanvet program.
#include "driver/check_run.h"

int main(int argc, char** argv) { return runKanvet(argc, argv); }
