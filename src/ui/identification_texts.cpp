/*
 * Holds the identification texts, which are empty strings until they are filled.
 */
#include "ui/identification_texts.h"

char aboutLine1[identificationBufferSize];
char aboutLine2[identificationBufferSize];
char webAddress[identificationBufferSize];
char webLabel[identificationBufferSize];
