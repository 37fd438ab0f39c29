// The export program's entry: message text file, command line, connection,
// the run, exit status.
#pragma once

// The whole program: returns only when it cannot end the process itself;
// ends it with the exit status of the run's message number otherwise (a
// failure never exits 0).
int zel2exp2_main(int argc, char** argv);
