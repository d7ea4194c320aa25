#include "app/ProgramRun.h"

#include <QString>

#include <exception>

namespace {

void Tell(std::FILE* errors, const QString& what)
{
    std::fputs(QStringLiteral("Quillmoor Logger: %1\n").arg(what).toLocal8Bit().constData(),
               errors);
    std::fflush(errors);
}

} // namespace

int RunProgram(const std::function<int()>& program, std::FILE* errors)
{
    try {
        return program();
    } catch (const std::exception& error) {
        Tell(errors, QString::fromUtf8(error.what()));
    } catch (...) {
        Tell(errors, QStringLiteral("An unknown error occurred."));
    }
    return ExitCodeError;
}
