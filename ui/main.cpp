/*
 * Hands the arguments to RunClient and returns its exit status.
 */
#include "ui/logon/Startup.h"

int main(int argc, char** argv)
{
    return oru::RunClient(argc, argv);
}
