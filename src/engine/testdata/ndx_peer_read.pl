#!/usr/bin/perl
# Reads an NDX file with Perl's XBase::Index and answers commands from
# standard input, one per line:
#   dump           every entry in the reader's order: "<key hex> <recno>"
#   seek <hex>     positions at a character key (or prefix) and prints the
#                  entry the next fetch gives, or "none"
#   seekn <number> the same for a numeric key
# Numeric keys print as %.17g, character keys as hex. Exit code 2 when the
# module is missing.
use strict;
use warnings;

eval { require XBase::Index; 1 } or exit 2;

my $file = shift @ARGV or die "usage: ndx_peer_read.pl FILE\n";
my $index = XBase::Index->new($file) or die "cannot open $file: " . XBase::Index->errstr . "\n";
my $numeric = $index->{'key_type'} ? 1 : 0;

sub show {
  my ($key, $recno) = @_;
  return "none" unless defined $recno;
  my $text = $numeric ? sprintf("%.17g", $key) : unpack("H*", $key);
  return "$text $recno";
}

$| = 1;
while (my $line = <STDIN>) {
  chomp $line;
  if ($line eq 'dump') {
    $index->prepare_select;
    while (my ($key, $recno) = $index->fetch) { print show($key, $recno), "\n"; }
    print "end\n";
  } elsif ($line =~ /^seek ([0-9a-f]*)$/) {
    $index->prepare_select_eq(pack("H*", $1));
    print show($index->fetch), "\n";
  } elsif ($line =~ /^seekn (\S+)$/) {
    $index->prepare_select_eq($1 + 0);
    print show($index->fetch), "\n";
  }
}
