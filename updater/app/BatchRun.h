#pragma once
// The runs without a window: --batch, and a start without a display. Only
// Qt Core and the serial port are needed here, never a display.
#include "CommandLine.h"

// Runs the sequence to its end and returns the exit status: 0 only when
// every requested line ended "OK". Makes its own application object.
int Run_Without_Window(int argc, char **argv, const Update_Parameters &parameters);
