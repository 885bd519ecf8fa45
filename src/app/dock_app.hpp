#pragma once

// Runs the dock on the display of the environment until its window is
// closed or a signal ends it; the exit status.
int run_dock();
