// The program's message loop. Each message goes first to the accelerator table, whose keys
// give the main dialog a command whichever control has the focus (F1 opens the manual, as
// Help > "&Content..." does), then to the dialog manager, which gives the modeless main
// dialog its keyboard interface, and only then to its window.
#pragma once

#include <windows.h>

// Serves one message taken from the queue.
void ServeMessage(MSG& message);

// Serves messages until WM_QUIT comes, and returns its exit code.
int RunMessageLoop();
