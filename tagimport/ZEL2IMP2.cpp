// ZEL2IMP2: imports a tag file into the control database.
#include "tagimport/IMPMAIN.h"

int main(int argc, char** argv) { return zel2imp2_main(argc, argv); }
