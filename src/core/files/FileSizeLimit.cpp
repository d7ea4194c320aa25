/*
 * Sets how the whole process treats SIGXFSZ, for later writes too.
 */
#include "core/files/FileSizeLimit.h"

#include <csignal>

void RefuseWritesPastFileSizeLimit()
{
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, nullptr);
}
