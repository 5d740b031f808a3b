// Program entry of the game on POSIX systems.

#include <cstdio>

int main(int argc, char** argv)
{
   const char* script = argc > 1 ? argv[1] : "main.cs";
   std::printf("KestrovaGames: start-up script '%s'\n", script);
   return 0;
}
