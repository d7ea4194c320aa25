/*
 * Starts Qt with a default icon for windows lacking their own.
 */
#include "app/Application.h"

#include "widgets/ProgramIcon.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setWindowIcon(ProgramIcon());
}
