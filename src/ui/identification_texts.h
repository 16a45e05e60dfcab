// The four identification texts of the About dialog, made plain once per run: the two lines
// at start-up, the web address and its label while the main dialog initialises.
#pragma once

constexpr int identificationBufferSize = 320;

extern char aboutLine1[identificationBufferSize];
extern char aboutLine2[identificationBufferSize];
extern char webAddress[identificationBufferSize];
extern char webLabel[identificationBufferSize];
