#!/usr/bin/perl
# Reads the tables our engine made with Perl's XBase (libdbd-xbase-perl) and compares every value
# with expected.json. Usage: check_perl.pl FOLDER. XBase gives T fields as seconds since 1970
# and I fields as unsigned numbers; both are turned back before comparing.
use strict;
use warnings;
use JSON::PP;
use XBase;
use Time::Local;

my $folder = shift or die "usage: check_perl.pl FOLDER\n";
open my $fh, '<', "$folder/expected.json" or die $!;
my $expected = decode_json(do { local $/; <$fh> });
my @failures;

for my $t (@{ $expected->{tables} }) {
  my $table = XBase->new("$folder/$t->{file}") or do { push @failures, "$t->{file}: " . XBase->errstr; next };
  my @names = $table->field_names;
  my $last = $table->last_record;
  if ($last + 1 != @{ $t->{records} }) { push @failures, "$t->{file}: " . ($last + 1) . " records"; next }
  for my $i (0 .. $last) {
    my ($deleted, @values) = $table->get_record($i);
    my %got; @got{@names} = @values;
    my $want = $t->{records}[$i];
    push @failures, "$t->{file} rec $i: deleted $deleted" if ($deleted ? 1 : 0) != ($want->{deleted} ? 1 : 0);
    for my $name (sort keys %{ $want->{values} }) {
      my $w = $want->{values}{$name};
      my $g = $got{$name};
      my $type = $table->field_type($name);
      if (!defined $w) { push @failures, "$t->{file} rec $i $name: " . ($g // 'undef') . ", want null" if defined $g && $g ne ''; next }
      if (JSON::PP::is_bool($w)) { push @failures, "$t->{file} rec $i $name: " . ($g // 'undef') if !defined $g || ($g ? 1 : 0) != ($w ? 1 : 0); next }
      if ($type eq 'T' && defined $g) {
        my @t = gmtime($g);
        $g = sprintf("%04d%02d%02d%02d:%02d:%02d", $t[5] + 1900, $t[4] + 1, $t[3], $t[2], $t[1], $t[0]);
      }
      $g -= 4294967296 if $type eq 'I' && defined $g && $g >= 2147483648;
      $g =~ s/[ \0]+$// if defined $g && !ref $w;
      if ($w =~ /^-?[0-9.]+$/ && defined $g && $g =~ /^\s*-?[0-9.eE+]+\s*$/) {
        push @failures, "$t->{file} rec $i $name: $g, want $w" if abs($g - $w) > 1e-9 * (abs($w) > 1 ? abs($w) : 1);
        next;
      }
      next if $w eq '' && (!defined $g || $g eq '');
      push @failures, "$t->{file} rec $i $name: " . ($g // 'undef') . ", want $w" if !defined $g || $g ne $w;
    }
  }
  $table->close;
}
print "$_\n" for @failures;
print "perl XBase: ", (@failures ? scalar(@failures) . " failures" : "ok"), "\n";
exit(@failures ? 1 : 0);
