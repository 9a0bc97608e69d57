#!/usr/bin/perl
# Walks every tag of the CDX files cdx_make wrote with Perl's XBase::Index (an independent
# reader) and compares the order with the one our engine wrote down.
#   cdx_walk.pl FOLDER
# tags.txt lists "file tag type"; FOLDER/<file>.<tag>.txt holds "record<TAB>key" lines in
# stored order (descending tags too: the reader does not reverse them).
use strict;
use warnings;
use XBase::Index;

my $dir = shift or die "usage: cdx_walk.pl FOLDER\n";
open(my $list, '<', "$dir/tags.txt") or die "tags.txt: $!\n";
my $bad = 0;
my $tags = 0;
while (my $line = <$list>) {
    chomp $line;
    my ($file, $tag, $type) = split / /, $line;
    my $index = XBase::Index->new("$dir/$file", 'tag' => $tag, 'type' => $type)
        or die "$file $tag: " . XBase::Index->errstr . "\n";
    $index->prepare_select or die "$file $tag: " . $index->errstr . "\n";
    my @got;
    while (my ($key, $recno) = $index->fetch) {
        $key = '' unless defined $key;
        $key =~ s/ +$//;
        push @got, $type eq 'C' ? "$recno\t$key" : "$recno\t";
    }
    open(my $want_fh, '<', "$dir/$file.$tag.txt") or die "$file.$tag.txt: $!\n";
    my @want = map { chomp; $_ } <$want_fh>;
    $tags++;
    if (@got != @want) {
        print STDERR "$file $tag: the reader walks ", scalar(@got), " entries, our engine ", scalar(@want), "\n";
        $bad++;
        next;
    }
    for my $i (0 .. $#want) {
        if ($got[$i] ne $want[$i]) {
            print STDERR "$file $tag: entry ", $i + 1, ": reader '$got[$i]', our engine '$want[$i]'\n";
            $bad++;
            last;
        }
    }
}
print "cdx_walk: $tags tags compared, $bad differ\n";
exit($bad ? 1 : 0);
