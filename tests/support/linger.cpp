// A program for the launcher tests: it ignores its arguments and stays alive
// long enough to be examined through /proc, or exits at once when the first
// argument is "exit".
#include <unistd.h>

#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "exit") == 0) return 0;
    sleep(30);
    return 0;
}
