// The import program's entry: message text file, command line, connection,
// the run, exit status.
#pragma once

// The whole program: returns only when it cannot end the process itself;
// ends it with program_exit_status (tag/PROGMAIN.h) of the result
// otherwise.
int zel2imp2_main(int argc, char** argv);
