#pragma once

// Runs the benchmarks of a program that builds windows: the browser engine prepared, an
// application object, no screen needed (offscreen unless QT_QPA_PLATFORM says otherwise).
// Returns the program's exit code.
int RunWindowBenchmarks(int argc, char** argv);
