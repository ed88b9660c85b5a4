#!/usr/bin/env python3
"""Start-up of the installer bundle against two bare wizards, in one run.

    run_startup_bench.py BUILD_DIR [RUNS]

The references: a bare wizard of empty pages with the installer's pictures,
size and style; and the same wizard showing the installer's welcome page
(title, texts, buttons, version lines), which is what the user sees first.

Each run starts every program once, in turn, with closewhenshown preloaded: it
notes when the wizard's window has been painted and closes it. Measured: the
time from starting the process to that first paint, the time until the process
has ended, and its peak resident memory. The order of the programs is reversed
every other run, so that neither drift nor the file cache favours one. Runs
under the offscreen platform and under Xvfb (started here, on a free display),
and prints the medians and the installer's ratios to each reference.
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


def measure(programs, env, runs, paint_file):
    results = {name: {"paint": [], "end": [], "peak": 0} for name in programs}
    names = list(programs)
    for run in range(runs):
        for name in (names if run % 2 == 0 else list(reversed(names))):
            paint, end, peak = run_once(programs[name], env, paint_file)
            results[name]["paint"].append(paint)
            results[name]["end"].append(end)
            results[name]["peak"] = max(results[name]["peak"], peak)
    return results


def report(title, results):
    print("%s:" % title)
    for name, result in results.items():
        print("  %-26s first paint %7.1f ms   ended %7.1f ms   peak memory %6.1f MiB"
              % (name, statistics.median(result["paint"]), statistics.median(result["end"]),
                 result["peak"] / 1024))
    installer = results["installer"]
    for reference in ("bare wizard, empty pages", "bare wizard, welcome page"):
        print("  installer / %-26s first paint %.2f   ended %.2f"
              % (reference + ":",
                 statistics.median(installer["paint"]) / statistics.median(results[reference]["paint"]),
                 statistics.median(installer["end"]) / statistics.median(results[reference]["end"])))


def start_xvfb():
    for display in range(90, 110):
        if not os.path.exists("/tmp/.X11-unix/X%d" % display):
            server = subprocess.Popen(["Xvfb", ":%d" % display, "-screen", "0", "1280x800x24"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(100):
                if os.path.exists("/tmp/.X11-unix/X%d" % display):
                    return server, ":%d" % display
                time.sleep(0.05)
            server.kill()
    sys.exit("no free display for Xvfb")


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    bare = os.path.join(build, "bench/barewizard")
    programs = {
        "installer": [os.path.join(build, "Tessaline Installer.app/Contents/MacOS/installer")],
        "bare wizard, empty pages": [bare],
        "bare wizard, welcome page": [bare, "--welcome"],
    }
    env = dict(os.environ, LD_PRELOAD=os.path.join(build, "bench/libclosewhenshown.so"))
    env.pop("QT_QPA_PLATFORM", None)

    with tempfile.TemporaryDirectory() as folder:
        paint_file = os.path.join(folder, "painted")
        # A first run of each warms the file cache; it is not counted.
        offscreen = dict(env, QT_QPA_PLATFORM="offscreen")
        measure(programs, offscreen, 1, paint_file)
        report("offscreen, %d runs each" % runs, measure(programs, offscreen, runs, paint_file))

        if shutil.which("Xvfb"):
            server, display = start_xvfb()
            try:
                xcb = dict(env, QT_QPA_PLATFORM="xcb", DISPLAY=display)
                measure(programs, xcb, 1, paint_file)
                report("Xvfb, %d runs each" % runs, measure(programs, xcb, runs, paint_file))
            finally:
                server.kill()


if __name__ == "__main__":
    main()
