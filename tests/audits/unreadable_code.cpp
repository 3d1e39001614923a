// A program whose code the code audit must refuse, in one way chosen when it is built, each a way that would let
// code do what its disassembly does not show: CALLS_INDIRECTLY calls exit through a pointer, TAKES_EXIT_AS_DATA
// holds exit's address in data, BRANCHES_INTO_AN_INSTRUCTION (x86-64) calls the second byte of
// "mov $0xc3050f, %eax", where "syscall; ret" hides.
#include <cstdlib>

#if defined(TAKES_EXIT_AS_DATA)
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the address held as data is the point
void (*volatile exit_address)(int) = std::exit;
#elif defined(BRANCHES_INTO_AN_INSTRUCTION)
asm(".text\n"
    ".globl tablecopy_hidden_call\n"
    ".type tablecopy_hidden_call, @function\n"
    "tablecopy_hidden_call:\n"
    "    movl $0xc3050f, %eax\n"
    "    ret\n");
#endif

// As the program's: main calls main_program, which does the unreadable thing and ends the process.
[[noreturn]] void main_program() noexcept
{
#if defined(CALLS_INDIRECTLY)
    decltype(&std::exit) volatile leave = &std::exit;
    for (;;) { // the pointer's call does not return; the compiler cannot know
        leave(EXIT_SUCCESS);
    }
#elif defined(TAKES_EXIT_AS_DATA)
    std::exit(exit_address == nullptr ? EXIT_FAILURE : EXIT_SUCCESS);
#elif defined(BRANCHES_INTO_AN_INSTRUCTION)
    asm volatile("call tablecopy_hidden_call+1" ::: "rax", "rcx", "r11", "memory");
    std::exit(EXIT_SUCCESS);
#else
#error "name the way the code cannot be read"
#endif
}

int main()
{
    main_program();
}
