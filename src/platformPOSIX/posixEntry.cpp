// Program entry of the game on POSIX systems.

#include "platformPOSIX/posixProgramStart.h"

int main(int argc, char** argv)
{
   return PosixProgramStart::run(argc, argv);
}
