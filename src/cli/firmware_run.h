#pragma once
#include <QString>

// One firmware upgrade over a serial port with the window's upgrade: the
// bootloader prompted ("power the controller up now" said while it is), the
// image sent, progress shown (a bar on a terminal, plain lines otherwise).
struct TFirmwareRun {
    QString port;
    QString image;
    int powerUpMs = 60000;  // how long the bootloader is prompted for
    int stallMs = 30000;    // how long a transfer may stay silent
    int resendMs = 1000;    // how long a block waits for its answer before it goes again
    bool verbose = false;
};

// The exit code: done; no answer when the bootloader never answered;
// unavailable when the port is busy or missing; firmware failure otherwise.
// `reason` holds why it did not end done.
int runFirmware(const TFirmwareRun &run, QString *reason);
