#pragma once

// Ctrl+C and SIGTERM as a flag the commands look at between steps: a line
// run ends after its current step, a watch after its current line. A second
// Ctrl+C ends the program at once.
void watchInterrupts();
bool interrupted();
