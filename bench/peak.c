/* The peak memory of one run of a program: peak DIR PROGRAM [ARGUMENTS]
 * Runs PROGRAM in DIR with standard input and output on the null device and
 * prints the largest resident set it had, in KB. A process's peak counts what
 * it held before it started the program, so the program is started from this
 * small process rather than from a large one. Exits with the program's exit
 * code, or 127 when it could not be run. Linked statically, to stay small. */
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s DIR PROGRAM [ARGUMENTS]\n", argv[0]);
    return 2;
  }
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || chdir(argv[1]) != 0) _exit(127);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return 127;
  printf("%ld\n", usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
