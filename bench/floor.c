/* The floor for a whole run: the file work Skyhaul does and nothing else.
 * Run in the game's directory: floor LINES
 * Creates the log and writes its two opening lines and LINES decision lines,
 * each to standard output and to the log; reads ship.hst and hullspec.dat;
 * writes the ship file anew to a temporary file beside it, syncs it, renames
 * it over ship.hst and syncs the directory. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char ships[53502];
static char hulls[6300];

static void line(int log, const char* text) {
  char buf[128];
  size_t n = strlen(text);
  memcpy(buf, text, n);
  buf[n] = '\n';
  if (write(1, buf, n + 1) < 0) { /* the screen is best effort */
  }
  buf[n] = '\r';
  buf[n + 1] = '\n';
  if (write(log, buf, n + 2) != (ssize_t)(n + 2)) exit(16);
}

int main(int argc, char** argv) {
  int lines = argc > 1 ? atoi(argv[1]) : 0;
  int log = open("Skyhaul.log", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (log < 0) return 15;
  line(log, "Skyhaul is a host tool for VGA Planets with thanks to the game's author.");
  line(log, "Today is December 22, 2026. Time is 1:2:3.");
  int fd = open("ship.hst", O_RDWR);
  if (fd < 0 || read(fd, ships, sizeof ships) != (ssize_t)sizeof ships || close(fd) != 0) return 11;
  fd = open("hullspec.dat", O_RDWR);
  if (fd < 0 || read(fd, hulls, sizeof hulls) != (ssize_t)sizeof hulls || close(fd) != 0) return 14;
  for (int i = 0; i < lines; ++i) {
    char text[64];
    snprintf(text, sizeof text, "Found a tow pair: %d towing %d.", i + 1, i + 2);
    line(log, text);
  }
  char temp[] = ".ship.hst.floor-XXXXXX";
  fd = mkstemp(temp);
  if (fd < 0 || write(fd, ships, sizeof ships) != (ssize_t)sizeof ships || fsync(fd) != 0 ||
      close(fd) != 0 || rename(temp, "ship.hst") != 0) {
    return 12;
  }
  int dir = open(".", O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return close(log) == 0 ? 0 : 19;
}
