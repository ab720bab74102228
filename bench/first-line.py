#!/usr/bin/env python3
"""The time from a command's start to the first line of its standard output
that names an object: a report line (".CN=App1.OU=Apps.O=Acme,...") or an
LDIF entry ("dn: ..."). For each command it starts the command, reads its
standard output through a pipe and takes the monotonic clock when that line
has come; then it closes the pipe and ends the command (a listing is not
read to its end). The commands take turns, one run of each in a round, so
that a busy spell of the machine falls on all of them.

Usage: first-line.py SERIES ROUNDS CSV NAME COMMAND [NAME COMMAND]...
  Each COMMAND is one string, split at blanks (no shell), run with this
  environment, its standard error dropped. SERIES times ROUNDS runs of each.
  Prints for each command the range over the series of its median time to
  the first line, and of the ratio of that median to the first command's in
  the same series. CSV gets a line NAME,SERIES,MEDIAN (seconds) for each.
"""

import re
import signal
import statistics
import subprocess
import sys
import time

OBJECT_LINE = re.compile(rb"^(\.|dn: )")


def time_to_first_line(words):
    start = time.monotonic()
    process = subprocess.Popen(words, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    elapsed = None
    for line in process.stdout:
        if OBJECT_LINE.match(line):
            elapsed = time.monotonic() - start
            break
    process.stdout.close()
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
    process.wait()
    if elapsed is None:
        sys.exit("first-line.py: %s printed no line that names an object" % " ".join(words))
    return elapsed


def main(arguments):
    if len(arguments) < 5 or len(arguments) % 2 == 0:
        sys.exit("usage: first-line.py SERIES ROUNDS CSV NAME COMMAND [NAME COMMAND]...")
    series, rounds, csv = int(arguments[0]), int(arguments[1]), arguments[2]
    commands = [(arguments[i], arguments[i + 1].split()) for i in range(3, len(arguments), 2)]
    medians = [[] for _ in commands]  # for each command, its median in each series
    with open(csv, "w") as table:
        for one in range(1, series + 1):
            times = [[] for _ in commands]
            for _ in range(rounds):
                for index, (_, words) in enumerate(commands):
                    times[index].append(time_to_first_line(words))
            for index, (name, _) in enumerate(commands):
                median = statistics.median(times[index])
                medians[index].append(median)
                table.write("%s,%d,%.6f\n" % (name, one, median))
    for index, (name, _) in enumerate(commands):
        ratios = [mine / first for mine, first in zip(medians[index], medians[0])]
        print("  %-30s %19s %13s" % (name, "%.2f-%.2f ms" % (min(medians[index]) * 1000, max(medians[index]) * 1000),
                                     "%.2f-%.2f" % (min(ratios), max(ratios))))


if __name__ == "__main__":
    main(sys.argv[1:])
