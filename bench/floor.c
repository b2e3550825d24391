/* The floor for a whole run: the least a run must do, and nothing else.
 * Run in the game's directory: floor LINES
 * Reads ship.hst and hullspec.dat; creates the log and writes its two opening
 * lines and LINES decision lines in one write, and the same lines to standard
 * output in one write; writes the ship file anew to a temporary file beside
 * it with the ship file's mode, flushes it, renames it over ship.hst and
 * flushes the directory. No tow logic. Linked statically, as Skyhaul is. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char ships[53502];
static char hulls[6300];
static char screen[1 << 20];
static char log_text[1 << 20];
static size_t screen_size;
static size_t log_size;

/* The text, then its line end: LF for the screen, CR LF for the log. */
static void line(const char* text) {
  size_t n = strlen(text);
  if (screen_size + n + 1 > sizeof screen || log_size + n + 2 > sizeof log_text) exit(16);
  for (size_t i = 0; i < n; ++i) screen[screen_size + i] = log_text[log_size + i] = text[i];
  screen[screen_size + n] = '\n';
  screen_size += n + 1;
  log_text[log_size + n] = '\r';
  log_text[log_size + n + 1] = '\n';
  log_size += n + 2;
}

static int read_file(const char* name, char* buffer, size_t size) {
  int fd = open(name, O_RDWR);
  return fd >= 0 && read(fd, buffer, size) == (ssize_t)size && close(fd) == 0;
}

int main(int argc, char** argv) {
  int lines = argc > 1 ? atoi(argv[1]) : 0;
  int log = open("Skyhaul.log", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (log < 0) return 15;
  if (!read_file("ship.hst", ships, sizeof ships)) return 11;
  if (!read_file("hullspec.dat", hulls, sizeof hulls)) return 14;
  line("Skyhaul is a host tool for VGA Planets with thanks to the game's author.");
  line("Today is December 22, 2026. Time is 1:2:3.");
  for (int i = 0; i < lines; ++i) {
    char text[64];
    snprintf(text, sizeof text, "Found a tow pair: %d towing %d.", i + 1, i + 2);
    line(text);
  }
  if (write(1, screen, screen_size) < 0) { /* the screen is best effort */
  }
  if (write(log, log_text, log_size) != (ssize_t)log_size) return 16;
  struct stat info;
  if (stat("ship.hst", &info) != 0) return 10;
  char temp[] = ".ship.hst.floor-XXXXXX";
  int fd = mkstemp(temp);
  if (fd < 0 || fchmod(fd, info.st_mode & 07777) != 0 ||
      write(fd, ships, sizeof ships) != (ssize_t)sizeof ships || fsync(fd) != 0 ||
      close(fd) != 0 || rename(temp, "ship.hst") != 0) {
    return 12;
  }
  int dir = open(".", O_RDONLY | O_DIRECTORY);
  if (dir < 0 || fsync(dir) != 0 || close(dir) != 0) return 12;
  return close(log) == 0 ? 0 : 19;
}
