// The two directions of a transformation, as the window's buttons, kestrova-cli's -r and the
// engine take them: Forward searches for each rule's first line and writes its second,
// Reverse the other way round. The engine reads any nonzero direction as Forward.
#pragma once

constexpr int forwardDirection = 1;
constexpr int reverseDirection = 0;
