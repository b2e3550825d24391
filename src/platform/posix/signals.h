// What the process puts back before a signal ends or stops it: the mode of
// the terminal that the key wait changed, and the temporary files of a save
// in progress. Interrupt, terminate, hang-up and quit end the process by the
// same signal once that is done, so the shell sees the usual status; a stop
// (Ctrl-Z) gives the terminal back first, and the key wait takes it up again
// when the process continues in the foreground.
#pragma once

#include <sys/types.h>

#include <string>

// Installs the handlers; called once, before anything is changed.
void InstallSignalHandlers();

// The key wait: between these two the terminal on standard input is in the
// mode of the key wait (keys arrive one by one, unechoed) whenever this
// process is in the terminal's foreground.
void BeginTerminalKeyWait();
void EndTerminalKeyWait();

// Whether the key wait may read the terminal now, that is, whether this
// process is in its foreground; if so the key wait's mode is put in force,
// if it is not already. A process in the background leaves the terminal
// alone: changing or reading it would stop the process.
bool TerminalReadyForKeys();

// Between these two the signals that end the process wait; one that came
// meanwhile ends it once they are released. Pairs may nest.
void HoldEndingSignals();
void ReleaseEndingSignals();

// The same for the signals that stop the process (Ctrl-Z, and a background
// process reading or writing its terminal): a stop that came meanwhile
// stops it once they are released.
void HoldStopSignals();
void ReleaseStopSignals();

// Both holds at once, each as the pair above, in one change of the signal
// mask each way.
void HoldEndingAndStopSignals();
void ReleaseStopAndEndingSignals();

// A file that a signal ending the process removes, as long as `path` still
// names it (the file `dev` and `ino` are of); forgotten once it has been
// renamed or removed. At most a few are noted at a time.
void NoteTemporaryFile(const std::string& path, dev_t dev, ino_t ino);
void ForgetTemporaryFile(const std::string& path);
