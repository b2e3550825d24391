/* The floor for a whole run: the least a run must do, and nothing else.
 * Run in the game's directory: floor LINES [in-place|dry-run|report BYTES]
 * Reads ship.hst, whatever its size, and hullspec.dat; removes the log and
 * creates it anew, and writes its two opening lines (the second with the
 * local date, which needs the time zone) and LINES decision lines in one
 * write, and the same lines to standard output in one write; writes the ship
 * file anew to a temporary file beside it with the ship file's mode, flushes
 * it, renames it over ship.hst and flushes the directory. With in-place it
 * writes the records into ship.hst where it is, in one write, and flushes
 * it; with dry-run it writes only the screen. With report BYTES it also
 * writes a report of BYTES bytes to report.jsonl, made durable before
 * ship.hst changes, in the safe order: both new files written, both
 * writebacks started, the report flushed, renamed and its directory flushed,
 * then the ship file flushed, renamed and the directory flushed again. No tow
 * logic. Linked statically, as Skyhaul is. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static char ships[1 << 20];
static char hulls[6300];
static char screen[1 << 20];
static char log_text[1 << 20];
static size_t ship_size;
static size_t screen_size;
static size_t log_size;
static char report[1 << 21];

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

/* The whole file into `buffer`; its size, or -1. */
static ssize_t read_file(const char* name, char* buffer, size_t size) {
  int fd = open(name, O_RDONLY);
  if (fd < 0) return -1;
  ssize_t got = read(fd, buffer, size);
  return close(fd) == 0 && got >= 0 && (size_t)got < size ? got : -1;
}

int main(int argc, char** argv) {
  int lines = argc > 1 ? atoi(argv[1]) : 0;
  const char* mode = argc > 2 ? argv[2] : "";
  const int dry_run = strcmp(mode, "dry-run") == 0;
  int log = -1;
  if (!dry_run) {
    if (unlink("Skyhaul.log") != 0 && access("Skyhaul.log", F_OK) == 0) return 15;
    log = open("Skyhaul.log", O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (log < 0) return 15;
  }
  ssize_t got = read_file("ship.hst", ships, sizeof ships);
  if (got < 2) return 11;
  ship_size = (size_t)got;
  if (read_file("hullspec.dat", hulls, sizeof hulls + 1) != (ssize_t)sizeof hulls) return 14;
  line("Skyhaul is a host tool for VGA Planets with thanks to the game's author.");
  time_t now = time(NULL);
  struct tm local;
  char today[64];
  if (localtime_r(&now, &local) == NULL) return 16;
  snprintf(today, sizeof today, "Today is %d %d, %d. Time is %d:%d:%d.", local.tm_mon + 1,
           local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  line(today);
  for (int i = 0; i < lines; ++i) {
    char text[64];
    snprintf(text, sizeof text, "Found a tow pair: %d towing %d.", i + 1, i + 2);
    line(text);
  }
  if (write(1, screen, screen_size) < 0) { /* the screen is best effort */
  }
  if (dry_run) return 0;
  if (write(log, log_text, log_size) != (ssize_t)log_size) return 16;
  if (strcmp(mode, "in-place") == 0) {
    int fd = open("ship.hst", O_WRONLY);
    if (fd < 0 || pwrite(fd, ships + 2, ship_size - 2, 2) != (ssize_t)(ship_size - 2) ||
        fsync(fd) != 0 || close(fd) != 0) {
      return 12;
    }
    return close(log) == 0 ? 0 : 19;
  }
  struct stat info;
  if (stat("ship.hst", &info) != 0) return 10;
  if (strcmp(mode, "report") == 0) {
    size_t report_size = argc > 3 ? (size_t)atol(argv[3]) : 0;
    if (report_size > sizeof report) return 25;
    for (size_t i = 0; i < report_size; ++i) report[i] = (i % 100 == 99) ? '\n' : 'x';
    char report_temp[] = ".report.floor-XXXXXX";
    char temp[] = ".ship.hst.floor-XXXXXX";
    int rfd = mkstemp(report_temp);
    if (rfd < 0 || fchmod(rfd, 0644) != 0 ||
        write(rfd, report, report_size) != (ssize_t)report_size) {
      return 25;
    }
    int fd = mkstemp(temp);
    if (fd < 0 || fchmod(fd, info.st_mode & 07777) != 0 ||
        write(fd, ships, ship_size) != (ssize_t)ship_size) {
      return 12;
    }
    sync_file_range(rfd, 0, 0, SYNC_FILE_RANGE_WRITE);
    sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    int dir = open(".", O_RDONLY | O_DIRECTORY);
    if (dir < 0 || fsync(rfd) != 0 || close(rfd) != 0 || rename(report_temp, "report.jsonl") != 0 ||
        fsync(dir) != 0) {
      return 25;
    }
    if (fsync(fd) != 0 || close(fd) != 0 || rename(temp, "ship.hst") != 0 || fsync(dir) != 0 ||
        close(dir) != 0) {
      return 12;
    }
    return close(log) == 0 ? 0 : 19;
  }
  char temp[] = ".ship.hst.floor-XXXXXX";
  int fd = mkstemp(temp);
  if (fd < 0 || fchmod(fd, info.st_mode & 07777) != 0 ||
      write(fd, ships, ship_size) != (ssize_t)ship_size || fsync(fd) != 0 || close(fd) != 0 ||
      rename(temp, "ship.hst") != 0) {
    return 12;
  }
  int dir = open(".", O_RDONLY | O_DIRECTORY);
  if (dir < 0 || fsync(dir) != 0 || close(dir) != 0) return 12;
  return close(log) == 0 ? 0 : 19;
}
