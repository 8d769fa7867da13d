#!/usr/bin/perl
# The reference folder: Welbrin carries the native folder built from folder/
# under the name stackcollapse-perf.pl, which writes what this script writes,
# to the byte; the tests and bench/stackcollapse compare the two. A change to
# the folding rules is made in both.
#
# stackcollapse-perf.pl: folds the text that `perf script` prints for samples
# recorded with call graphs (perf record -g) into one line per distinct
# stack, root first, frames joined by ";" and followed by a space and the
# number of samples, the input of flamegraph.pl:
#
#   java;start_thread;thread_native_entry;JavaThread::run 12
#
# The root frame is the process name (with --pid "name-pid", with --tid
# "name-pid/tid"). Symbol offsets ("+0x1f") and addresses are dropped, so one
# function is one frame whatever the instruction sampled. A sample weighs the
# period perf prints right before the event name that ends its header line
# ("... 10101010 cpu-clock:" counts 10101010), or 1 where there is none, so a
# graph's widths are the time or events spent, as flamegraph.pl expects.
#
# Function names are cut to what identifies the function: ";" becomes ":"
# (";" separates frames), the argument list and everything after it goes
# ("node::Start(int, char**)" is "node::Start", "operator()" is "operator";
# the "(" of "(anonymous namespace)" is kept, and Go methods such as
# "main.(*Server).Serve" are kept whole), quotes are removed, and in
# processes whose name starts with "java" the leading "L" of a class name with
# "/" goes ("Ljava/lang/Thread;::run" is "java/lang/Thread:::run").
# A frame without a
# symbol is named after its object in brackets ("[libc.so.6]",
# "[perf-4711.map]" for JIT code without a symbol map), or "[unknown]" when
# even that is missing. Optional suffixes mark kernel ("_[k]"), JIT ("_[j]")
# and inlined ("_[i]") frames.
#
# Every frame name, the process name of the root frame included, is made safe
# for the graph that flamegraph.pl draws from it, whose hover handlers hold
# the names inside a quoted script string and whose text is XML: bytes that
# are not UTF-8 become U+FFFD, "<" and ">" become "(" and ")" (as the graph
# shows them anyway), and "\", "'", '"', "&" and the control characters
# (C0, DEL and the C1 code points U+0080..U+009F) become "?", and U+FFFE and
# U+FFFF, no characters, become U+FFFD. A process that names itself "\')+alert(1)//" is drawn as
# "??)+alert(1)//". Lines whose frames hold none of these are written as they
# always were.
#
# Only samples of one event are folded: the one named with --event-filter, or
# else the first event in the input (the others are skipped, with one warning
# on standard error), so a recording of several events (the scheduler
# tracepoints of an off-CPU profile, say) does not mix them into one graph.
# --all-events folds every sample.
#
# --off-cpu-time folds a recording of every scheduler switch (the tracepoint
# sched:sched_switch at period 1) into off-CPU time: each switch-out sample's
# stack weighs the microseconds until the same task was switched in again
# (the "==> next_pid=" of a later switch), from the samples' time stamps. A
# task whose switch-in the recording does not hold (still blocked when it
# ended, or an event lost) weighs 1, its count; --stats=FILE writes how many
# such tasks there were, with the other figures of the folding, as "name
# value" lines. --process=PID keeps only the stacks of process PID's tasks
# (the header must carry "pid/tid": perf script -F comm,pid,tid,...); the
# switches of every task still tell when PID's tasks came back.
#
# Usage: stackcollapse-perf.pl [options] [perf-script-output ...]
# Reads standard input when no file is named. Output is sorted, so the same
# input always folds to the same text.
use strict;
use warnings;
use Getopt::Long qw(:config no_ignore_case bundling);

my ($opt_pid, $opt_tid, $opt_kernel, $opt_jit, $opt_inline, $opt_all, $opt_all_events, $opt_help) = (0) x 8;
my $opt_event = '';
my ($opt_off_cpu, $opt_process, $opt_stats) = (0, '', '');

sub usage {
    my ($status) = @_;
    my $fh = $status ? \*STDERR : \*STDOUT;
    print $fh <<'USAGE';
usage: stackcollapse-perf.pl [options] [file ...]
  --pid                root frame is process-name-pid
  --tid                root frame is process-name-pid/tid
  --kernel             mark kernel frames with _[k]
  --jit                mark JIT frames (perf-<pid>.map, jitted-*.so) with _[j]
  --inline             mark inlined frames with _[i]
  --all                all three marks
  --event-filter=EVENT fold only samples of EVENT (default: the first event seen)
  --all-events         fold the samples of every event
  --off-cpu-time       weigh sched_switch stacks by the time switched out (us)
  --process=PID        fold only the tasks of process PID
  --stats=FILE         write the folding's figures to FILE
  -h, --help           this text
Reads the output of `perf script` from the files or standard input and writes
folded stacks ("frame;frame;frame count") to standard output.
USAGE
    exit $status;
}

GetOptions(
    'pid'            => \$opt_pid,
    'tid'            => \$opt_tid,
    'kernel'         => \$opt_kernel,
    'jit'            => \$opt_jit,
    'inline'         => \$opt_inline,
    'all'            => \$opt_all,
    'event-filter=s' => \$opt_event,
    'all-events'     => \$opt_all_events,
    'off-cpu-time'   => \$opt_off_cpu,
    'process=s'      => \$opt_process,
    'stats=s'        => \$opt_stats,
    'h|help'         => \$opt_help,
) or usage(1);
usage(0) if $opt_help;
if ($opt_process ne '' && $opt_process !~ /^[1-9][0-9]*$/) {
    print STDERR "stackcollapse-perf.pl: --process wants a process id, not '$opt_process'\n";
    exit 1;
}
if ($opt_off_cpu) {
    # Only the switches are weighed; the other scheduler events of the
    # recording (process exits) carry no off-CPU time.
    $opt_event = 'sched:sched_switch';
    $opt_all_events = 0;
}
if ($opt_all) {
    $opt_kernel = $opt_jit = $opt_inline = 1;
}
for my $f (@ARGV) {
    if ($f ne '-' && !-r $f) {
        print STDERR "stackcollapse-perf.pl: cannot read $f\n";
        exit 1;
    }
}

my %folded;
my @frames;        # leaf first, as perf prints them
my $root;          # root frame of the sample being read; undef outside one
my $wanted = 0;    # whether the sample being read is of the folded event
my $weight = 1;    # what the sample being read counts
my $java = 0;      # whether it belongs to a Java process
my $filter = $opt_event;
my $warned = 0;
my $sample_pid;    # process of the sample being read
my $sample_tid;    # its task
my $sample_ns;     # its time stamp in nanoseconds, undef when not printed
# Off-CPU time: per task switched out and not yet back, the folded stack and
# the time it left the CPU.
my %away;
my %stats = (switches_weighed => 0, tasks_weighed_by_count => 0, samples_weighed_by_count => 0,
             samples_of_other_processes => 0);
# Profiles repeat the same frames over and over: each frame line is named
# once, apart for Java processes, whose names follow one more rule.
my %frame_cache;
my %java_frame_cache;
# The cache of the sample being read, an alias chosen once per sample.
our %names;
*names = \%frame_cache;

# Bytes of well-formed UTF-8 characters (no overlong forms, surrogates or
# code points beyond U+10FFFF), one character at a time.
my $utf8_char = qr/[\x00-\x7f]|[\xc2-\xdf][\x80-\xbf]|\xe0[\xa0-\xbf][\x80-\xbf]|[\xe1-\xec\xee\xef][\x80-\xbf]{2}
                  |\xed[\x80-\x9f][\x80-\xbf]|\xf0[\x90-\xbf][\x80-\xbf]{2}|[\xf1-\xf3][\x80-\xbf]{3}
                  |\xf4[\x80-\x8f][\x80-\xbf]{2}/x;

# A frame name as the graph can carry it: valid UTF-8, nothing that ends the
# hover handler's script string or breaks the XML, nothing that acts on a
# terminal. Names of printable ASCII without those characters pass as they are.
sub safe_frame {
    my ($name) = @_;
    return $name if $name !~ /[^\x20-\x7e]|[\\'"<>&]/;
    $name =~ s/($utf8_char)|./defined $1 ? $1 : "\xef\xbf\xbd"/gse;
    $name =~ tr/<>/()/;
    $name =~ s/[\\'"&\x00-\x1f\x7f]|\xc2[\x80-\x9f]/?/g;
    $name =~ s/\xef\xbf[\xbe\xbf]/\xef\xbf\xbd/g;
    return $name;
}

# A frame line: address, symbol (possibly with +offset), then the object in
# parentheses; inlined frames end in " (inlined)".
sub frame_name {
    my ($addr, $rest) = @_;
    my $inlined = 0;
    if ($rest =~ s/ \(inlined\)$//) {
        $inlined = 1;
    }
    my ($sym, $dso) = ($rest, '');
    if ($rest =~ /^(.*) \(([^()]*)\)$/) {
        ($sym, $dso) = ($1, $2);
    } elsif ($rest =~ /^\(([^()]*)\)$/) {
        ($sym, $dso) = ('', $1);
    }
    $sym =~ s/\+0x[0-9a-fA-F]+$//;
    my $jit = $dso =~ m{(?:^|/)perf-\d+\.map$} || $dso =~ m{(?:^|/)jitted-\d+-\d+\.so$};
    my $kernel = $dso =~ /^\[kernel/ || (length($addr) == 16 && $addr =~ /^ffff/i);
    my $named_by_object = 0;
    if ($sym eq '' || $sym eq '[unknown]') {
        $named_by_object = 1;
        if ($dso ne '' && $dso ne '[unknown]') {
            my $base = $dso;
            $base =~ s{.*/}{};
            $base =~ s/^\[(.*)\]$/$1/;
            $sym = "[$base]";
        } else {
            $sym = '[unknown]';
        }
    }
    # ";" separates frames in the folded format.
    $sym =~ tr/;/:/;
    if (!$named_by_object) {
        # The argument list (and the qualifiers after it) name no other
        # function; a Go method's receiver "(*T)" is part of its name.
        $sym =~ s/\((?!anonymous namespace\)).*//s unless $sym =~ /\.\(.*\)\./;
        $sym =~ tr/"'//d;
        $sym =~ s/^L// if $java && index($sym, '/') >= 0;
    }
    if ($opt_inline && $inlined) {
        $sym .= '_[i]';
    } elsif ($opt_kernel && $kernel) {
        $sym .= '_[k]';
    } elsif ($opt_jit && $jit) {
        $sym .= '_[j]';
    }
    return safe_frame($sym);
}

# "872.367310" (seconds, any number of decimals) as whole nanoseconds.
sub time_ns {
    my ($text) = @_;
    my ($sec, $frac) = split /\./, $text, 2;
    $frac = substr(($frac // '') . '000000000', 0, 9);
    return $sec * 1_000_000_000 + $frac;
}

sub end_sample {
    if (defined $root && $wanted) {
        my $key = join(';', $root, reverse @frames);
        if (!$opt_off_cpu) {
            $folded{$key} += $weight;
        } elsif ($opt_process ne '' && $sample_pid ne $opt_process) {
            $stats{samples_of_other_processes}++;
        } elsif ($sample_tid != 0 && defined $sample_ns) {
            # A task switched out twice without a switch-in between (an event
            # lost): the first stack weighs its count.
            if (exists $away{$sample_tid}) {
                $folded{$away{$sample_tid}[0]} += 1;
                $stats{samples_weighed_by_count}++;
            }
            $away{$sample_tid} = [$key, $sample_ns];
        }
    }
    @frames = ();
    $root = undef;
    $wanted = 0;
}

# The sample header: "comm  tid [cpu] time: [period] event: ..." where comm
# may contain spaces, "pid/tid" replaces tid when perf prints both, and the
# cpu, time and period fields are there only when recorded.
sub start_sample {
    my ($line) = @_;
    end_sample();
    return unless $line =~ m{^\s*(.+?)\s+(\d+)(?:/(\d+))?\s+(.*)$};
    my ($comm, $pid, $tid, $rest) = ($1, $2, $3, $4);
    $tid = $pid unless defined $tid;
    ($sample_pid, $sample_tid, $sample_ns) = ($pid, $tid, undef);
    $rest =~ s/^\[\d+\]\s+//;
    $sample_ns = time_ns($1) if $rest =~ s/^(\d+\.\d+):\s*//;
    my $period = $rest =~ s/^(\d+)\s+// ? $1 : undef;
    my $event = '';
    if ($rest =~ /^(\S+?):?(?:\s|$)/) {
        $event = $1;
    }
    # The period counts only where the event name ends the line; a
    # tracepoint's header goes on with its fields.
    $weight = (defined $period && $rest =~ /^\S+:\s*$/) ? $period : 1;
    # Every switch brings a task back: the one named after "==>".
    if ($opt_off_cpu && $event eq 'sched:sched_switch' && defined $sample_ns && $rest =~ /==>.*\bnext_pid=(\d+)/) {
        my $back = delete $away{$1};
        if (defined $back) {
            my $us = int(($sample_ns - $back->[1] + 500) / 1000);
            $folded{$back->[0]} += $us > 0 ? $us : 1;
            $stats{switches_weighed}++;
        }
    }
    if ($opt_all_events) {
        $wanted = 1;
    } else {
        $filter = $event if $filter eq '';
        $wanted = ($event eq $filter || index($event, "$filter:") == 0) ? 1 : 0;
        if (!$wanted && !$warned && $opt_event eq '') {
            print STDERR "stackcollapse-perf.pl: folding only the samples of '$filter', skipping those of '$event' and any other event\n";
            $warned = 1;
        }
    }
    $java = substr($comm, 0, 4) eq 'java';
    *names = $java ? \%java_frame_cache : \%frame_cache;
    if ($opt_tid) {
        $root = "$comm-$pid/$tid";
    } elsif ($opt_pid) {
        $root = "$comm-$pid";
    } else {
        $root = $comm;
    }
    $root =~ tr/;/:/;
    $root = safe_frame($root);
}

# perf indents frames with a tab; a header may start with spaces (perf pads
# short process names), so a space-indented line is a frame only when it has
# no header's "pid time:" part.
my $header_re = qr{\s\d+(?:/\d+)?\s+(?:\[\d+\]\s+)?\d+\.\d+:};
while (my $line = <>) {
    chomp $line;
    $line =~ s/\r$//;
    my $c = substr($line, 0, 1);
    if ($c eq "\t" || ($c eq ' ' && defined $root && $line =~ /^ +[0-9a-fA-F]+ \S/ && $line !~ $header_re)) {
        next unless defined $root;
        next unless $wanted;
        my $name = $names{$line};
        if (defined $name) {
            push @frames, $name;
        } elsif ($line =~ /^\s+([0-9a-fA-F]+)(?:\s+(.*?))?\s*$/) {
            $name = frame_name($1, $2 // '');
            $names{$line} = $name if keys(%names) < 1_000_000;
            push @frames, $name;
        } elsif ($line =~ /^\s*$/) {
            end_sample();
        }
        # Anything else indented (source lines of -F +srcline) is not a frame.
    } elsif ($line =~ /^\s*$/) {
        end_sample();
    } elsif ($c eq '#') {
        next;    # the header of perf script --header
    } else {
        start_sample($line);
    }
}
end_sample();

# Tasks still away when the recording ended, or whose switch-in was lost:
# their stacks weigh their count.
for my $tid (keys %away) {
    $folded{$away{$tid}[0]} += 1;
    $stats{tasks_weighed_by_count}++;
    $stats{samples_weighed_by_count}++;
}

for my $key (sort keys %folded) {
    print "$key $folded{$key}\n";
}
if ($opt_stats ne '') {
    open(my $out, '>', $opt_stats) or die "stackcollapse-perf.pl: cannot write $opt_stats: $!\n";
    print $out "$_ $stats{$_}\n" for sort keys %stats;
    close($out) or die "stackcollapse-perf.pl: cannot write $opt_stats: $!\n";
}
