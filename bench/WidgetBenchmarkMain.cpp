#include "BenchmarkRun.h"

// The main of the benchmarks that build windows.
int main(int argc, char** argv)
{
    return RunWindowBenchmarks(argc, argv);
}
