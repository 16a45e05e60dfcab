#!/usr/bin/perl
# A peer of the exchange engine in Perl: one alternation of the quoted search lines in rule
# order, which Perl tries leftmost-first as the engine does, and a hash from each search line
# to the replacement of its first rule.
#
#   perl peer_perl.pl forward|reverse guarded|plain MAPPER TARGET OUTPUT
#
# "guarded" puts a lookahead for the search lines' first bytes before the alternation: some
# Perl versions' trie optimisation misses a match that starts one byte before a failed one
# ("flate it f" against at|late it f|flatfoots finds "at"), and the lookahead avoids it.
use strict;
use warnings;

my ($direction, $form, $mapperPath, $targetPath, $outputPath) = @ARGV;
die "usage: peer_perl.pl forward|reverse guarded|plain MAPPER TARGET OUTPUT\n"
    unless defined $outputPath;

sub slurp {
    my ($path) = @_;
    open my $file, '<:raw', $path or die "$path: $!\n";
    local $/;
    return scalar <$file>;
}

# The mapper ends at its first NUL; lines are split by runs of CR and LF; a line that starts
# with a space is a comment; trailing spaces are dropped; the rule lines pair up.
my $mapper = slurp($mapperPath);
$mapper =~ s/\0.*//s;
my (@search, %replacement, $first);
for my $line (grep { length } split /[\r\n]+/, $mapper) {
    if ($line =~ /^ /) {
        die "corrupt mapper\n" if defined $first;
        next;
    }
    $line =~ s/ +$//;
    if (!defined $first) {
        $first = $line;
        next;
    }
    my ($from, $to) = $direction eq 'forward' ? ($first, $line) : ($line, $first);
    push @search, $from;
    $replacement{$from} = $to unless exists $replacement{$from};
    undef $first;
}
die "corrupt mapper\n" if defined $first;

my $text = slurp($targetPath);
if (@search) {
    my $alternation = join '|', map { quotemeta } @search;
    if ($form eq 'guarded') {
        my %seen;
        my $firstBytes = join '', map { quotemeta } grep { !$seen{$_}++ } map { substr $_, 0, 1 } @search;
        $alternation = "(?=[$firstBytes])(?:$alternation)";
    }
    $text =~ s/($alternation)/$replacement{$1}/g;
}
open my $output, '>:raw', $outputPath or die "$outputPath: $!\n";
print $output $text;
close $output or die "$outputPath: $!\n";
