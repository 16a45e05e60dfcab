//! A peer of the exchange engine: the aho-corasick crate's leftmost-first automaton over the
//! mapper's search lines, on one thread.
//!
//!     peer_aho_corasick forward|reverse MAPPER TARGET OUTPUT
//!
//! reads the mapper and the target whole, writes the output and prints the number of
//! exchanges. The mapper is read as peer_perl.pl reads it.

use aho_corasick::{AhoCorasickBuilder, MatchKind};
use std::collections::HashSet;
use std::fs;
use std::process::exit;

struct Rule<'a> {
    search: &'a [u8],
    replacement: &'a [u8],
}

fn fail(message: &str) -> ! {
    eprintln!("peer_aho_corasick: {}", message);
    exit(1);
}

/// The rules in file order: the mapper ends at its first NUL, lines are split by runs of CR
/// and LF, a line that starts with a space is a comment, trailing spaces are dropped, and the
/// rule lines pair up.
fn read_rules(mapper: &[u8], forward: bool) -> Vec<Rule<'_>> {
    let end = mapper.iter().position(|&b| b == 0).unwrap_or(mapper.len());
    let mut rules = Vec::new();
    let mut first: Option<&[u8]> = None;
    for line in mapper[..end].split(|&b| b == b'\r' || b == b'\n') {
        if line.is_empty() {
            continue;
        }
        if line[0] == b' ' {
            if first.is_some() {
                fail("corrupt mapper");
            }
            continue;
        }
        let kept = line.len() - line.iter().rev().take_while(|&&b| b == b' ').count();
        let line = &line[..kept];
        match first.take() {
            None => first = Some(line),
            Some(earlier) => {
                let (search, replacement) = if forward { (earlier, line) } else { (line, earlier) };
                rules.push(Rule { search, replacement });
            }
        }
    }
    if first.is_some() {
        fail("corrupt mapper");
    }
    rules
}

/// The rules that can ever win: a rule whose search line an earlier one begins (is a prefix of
/// it, or equal to it) never does, since leftmost-first takes the earlier rule wherever both
/// start. Leaving them out also keeps them from the crate's packed prefilter, which in 0.7.19
/// can report the wrong pattern when such lines are present. An earlier line left out has a
/// kept prefix of its own, so looking among the kept lines is enough.
fn winnable(rules: Vec<Rule<'_>>) -> Vec<Rule<'_>> {
    let mut kept_searches: HashSet<&[u8]> = HashSet::new();
    let mut kept = Vec::new();
    for rule in rules {
        let search = rule.search;
        if (1..=search.len()).any(|n| kept_searches.contains(&search[..n])) {
            continue;
        }
        kept_searches.insert(search);
        kept.push(rule);
    }
    kept
}

fn read(path: &str) -> Vec<u8> {
    fs::read(path).unwrap_or_else(|e| fail(&format!("{}: {}", path, e)))
}

fn main() {
    let args: Vec<String> = std::env::args().collect();
    if args.len() != 5 || (args[1] != "forward" && args[1] != "reverse") {
        fail("usage: peer_aho_corasick forward|reverse MAPPER TARGET OUTPUT");
    }
    let mapper = read(&args[2]);
    let rules = winnable(read_rules(&mapper, args[1] == "forward"));
    let target = read(&args[3]);
    let mut output = Vec::with_capacity(target.len() + target.len() / 4);
    let mut exchanges = 0u64;
    // The DFA form: the crate's fastest search, at the cost of a longer build.
    let automaton = AhoCorasickBuilder::new()
        .match_kind(MatchKind::LeftmostFirst)
        .dfa(true)
        .build(rules.iter().map(|rule| rule.search));
    let mut copied = 0;
    for found in automaton.find_iter(&target) {
        output.extend_from_slice(&target[copied..found.start()]);
        output.extend_from_slice(rules[found.pattern()].replacement);
        copied = found.end();
        exchanges += 1;
    }
    output.extend_from_slice(&target[copied..]);
    fs::write(&args[4], &output).unwrap_or_else(|e| fail(&format!("{}: {}", args[4], e)));
    println!("{}", exchanges);
}
