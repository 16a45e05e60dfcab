// What a run's result depends on besides the mapper and the target. Today that is the
// direction; the matching options to come (whole words, letter case) belong here too, and
// never in EngineTuning (exchange_engine.h), which changes only how fast a run goes.
#pragma once

// The two directions of a transformation, as the window's buttons, kestrova-cli's -r and the
// engine take them: Forward searches for each rule's first line and writes its second,
// Reverse the other way round. Their values are the numbers by which the window's Forward and
// Reverse command names them.
enum class Direction { Reverse = 0, Forward = 1 };

// The direction of the window's number `number`: any nonzero number is Forward.
constexpr Direction DirectionOf(int number) {
    return number != 0 ? Direction::Forward : Direction::Reverse;
}

// The window's number of `direction`.
constexpr int DirectionNumber(Direction direction) { return static_cast<int>(direction); }

struct RuleOptions {
    Direction direction;
};
