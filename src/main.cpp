// tablecopy: moves a fixed table of values into a work array and exits 0, reading and writing nothing.
#include "tablecopy.hpp"

int main()
{
    main_program();
    return 0; // not reached: main_program ends the process itself
}
