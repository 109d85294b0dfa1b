// vlwd: the IDE.
#include "vlwd_start.h"

int main(int argc, char** argv) { return OwlMain(argc, argv); }
