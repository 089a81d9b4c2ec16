/*
 * Hands the command line and the program's shell object to the platform's start-up, whose result
 * becomes the exit code.
 */
#include "Platform/Start/ApplicationMain.h"
#include "Shell/Program/ShellWiring.h"

int main(int argc, char** argv)
{
    ShellWiring shell;
    return ApplicationMain(argc, argv, shell);
}
