#include "lint/round_trip_states.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/byte_string_set.h"
#include "engine/rule_list.h"
#include "lint/round_trip.h"

namespace {

// Bounds that keep the search within about a second: the steps from a state by a byte, and
// the bytes of the states kept.
constexpr uint64_t mostSteps = 2000000;
constexpr size_t mostStateBytes = size_t{64} << 20;
// The bytes a state may hold undecided on either side, and of the difference between the text
// and what Reverse gave back. Forward holds undecided at most a line less a byte, and Reverse
// that and one replacement, so lines are taken up to half of it.
constexpr int mostPending = 200;
constexpr int mostDifference = 1000;

constexpr uint32_t noRule = UINT32_MAX;
constexpr uint32_t noNode = UINT32_MAX;

// The lines of one direction in a trie, each node knowing the earliest rule whose line ends
// there and the earliest whose line goes on below it; for the second lines also failure links,
// so that the text's end can be followed through every second line at once.
class LineTrie {
public:
    bool Build(const RuleList& list, bool withFailures) {
        size_t bytes = 1;
        for (ptrdiff_t r = 0; r < list.count; ++r) {
            bytes += static_cast<size_t>(list.searches[static_cast<size_t>(r)].length);
        }
        size_t capacity = 16;
        while (capacity < 2 * bytes) capacity *= 2;
        if (!keys_.Resize(capacity) || !children_.Resize(capacity) || !lineRule_.Resize(bytes) ||
            !belowRule_.Resize(bytes) || !depth_.Resize(bytes)) {
            return false;
        }
        std::fill(keys_.Data(), keys_.Data() + capacity, UINT64_MAX);
        std::fill(rootChildren_, rootChildren_ + 256, noNode);
        mask_ = capacity - 1;
        nodeCount_ = 1;
        lineRule_[0] = belowRule_[0] = noRule;
        depth_[0] = 0;
        for (ptrdiff_t r = 0; r < list.count; ++r) {
            const SearchLine& line = list.searches[static_cast<size_t>(r)];
            if (line.length == 0) continue;  // an empty line never fires
            uint32_t node = 0;
            for (ptrdiff_t i = 0; i < line.length; ++i) {
                const auto byte = static_cast<unsigned char>(line.start[i]);
                uint32_t next = Child(node, byte);
                if (next == noNode) next = AddChild(node, byte);
                // The earliest rule that goes on below each node on the way.
                belowRule_[node] = std::min(belowRule_[node], static_cast<uint32_t>(r));
                node = next;
            }
            lineRule_[node] = std::min(lineRule_[node], static_cast<uint32_t>(r));
        }
        return !withFailures || BuildFailures();
    }

    uint32_t Child(uint32_t node, unsigned char byte) const {
        if (node == 0) return rootChildren_[byte];
        const uint64_t key = uint64_t{node} << 8 | byte;
        for (size_t at = Hash(key) & mask_;; at = (at + 1) & mask_) {
            if (keys_[at] == key) return children_[at];
            if (keys_[at] == UINT64_MAX) return noNode;
        }
    }

    // Where the text's end stands after `byte`, and whether a line ends there.
    uint32_t Follow(uint32_t node, unsigned char byte) const {
        for (;;) {
            const uint32_t next = Child(node, byte);
            if (next != noNode) return next;
            if (node == 0) return 0;
            node = failure_[node];
        }
    }
    bool EndsALine(uint32_t node) const { return endsLine_[node]; }

    uint32_t LineRule(uint32_t node) const { return lineRule_[node]; }
    uint32_t BelowRule(uint32_t node) const { return belowRule_[node]; }

private:
    static size_t Hash(uint64_t key) {
        return static_cast<size_t>(key * 0x9E3779B97F4A7C15ull >> 20);
    }

    uint32_t AddChild(uint32_t node, unsigned char byte) {
        const uint64_t key = uint64_t{node} << 8 | byte;
        size_t at = Hash(key) & mask_;
        while (keys_[at] != UINT64_MAX) at = (at + 1) & mask_;
        const uint32_t child = nodeCount_++;
        keys_[at] = key;
        children_[at] = child;
        if (node == 0) rootChildren_[byte] = child;
        lineRule_[child] = belowRule_[child] = noRule;
        depth_[child] = depth_[node] + 1;
        return child;
    }

    // Failure links in order of depth: each node's is the longest proper suffix of its path
    // that is a path too.
    bool BuildFailures() {
        const size_t nodes = nodeCount_;
        HeapArray<uint32_t> parent;
        HeapArray<unsigned char> byteIn;
        HeapArray<uint32_t> order;
        if (!failure_.Resize(nodes) || !endsLine_.Resize(nodes) || !parent.Resize(nodes) ||
            !byteIn.Resize(nodes) || !order.Resize(nodes)) {
            return false;
        }
        for (size_t at = 0; at <= mask_; ++at) {
            if (keys_[at] == UINT64_MAX) continue;
            parent[children_[at]] = static_cast<uint32_t>(keys_[at] >> 8);
            byteIn[children_[at]] = static_cast<unsigned char>(keys_[at]);
        }
        for (size_t n = 0; n < nodes; ++n) order[n] = static_cast<uint32_t>(n);
        std::sort(order.Data(), order.Data() + nodes,
                  [this](uint32_t a, uint32_t b) { return depth_[a] < depth_[b]; });
        failure_[0] = 0;
        endsLine_[0] = false;
        for (size_t k = 1; k < nodes; ++k) {
            const uint32_t node = order[k];
            const uint32_t up = parent[node];
            failure_[node] = up == 0 ? 0 : Follow(failure_[up], byteIn[node]);
            endsLine_[node] = lineRule_[node] != noRule || endsLine_[failure_[node]];
        }
        return true;
    }

    uint32_t rootChildren_[256];  // the root's, looked up most, by byte
    HeapArray<uint64_t> keys_;    // node << 8 | byte, or UINT64_MAX for a free slot
    HeapArray<uint32_t> children_;
    HeapArray<uint32_t> lineRule_, belowRule_, depth_, failure_;
    HeapArray<bool> endsLine_;
    size_t mask_ = 0;
    uint32_t nodeCount_ = 0;
};

// What one direction does at the start of the bytes it has not decided yet.
struct Decision {
    enum { Undecided, Copy, Rule } kind;
    uint32_t rule;
};

// How far the trie has been followed into a direction's undecided bytes: they only grow at the
// end until a decision takes bytes from their start, so each is followed once.
struct TriePath {
    uint32_t node = 0;
    uint32_t best = noRule;  // the earliest rule whose line ends on the way
    int depth = 0;
    bool inTrie = true;
};

// The first rule in file order whose line begins the `length` bytes at `bytes` wins, unless an
// earlier rule's longer line may still match where the input goes on (`atEnd` says it does
// not); where none can, the first byte is copied.
Decision Decide(const LineTrie& trie, TriePath& path, const char* bytes, int length, bool atEnd) {
    while (path.inTrie && path.depth < length) {
        const uint32_t next = trie.Child(path.node, static_cast<unsigned char>(bytes[path.depth]));
        if (next == noNode) {
            path.inTrie = false;
            break;
        }
        path.node = next;
        path.best = std::min(path.best, trie.LineRule(next));
        ++path.depth;
    }
    const uint32_t longer = path.inTrie ? trie.BelowRule(path.node) : noRule;
    if (!atEnd && longer < path.best) return {Decision::Undecided, noRule};
    if (path.best != noRule) return {Decision::Rule, path.best};
    return {Decision::Copy, noRule};
}

// The two directions side by side after a text: what each has not decided, the difference
// between the text that Forward decided and what Reverse gave back, and where the text's end
// stands among the second lines.
struct Sides {
    char forward[mostPending];
    int forwardLength;
    char reverse[mostPending];
    int reverseLength;
    char difference[mostDifference];
    int differenceLength;
    bool backIsAhead;  // the difference is what Reverse gave back beyond the text
    uint32_t secondLineNode;
    // Where each direction's undecided bytes lead in its trie; not part of the state, which
    // they follow from.
    TriePath forwardPath, reversePath;
};

// Copies the bytes of `from` that are in use into `to`.
void CopySides(const Sides& from, Sides& to) {
    std::memcpy(to.forward, from.forward, static_cast<size_t>(from.forwardLength));
    to.forwardLength = from.forwardLength;
    std::memcpy(to.reverse, from.reverse, static_cast<size_t>(from.reverseLength));
    to.reverseLength = from.reverseLength;
    std::memcpy(to.difference, from.difference, static_cast<size_t>(from.differenceLength));
    to.differenceLength = from.differenceLength;
    to.backIsAhead = from.backIsAhead;
    to.secondLineNode = from.secondLineNode;
    to.forwardPath = from.forwardPath;
    to.reversePath = from.reversePath;
}

enum class StepEnd { Goes, Fails, TooLarge };

struct Machines {
    const RuleList& firsts;
    const RuleList& seconds;
    LineTrie firstTrie, secondTrie;
};

void Drop(char* bytes, int& length, int count) {
    std::memmove(bytes, bytes + count, static_cast<size_t>(length - count));
    length -= count;
}

// Adds bytes to the side of the difference given: the text that Forward decided, or what
// Reverse gave back. Where the other side is ahead, they must agree as far as both go.
StepEnd AddToDifference(Sides& s, const char* bytes, int length, bool fromBack) {
    if (s.differenceLength == 0) s.backIsAhead = fromBack;
    if (s.backIsAhead == fromBack) {
        if (s.differenceLength + length > mostDifference) return StepEnd::TooLarge;
        std::memcpy(s.difference + s.differenceLength, bytes, static_cast<size_t>(length));
        s.differenceLength += length;
        return StepEnd::Goes;
    }
    const int common = std::min(length, s.differenceLength);
    if (std::memcmp(s.difference, bytes, static_cast<size_t>(common)) != 0) return StepEnd::Fails;
    Drop(s.difference, s.differenceLength, common);
    if (common < length) {
        std::memcpy(s.difference, bytes + common, static_cast<size_t>(length - common));
        s.differenceLength = length - common;
        s.backIsAhead = fromBack;
    }
    return StepEnd::Goes;
}

// Lets Reverse decide what it can of its pending bytes.
StepEnd RunReverse(const Machines& m, Sides& s, bool atEnd) {
    while (s.reverseLength > 0) {
        const Decision d = Decide(m.secondTrie, s.reversePath, s.reverse, s.reverseLength, atEnd);
        if (d.kind == Decision::Undecided) return StepEnd::Goes;
        const char* back = s.reverse;
        int backLength = 1, taken = 1;
        if (d.kind == Decision::Rule) {
            const SearchLine& first = m.firsts.searches[d.rule];
            const SearchLine& second = m.seconds.searches[d.rule];
            back = first.start;
            backLength = static_cast<int>(first.length);
            taken = static_cast<int>(second.length);
        }
        const StepEnd end = AddToDifference(s, back, backLength, true);
        if (end != StepEnd::Goes) return end;
        Drop(s.reverse, s.reverseLength, taken);
        s.reversePath = TriePath{};
    }
    return StepEnd::Goes;
}

// Lets Forward decide what it can of its pending bytes, handing each result to Reverse.
StepEnd RunForward(const Machines& m, Sides& s, bool atEnd) {
    while (s.forwardLength > 0) {
        const Decision d = Decide(m.firstTrie, s.forwardPath, s.forward, s.forwardLength, atEnd);
        if (d.kind == Decision::Undecided) return StepEnd::Goes;
        const char* written = s.forward;
        int writtenLength = 1, taken = 1;
        if (d.kind == Decision::Rule) {
            const SearchLine& second = m.seconds.searches[d.rule];
            written = second.start;
            writtenLength = static_cast<int>(second.length);
            taken = static_cast<int>(m.firsts.searches[d.rule].length);
        }
        if (s.reverseLength + writtenLength > mostPending) return StepEnd::TooLarge;
        std::memcpy(s.reverse + s.reverseLength, written, static_cast<size_t>(writtenLength));
        s.reverseLength += writtenLength;
        StepEnd end = AddToDifference(s, s.forward, taken, false);
        if (end == StepEnd::Goes) end = RunReverse(m, s, false);
        if (end != StepEnd::Goes) return end;
        Drop(s.forward, s.forwardLength, taken);
        s.forwardPath = TriePath{};
    }
    return StepEnd::Goes;
}

// Whether the text, ended where `from` stands, comes back whole.
StepEnd EndHere(const Machines& m, const Sides& from) {
    Sides s;
    CopySides(from, s);
    StepEnd end = RunForward(m, s, true);
    if (end == StepEnd::Goes) end = RunReverse(m, s, true);
    if (end == StepEnd::Goes && s.differenceLength != 0) end = StepEnd::Fails;
    return end;
}

// The visited states, each kept as the bytes of its Sides that matter, with the text byte and
// the state it was reached from.
class StateSet {
public:
    struct Step {
        uint32_t parent;
        unsigned char byte;
    };

    // Adds the state unless it is known; `added` says which. False when the heap refuses.
    bool Add(const Sides& s, uint32_t parent, unsigned char byte, bool& added) {
        char key[sizeof(Sides) + 16];
        size_t index = 0;
        if (!keys_.Add(key, Key(s, key), index, added)) return false;
        if (!added) return true;
        if (index == steps_.Size() && !steps_.Resize(std::max<size_t>(1024, 2 * index))) {
            return false;
        }
        steps_[index] = {parent, byte};
        return true;
    }

    size_t Count() const { return keys_.Count(); }
    size_t HeldBytes() const { return keys_.HeldBytes(); }
    const Step& operator[](size_t i) const { return steps_[i]; }

    // The Sides of state `i`.
    void Load(size_t i, Sides& s) const {
        const char* key = keys_.Bytes(i);
        s.backIsAhead = key[0] != 0;
        std::memcpy(&s.secondLineNode, key + 1, sizeof s.secondLineNode);
        size_t at = 1 + sizeof s.secondLineNode;
        at = Unpack(key, at, s.forward, s.forwardLength);
        at = Unpack(key, at, s.reverse, s.reverseLength);
        Unpack(key, at, s.difference, s.differenceLength);
        s.forwardPath = s.reversePath = TriePath{};
    }

private:
    static size_t Pack(char* key, size_t at, const char* bytes, int length) {
        std::memcpy(key + at, &length, sizeof length);
        std::memcpy(key + at + sizeof length, bytes, static_cast<size_t>(length));
        return at + sizeof length + static_cast<size_t>(length);
    }
    static size_t Unpack(const char* key, size_t at, char* bytes, int& length) {
        std::memcpy(&length, key + at, sizeof length);
        std::memcpy(bytes, key + at + sizeof length, static_cast<size_t>(length));
        return at + sizeof length + static_cast<size_t>(length);
    }
    // An empty difference is ahead on neither side, so that it has one key.
    static size_t Key(const Sides& s, char* key) {
        key[0] = s.differenceLength > 0 && s.backIsAhead;
        std::memcpy(key + 1, &s.secondLineNode, sizeof s.secondLineNode);
        size_t at = 1 + sizeof s.secondLineNode;
        at = Pack(key, at, s.forward, s.forwardLength);
        at = Pack(key, at, s.reverse, s.reverseLength);
        return Pack(key, at, s.difference, s.differenceLength);
    }

    ByteStringSet keys_;
    HeapArray<Step> steps_;
};

// The bytes a text is made of: those of the rules' lines, and one byte of none, which stands
// for every other, as Forward and Reverse copy each alike and no line goes on through it.
int TextBytes(const RuleList& firsts, const RuleList& seconds, unsigned char* bytes) {
    bool inLines[256] = {};
    for (const RuleList* list : {&firsts, &seconds}) {
        for (ptrdiff_t r = 0; r < list->count; ++r) {
            const SearchLine& line = list->searches[static_cast<size_t>(r)];
            for (ptrdiff_t i = 0; i < line.length; ++i) {
                inLines[static_cast<unsigned char>(line.start[i])] = true;
            }
        }
    }
    int count = 0;
    for (int b = 0; b < 256; ++b) {
        if (inLines[b]) bytes[count++] = static_cast<unsigned char>(b);
    }
    // A printable byte where there is one, since a counterexample is shown to the user.
    for (int b : {'~', '#', '-', ' '}) {
        if (!inLines[b]) {
            bytes[count++] = static_cast<unsigned char>(b);
            return count;
        }
    }
    for (int b = 1; b < 256; ++b) {
        if (!inLines[b]) {
            bytes[count++] = static_cast<unsigned char>(b);
            break;
        }
    }
    return count;
}

// The text that led to state `last` and then `byte`.
bool TextTo(const StateSet& states, uint32_t last, unsigned char byte,
            RoundTripDecision& decision) {
    ptrdiff_t length = 1;
    for (uint32_t at = last; at != 0; at = states[at].parent) ++length;
    if (!decision.text.Resize(static_cast<size_t>(length))) return false;
    decision.textLength = length;
    decision.text[static_cast<size_t>(length - 1)] = static_cast<char>(byte);
    ptrdiff_t i = length - 1;
    for (uint32_t at = last; at != 0; at = states[at].parent) {
        decision.text[static_cast<size_t>(--i)] = static_cast<char>(states[at].byte);
    }
    return true;
}

}  // namespace

bool DecideRoundTrip(const char* mapperText, const RuleOptions& options,
                     RoundTripDecision& decision) {
    decision.answer = RoundTripAnswer::TooLarge;
    decision.textLength = 0;
    decision.states = 0;
    if (options.wholeWords || ComparesWithoutCase(options)) return true;
    RuleList firsts, seconds;
    if (!ReadBothSides(mapperText, options, firsts, seconds)) return false;
    if (firsts.corruptRule != 0) return true;
    for (const RuleList* list : {&firsts, &seconds}) {
        for (ptrdiff_t r = 0; r < list->count; ++r) {
            if (list->searches[static_cast<size_t>(r)].length >= mostPending / 2) return true;
        }
    }
    Machines m{firsts, seconds, {}, {}};
    if (!m.firstTrie.Build(firsts, false) || !m.secondTrie.Build(seconds, true)) return false;
    unsigned char bytes[257];
    const int byteCount = TextBytes(firsts, seconds, bytes);

    StateSet states;
    uint64_t steps = 0;
    Sides start{};
    bool added = false;
    if (!states.Add(start, 0, 0, added)) return false;
    // The states in the order they were found are the texts by length: each is taken once.
    for (size_t at = 0; at < states.Count(); ++at) {
        Sides from;
        states.Load(at, from);
        for (int k = 0; k < byteCount; ++k) {
            if (++steps > mostSteps || states.HeldBytes() > mostStateBytes) return true;
            Sides s;
            CopySides(from, s);
            s.secondLineNode = m.secondTrie.Follow(s.secondLineNode, bytes[k]);
            // A text that holds a second line is not one the question is about.
            if (m.secondTrie.EndsALine(s.secondLineNode)) continue;
            s.forward[s.forwardLength++] = static_cast<char>(bytes[k]);
            StepEnd end = RunForward(m, s, false);
            if (end == StepEnd::TooLarge) return true;
            if (end == StepEnd::Goes) {
                if (!states.Add(s, static_cast<uint32_t>(at), bytes[k], added)) return false;
                if (!added) continue;
                end = EndHere(m, s);
                if (end == StepEnd::TooLarge) return true;
            }
            if (end == StepEnd::Fails) {
                decision.answer = RoundTripAnswer::Fails;
                decision.states = states.Count();
                return TextTo(states, static_cast<uint32_t>(at), bytes[k], decision);
            }
        }
    }
    decision.answer = RoundTripAnswer::Proved;
    decision.states = states.Count();
    return true;
}
