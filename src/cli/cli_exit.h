#pragma once

// What zeqio-cli tells its caller by its exit status. Scripts branch on these,
// so the numbers never change.
enum TCliExit : int {
    ExitDone = 0,
    ExitRefused = 1,       // a value, a row or a profile was refused
    ExitNoAnswer = 2,      // the controller did not answer in time
    ExitUnavailable = 3,   // port or network not to be had (busy, missing, permission)
    ExitUsage = 4,         // the command line itself is wrong
    ExitFirmware = 5,      // the firmware upgrade failed
};

// The worse of two outcomes, for a command that does several things: the
// first failure that is not "done" stays.
inline int worseExit(int a, int b) { return a != ExitDone ? a : b; }
