// The import program's entry: message text file, command line, connection,
// the run, exit status.
#pragma once

#include "tagimport/EUIKXOBJ.h"

// The whole program: returns only when it cannot end the process itself;
// ends it with program_exit_status (tag/PROGMAIN.h) of the result
// otherwise. The run applies the tagsets with `builders`.
int zel2imp2_main(int argc, char** argv, const KX_Builders& builders = KX_Builders::defaults());
