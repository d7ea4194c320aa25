#pragma once

#include <QString>

#include <cstdio>
#include <functional>

// The exit code of a run that an error ended: one that nothing between its throw and main
// caught (a start whose files or window could not be made).
constexpr int ExitCodeError = 3;

// Writes text to stream in the terminal's encoding, at once: the program's lines on its
// standard output and error output.
void Print(std::FILE* stream, const QString& text);

// Runs program and returns its exit code. An error that gets this far ends the program
// here, never in std::terminate: it is told on errors as "Quillmoor Logger: <what>", and the
// exit code is ExitCodeError. Nothing inside may count on it: Qt's event loop does not let an
// exception pass through it, so each one is caught where the user action began.
int RunProgram(const std::function<int()>& program, std::FILE* errors);
