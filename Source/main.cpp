/*
 * Hands the command line to ApplicationMain and returns its result.
 */
#include "ApplicationMain.h"

int main(int argc, char** argv)
{
    return ApplicationMain(argc, argv);
}
