#!/usr/bin/env python3
"""Start-up of the installer bundle against two bare wizards, in one run.

    run_startup_bench.py BUILD_DIR [RUNS [QT6_BUILD_DIR]]

The references: a bare wizard of empty pages with the installer's pictures,
size and style; and the same wizard showing the installer's welcome page
(title, texts, buttons, version lines), which is what the user sees first.

Each run starts every program once, in turn, with closewhenshown preloaded: it
notes when the wizard's window has been painted and closes it. Measured: the
time from starting the process to that first paint, the time until the process
has ended, and its peak resident memory. The order of the programs is reversed
every other run, so that neither drift nor the file cache favours one. Runs
under the offscreen platform and under Xvfb (started here, on a free display),
and prints the medians and the installer's ratios to each reference. Given a
second build folder (the Qt 6 build), its three programs take their turns in
the same runs, and a Qt 6 / Qt 5 ratio follows for each of the three.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run_once(command, env, paint_file):
    if os.path.exists(paint_file):
        os.remove(paint_file)
    start = time.monotonic_ns()  # the clock closewhenshown notes the paint with
    process = subprocess.Popen(command, env=dict(env, STARTUP_PAINT_FILE=paint_file),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    ended = time.monotonic_ns()
    if status != 0:
        sys.exit("%s ended with status %d" % (command[0], status))
    with open(paint_file) as painted:
        paint = int(painted.read())
    return (paint - start) / 1e6, (ended - start) / 1e6, usage.ru_maxrss  # ms, ms, KiB


def measure(programs, preload, env, runs, paint_file):
    results = {name: {"paint": [], "end": [], "peak": 0} for name in programs}
    names = list(programs)
    for run in range(runs):
        for name in (names if run % 2 == 0 else list(reversed(names))):
            paint, end, peak = run_once(programs[name], dict(env, LD_PRELOAD=preload[name]), paint_file)
            results[name]["paint"].append(paint)
            results[name]["end"].append(end)
            results[name]["peak"] = max(results[name]["peak"], peak)
    return results


REFERENCES = ("bare wizard, empty pages", "bare wizard, welcome page")


def report(title, results, toolkits):
    print("%s:" % title)
    for name, result in results.items():
        print("  %-38s first paint %7.1f ms   ended %7.1f ms   peak memory %6.1f MiB"
              % (name, statistics.median(result["paint"]), statistics.median(result["end"]),
                 result["peak"] / 1024))

    def ratio(numerator, denominator, measure):
        return (statistics.median(results[numerator][measure])
                / statistics.median(results[denominator][measure]))

    for toolkit in toolkits:
        for reference in REFERENCES:
            installer, bare = named("installer", toolkit, toolkits), named(reference, toolkit, toolkits)
            print("  %-60s first paint %.2f   ended %.2f"
                  % ("%s / %s:" % (installer, reference),
                     ratio(installer, bare, "paint"), ratio(installer, bare, "end")))
    if len(toolkits) == 2:
        for program in ("installer",) + REFERENCES:
            qt6, qt5 = named(program, "Qt 6", toolkits), named(program, "Qt 5", toolkits)
            print("  Qt 6 / Qt 5, %-47s first paint %.2f   ended %.2f   peak memory %.2f"
                  % (program + ":", ratio(qt6, qt5, "paint"), ratio(qt6, qt5, "end"),
                     results[qt6]["peak"] / results[qt5]["peak"]))


def named(program, toolkit, toolkits):
    return program if len(toolkits) == 1 else "%s (%s)" % (program, toolkit)


def programs_of(build, toolkit, toolkits):
    bare = os.path.join(build, "bench/barewizard")
    return {
        named("installer", toolkit, toolkits): [os.path.join(build, "Tessaline Installer.app/Contents/MacOS/installer")],
        named(REFERENCES[0], toolkit, toolkits): [bare],
        named(REFERENCES[1], toolkit, toolkits): [bare, "--welcome"],
    }


def start_xvfb():
    for display in range(90, 110):
        if not os.path.exists("/tmp/.X11-unix/X%d" % display):
            server = subprocess.Popen(["Xvfb", ":%d" % display, "-screen", "0", "1280x800x24", "-dpi", "96"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(100):
                if os.path.exists("/tmp/.X11-unix/X%d" % display):
                    return server, ":%d" % display
                time.sleep(0.05)
            server.kill()
    sys.exit("no free display for Xvfb")


def main():
    builds = {"Qt 5": os.path.abspath(sys.argv[1])}
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    if len(sys.argv) > 3:
        builds["Qt 6"] = os.path.abspath(sys.argv[3])
    toolkits = list(builds)
    programs = {}
    for toolkit, build in builds.items():
        programs.update(programs_of(build, toolkit, toolkits))
    # Each program with its own toolkit's preloaded library.
    preload = {name: os.path.join(builds[toolkit], "bench/libclosewhenshown.so")
               for toolkit in toolkits for name in programs_of(builds[toolkit], toolkit, toolkits)}
    env = dict(os.environ)
    env.pop("QT_QPA_PLATFORM", None)

    with tempfile.TemporaryDirectory() as folder:
        paint_file = os.path.join(folder, "painted")
        # A first run of each warms the file cache; it is not counted.
        offscreen = dict(env, QT_QPA_PLATFORM="offscreen")
        measure(programs, preload, offscreen, 1, paint_file)
        report("offscreen, %d runs each" % runs, measure(programs, preload, offscreen, runs, paint_file), toolkits)

        if shutil.which("Xvfb"):
            server, display = start_xvfb()
            try:
                xcb = dict(env, QT_QPA_PLATFORM="xcb", DISPLAY=display)
                measure(programs, preload, xcb, 1, paint_file)
                report("Xvfb, %d runs each" % runs, measure(programs, preload, xcb, runs, paint_file), toolkits)
            finally:
                server.kill()


if __name__ == "__main__":
    main()
