#!/usr/bin/env python3
"""The Qt 6 / Qt 5 ratios of one benchmark's figures.

    toolkit_ratios.py --qt5 OUTPUT... --qt6 OUTPUT...

Takes what the same benchmark printed in runs from the Qt 5 build and from
the Qt 6 build, and pairs the lines that read the same but for their numbers
(a row of a table, a figure with its label). With several runs of a toolkit,
each number of a line is the median of that number over its runs. Prints both
toolkits' medians, then each line with every number that differs replaced by
Qt 6's value over Qt 5's, as x1.07; where they are equal the ratio is x1.00,
but for the numbers that label a line (sizes, counts), which stay as they
are: those the line has alike in every run of both toolkits (with one run a
toolkit, only whole numbers: a figure with decimals is measured). A line
without numbers (a heading) found in both is printed as it is. Lines found on one toolkit only are left out. The
benchmarks can change their tables freely: all that is asked of them is that
the two builds print the same lines.
"""
import re
import statistics
import sys

NUMBER = re.compile(r"-?\d+(?:\.\d+)?")


def shape(line):
    return " ".join(NUMBER.sub("#", line).split())


def numbered(lines):
    """Each line keyed by its shape and how often that shape came before."""
    seen = {}
    keyed = []
    for line in lines:
        key = shape(line)
        keyed.append(((key, seen.get(key, 0)), line))
        seen[key] = seen.get(key, 0) + 1
    return keyed


def medians(outputs):
    """The first run's lines, each number the median over the runs that have the line."""
    runs = [dict(numbered(output)) for output in outputs]
    result = []
    for key, line in numbered(outputs[0]):
        values = [[float(n) for n in NUMBER.findall(run[key])] for run in runs if key in run]
        middle = [statistics.median(column) for column in zip(*values)]
        pieces = iter(zip(NUMBER.findall(line), middle))

        def replace(match):
            text, value = next(pieces)
            if len(values) == 1:
                return text
            decimals = len(text.split(".")[1]) if "." in text else 0
            return "%.*f" % (decimals, value)

        result.append((key, NUMBER.sub(replace, line.rstrip())))
    return result


def ratio_line(qt5, qt6, labels):
    """Qt 6's line with each measured number replaced by its ratio to Qt 5's."""
    numbers6 = iter(NUMBER.findall(qt6))
    numbers5 = iter(NUMBER.findall(qt5))
    index = iter(range(len(NUMBER.findall(qt6))))

    def replace(match):
        five, six, at = float(next(numbers5)), float(next(numbers6)), next(index)
        if at in labels:
            return match.group(0)
        if five == 0:
            return "x1.00" if six == 0 else "x-"
        return "x%.2f" % (six / five)

    return NUMBER.sub(replace, qt6)


def label_positions(outputs, single):
    """For each line's key, the positions of the numbers that label it."""
    runs = [dict(numbered(output)) for output in outputs]
    labels = {}
    for key in set().union(*runs):
        lines = [NUMBER.findall(run[key]) for run in runs if key in run]
        labels[key] = {at for at, column in enumerate(zip(*lines))
                       if len(set(column)) == 1 and not (single and "." in column[0])}
    return labels


def read(paths):
    outputs = []
    for path in paths:
        with open(path) as output:
            outputs.append(output.read().splitlines())
    return outputs


def main():
    arguments = sys.argv[1:]
    if "--qt5" not in arguments or "--qt6" not in arguments:
        sys.exit(__doc__)
    at5, at6 = arguments.index("--qt5"), arguments.index("--qt6")
    paths5 = arguments[at5 + 1:at6] if at5 < at6 else arguments[at5 + 1:]
    paths6 = arguments[at6 + 1:at5] if at6 < at5 else arguments[at6 + 1:]
    outputs5, outputs6 = read(paths5), read(paths6)
    five, six = medians(outputs5), medians(outputs6)
    labels = label_positions(outputs5 + outputs6, len(paths5) == 1 or len(paths6) == 1)
    if len(paths5) > 1 or len(paths6) > 1:
        print("-- Qt 5, medians of %d runs" % len(paths5))
        print("\n".join(line for _, line in five))
        print("-- Qt 6, medians of %d runs" % len(paths6))
        print("\n".join(line for _, line in six))
    print("-- Qt 6 / Qt 5")
    lines5 = dict(five)
    for key, line in six:
        if key in lines5:
            print(ratio_line(lines5[key], line, labels.get(key, set())))


if __name__ == "__main__":
    main()
