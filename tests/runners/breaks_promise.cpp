// A program that breaks the promise in one way, chosen when it is built, so that a harness shows it can see that
// way: BREAKS_BY_WRITING writes 8 bytes on standard output, BREAKS_BY_EXIT_STATUS exits 3, BREAKS_BY_READING
// reads standard input.
#include <unistd.h>

int main()
{
#if defined(BREAKS_BY_WRITING)
    return write(STDOUT_FILENO, "written\n", 8) == 8 ? 0 : 1;
#elif defined(BREAKS_BY_EXIT_STATUS)
    return 3;
#elif defined(BREAKS_BY_READING)
    char byte = 0;
    return read(STDIN_FILENO, &byte, 1) >= 0 ? 0 : 1;
#else
#error "name the way the program breaks the promise"
#endif
}
