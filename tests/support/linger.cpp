// A program for the launcher tests: it ignores its arguments and stays alive
// long enough to be examined through /proc, or exits at once when the first
// argument is "exit". Once its own code runs (the dynamic loader, which opens
// libraries on descriptors of its own, is done) it renames itself
// "lingering", so tests know when what /proc shows is the program's.
#include <sys/prctl.h>
#include <unistd.h>

#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "exit") == 0) return 0;
    prctl(PR_SET_NAME, "lingering");
    sleep(30);
    return 0;
}
