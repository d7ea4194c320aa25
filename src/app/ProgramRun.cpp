/*
 * Runs the program's body and turns an escaping error into a printed line and exit code.
 */
#include "app/ProgramRun.h"

#include "widgets/UserAction.h"

void Print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

int RunProgram(const std::function<int()>& program, std::FILE* errors)
{
    // Stays the result when program throws, which skips the assignment below.
    int exitCode = ExitCodeError;
    RunUserAction(
        [errors](const QString& what) {
            Print(errors, QStringLiteral("Quillmoor Logger: %1\n").arg(what));
        },
        [&] { exitCode = program(); });
    return exitCode;
}
