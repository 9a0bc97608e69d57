# Run by the copy_readers test (cmake -P): makes the copies, then has the readers check them.
# Arguments: TEST_EXE, OUT (a folder it empties first), PYTHON, PERL, FIXTURES (the shared fixtures'
# folder), and EMULATOR (empty, or what runs a Windows program on this host: Wine, which sees the
# host's folders under Z:).

# The copies are of fixture tables: without their folder the test is skipped with a note naming
# it, or fails when TESSEL_REQUIRE_FIXTURES=1 (as the test suites do).
if(NOT IS_DIRECTORY "${FIXTURES}")
  set(note "the shared fixtures folder ${FIXTURES} is missing (configure with -DTESSEL_FIXTURES=<folder> to name it)")
  if("$ENV{TESSEL_REQUIRE_FIXTURES}" STREQUAL "1")
    message(FATAL_ERROR "${note}")
  endif()
  message(STATUS "skipped: ${note}")
  return()
endif()
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

set(out_for_test ${OUT})
if(EMULATOR)
  string(REPLACE "/" "\\" out_for_test "Z:${OUT}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env TESSEL_COPY_READERS_OUT=${out_for_test}
                        ${EMULATOR} ${TEST_EXE} --gtest_filter=CopyReadersExport.* --gtest_brief=1
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "making the copies failed (${rc})")
endif()

# ---- Python: fields, record values and deletion marks -------------------------------------------
file(WRITE ${OUT}/check.py [=[
import os, sys
import dbf, dbfread

root = sys.argv[1]
failures = []

def bad(*msg):
    failures.append(" ".join(str(m) for m in msg))

def table_file(folder):
    for name in sorted(os.listdir(folder)):
        if name.lower().endswith(".dbf"):
            return os.path.join(folder, name)
    return None

def fields(path):
    t = dbfread.DBF(path, load=False, encoding="latin-1")
    return [(f.name, f.type, f.length, f.decimal_count) for f in t.fields]

def natural(path):
    """Every record in file order as dbfread renders it, and its deletion mark from python3-dbf."""
    t = dbfread.DBF(path, load=True, encoding="latin-1")
    live, dead = iter(t.records), iter(t.deleted)
    with dbf.Table(path) as d:
        marks = [dbf.is_deleted(r) for r in d]
    return [(m, dict(next(dead) if m else next(live))) for m in marks]

for table in sorted(os.listdir(root)):
    folder = os.path.join(root, table)
    if not os.path.isdir(folder):
        continue
    src = table_file(os.path.join(folder, "src"))
    source = natural(src)
    for kind in ("copy", "stru", "zap"):
        path = table_file(os.path.join(folder, kind))
        if path is None:
            bad(table, kind, "no table")
            continue
        if fields(path) != fields(src):
            bad(table, kind, "fields differ:", fields(path), fields(src))
        got = natural(path)
        if kind == "copy":
            # every record, deleted ones included, in the same order, none marked deleted
            want = [(False, values) for _, values in source]
            if got != want:
                for i, (g, w) in enumerate(zip(got, want)):
                    if g != w:
                        bad(table, kind, "record", i + 1, "differs:", g, w)
                        break
                if len(got) != len(want):
                    bad(table, kind, len(got), "records, want", len(want))
        elif got:
            bad(table, kind, "has", len(got), "records, want none")

for f in failures:
    print("copy_readers (Python dbfread/dbf):", f, file=sys.stderr)
sys.exit(1 if failures else 0)
]=])

# ---- Perl XBase: the CDX tags, their expressions and their keys ---------------------------------
file(WRITE ${OUT}/check.pl [=[
use strict;
use warnings;
use XBase;
use XBase::Index;

my ($root) = @ARGV;
my $failed = 0;
sub bad { print STDERR "copy_readers (Perl XBase): @_\n"; $failed = 1; }

sub file_in {
  my ($folder, $ext) = @_;
  opendir(my $d, $folder) or return undef;
  my ($f) = sort grep { /\.$ext$/i } readdir $d;
  closedir $d;
  return defined $f ? "$folder/$f" : undef;
}

sub tag_names {
  my $f = shift;
  my $i = XBase::Index->new($f, type => 'C') or return ();
  return $i->tags;
}

# The tag's expressions, options and (key, record) entries.
sub tag_of {
  my ($f, $tag, $type) = @_;
  my $i = XBase::Index->new($f, tag => $tag, type => $type) or do { bad("$f $tag: " . XBase::Index->errstr); return };
  my @e;
  $i->prepare_select;
  while (my @d = $i->fetch) { push @e, [@d]; }
  return { key => $i->{key_string}, for => $i->{for_string}, unique => ($i->{index_options} & 1), entries => \@e };
}

sub norm { my $s = shift // ''; $s =~ s/\s+//g; return uc $s; }

# The key a record gives for the simple expressions the fixtures use: FIELD, A+B, UPPER(F),
# DTOS(F). (type, value), or nothing for an expression this check does not evaluate.
sub key_of {
  my ($expr, $rec, $types, $lens) = @_;
  my @parts = split /\+/, $expr;
  my $out = '';
  for my $p (@parts) {
    $p =~ s/^\s+|\s+$//g;
    my ($upper, $dtos) = (0, 0);
    if ($p =~ /^UPPER\((\w+)\)$/i) { $p = $1; $upper = 1; }
    elsif ($p =~ /^DTOS\((\w+)\)$/i) { $p = $1; $dtos = 1; }
    return () unless $p =~ /^\w+$/;
    my $name = uc $p;
    my $t = $types->{$name};
    return () unless defined $t;
    my $v = $rec->{$name};
    if (@parts == 1 && !$upper && !$dtos) {
      return ('N', $v) if $t =~ /^[NF]$/;
      return ('D', $v) if $t eq 'D';
    }
    return () unless $t eq 'C' || ($dtos && $t eq 'D');
    $v = '' unless defined $v;
    $v = sprintf("%-*s", $lens->{$name}, $v) if $t eq 'C';
    $v = uc $v if $upper;
    $out .= $v;
  }
  $out =~ s/\s+$//;
  return ('C', $out);
}

my $with_index = do { open(my $h, '<', "$root/index.txt") or die; my $l = <$h>; $l =~ /1/ };

opendir(my $rd, $root) or die;
for my $table (sort grep { -d "$root/$_" } readdir $rd) {
  next if $table =~ /^\./;
  my $src_cdx = file_in("$root/$table/src", 'cdx');
  for my $kind ('copy', 'stru', 'zap') {
    my $folder = "$root/$table/$kind";
    my $cdx = file_in($folder, 'cdx');
    if (!$with_index) { bad("$table $kind: an index file without the index part") if $cdx; next; }
    if (!$cdx) { bad("$table $kind: no index file"); next; }
    my @want = tag_names($src_cdx);
    my @got = tag_names($cdx);
    if ("@got" ne "@want") { bad("$table $kind: tags [@got], want [@want]"); next; }

    my $dbf = XBase->new(file_in($folder, 'dbf')) or do { bad("$table $kind: " . XBase->errstr); next; };
    my %types = map { (uc $_ => $dbf->field_type($_)) } $dbf->field_names;
    my %lens = map { (uc $_ => $dbf->field_length($_)) } $dbf->field_names;
    my @records;
    for my $n (0 .. $dbf->last_record) {
      my $r = $dbf->get_record_as_hash($n);
      my %u = map { (uc $_ => $r->{$_}) } keys %$r;
      push @records, \%u;
    }
    for my $tag (@want) {
      my $s = tag_of($src_cdx, $tag, 'C') or next;
      my ($type) = key_of($s->{key}, $records[0] // {}, \%types, \%lens);
      $type //= 'C';
      my $src = tag_of($src_cdx, $tag, $type) or next;
      my $t = tag_of($cdx, $tag, $type) or next;
      bad("$table $kind $tag: key $t->{key}, want $src->{key}") if norm($t->{key}) ne norm($src->{key});
      bad("$table $kind $tag: filter $t->{for}, want $src->{for}") if norm($t->{for}) ne norm($src->{for});
      bad("$table $kind $tag: unique flag") if $t->{unique} != $src->{unique};
      my @entries = @{ $t->{entries} };
      if ($kind ne 'copy') { bad("$table $kind $tag: " . scalar(@entries) . " entries, want none") if @entries; next; }
      # None of the copy's records is deleted, so a .NOT.DELETED() filter lets every one in.
      next unless norm($t->{for}) eq '' || norm($t->{for}) eq '.NOT.DELETED()';
      my (%want, %seen);
      for my $n (1 .. @records) {
        my ($kt, $kv) = key_of($t->{key}, $records[$n - 1], \%types, \%lens);
        last unless defined $kt;
        next if $t->{unique} && $seen{$kv}++;
        $want{$n} = $kv;
      }
      next unless %want;
      bad("$table $kind $tag: " . scalar(@entries) . " entries, want " . scalar(keys %want)) if @entries != keys %want;
      for my $e (@entries) {
        my ($k, $n) = @$e;
        if (!exists $want{$n}) { bad("$table $kind $tag: record $n listed"); next; }
        my $w = $want{$n};
        my $same = $type eq 'N' ? (defined $k && defined $w && $k == $w) : (($k // '') =~ s/\s+$//r) eq ($w // '');
        bad("$table $kind $tag: record $n key [" . ($k // 'undef') . "], want [" . ($w // 'undef') . "]") unless $same;
      }
    }
  }
}
exit($failed ? 1 : 0);
]=])

set(status 0)
execute_process(COMMAND ${PYTHON} ${OUT}/check.py ${OUT} RESULT_VARIABLE py_rc)
execute_process(COMMAND ${PERL} ${OUT}/check.pl ${OUT} RESULT_VARIABLE pl_rc)
if(NOT py_rc EQUAL 0 OR NOT pl_rc EQUAL 0)
  message(FATAL_ERROR "the readers disagree with the copies (Python ${py_rc}, Perl ${pl_rc})")
endif()
