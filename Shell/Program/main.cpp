#include "ApplicationMain.h"
#include "ShellWiring.h"

int main(int argc, char** argv)
{
    ShellWiring shell;
    return ApplicationMain(argc, argv, shell);
}
