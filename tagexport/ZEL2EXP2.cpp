// ZEL2EXP2: exports the objects a list file names into a tag file.
#include "tagexport/EXPMAIN.h"

int main(int argc, char** argv) { return zel2exp2_main(argc, argv); }
