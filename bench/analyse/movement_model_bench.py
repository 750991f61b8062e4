#!/usr/bin/env python3
"""Wall times and peak memory of whole `zavel analyse --movement-model auto --akde` runs (every model fitted, the
smallest AICc kept, its AKDE): the six Kruger buffalo of the shared data by animal (17,342 fixes, the x, y, t, id
columns of ../shared/data/kruger_buffalo.csv) and one synthetic OUF track of 100,000 fixes (hourly, one step in
ten missed, drawn exactly from the OUF process), each with --jobs set to the core count and with --jobs 1.

Usage: bench/analyse/movement_model_bench.py [PATH-TO-ZAVEL] [--repeat N]
(default build-bench/zavel/shell/zavel, else build/zavel/shell/zavel; 3 repetitions, the median reported)."""
import math
import os
import random
import resource
import statistics
import sys
import tempfile

from bench_runs import time_analyse, zavel_and_repeat

KRUGER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "data",
                      "kruger_buffalo.csv")


def write_kruger(path):
    """The package's own projection: keep x, y, t, id (longitude and latitude would win over x and y)."""
    with open(KRUGER) as source, open(path, "w") as out:
        for line in source:
            out.write(",".join(line.rstrip("\n").split(",")[3:]) + "\n")


def ouf_step(tau1, tau2, dt):
    """Exact discretisation of dx = (-x/tau1 + u) dt, du = -u/tau2 dt + dW over dt: transition and noise."""
    a, b = -1.0 / tau1, -1.0 / tau2
    ea, eb = math.exp(a * dt), math.exp(b * dt)
    g = ((ea, (ea - eb) / (a - b)), (0.0, eb))

    def integral(rate):
        return (math.exp(rate * dt) - 1.0) / rate

    d = a - b
    q11 = (integral(2 * a) - 2 * integral(a + b) + integral(2 * b)) / d ** 2
    q12 = (integral(a + b) - integral(2 * b)) / d
    q22 = integral(2 * b)
    return g, (q11, q12, q22)


def stationary(tau1, tau2):
    a, b = -1.0 / tau1, -1.0 / tau2
    d = a - b
    q11 = (-1.0 / (2 * a) + 2.0 / (a + b) - 1.0 / (2 * b)) / d ** 2
    q12 = (1.0 / (a + b) - 1.0 / (2 * b)) / d
    q22 = -1.0 / (2 * b)
    return q11, q12, q22


def draw(rng, q):
    """A normal pair with covariance (q11, q12, q22)."""
    q11, q12, q22 = q
    l11 = math.sqrt(q11)
    l21 = q12 / l11
    l22 = math.sqrt(max(q22 - l21 * l21, 0.0))
    z1, z2 = rng.gauss(0, 1), rng.gauss(0, 1)
    return l11 * z1, l21 * z1 + l22 * z2


def write_ouf(path, n, seed=2024):
    """An OUF track: tau_position 5 days, tau_velocity 1 hour, sigma 4 km by 2 km at 30 degrees."""
    rng = random.Random(seed)
    tau1, tau2 = 5 * 86400.0, 3600.0
    steps = {}
    axes = []
    for sd in (4000.0, 2000.0):
        x, u = draw(rng, stationary(tau1, tau2))
        axes.append([sd, x, u])
    scale = 1.0 / math.sqrt(stationary(tau1, tau2)[0])
    c, s = math.cos(math.pi / 6), math.sin(math.pi / 6)
    t = 1.2e9
    with open(path, "w") as out:
        out.write("x,y,t,id\n")
        for i in range(n):
            if i:
                dt = 7200.0 if rng.random() < 0.1 else 3600.0
                t += dt
                if dt not in steps:
                    steps[dt] = ouf_step(tau1, tau2, dt)
                g, q = steps[dt]
                for axis in axes:
                    nx, nu = draw(rng, q)
                    x, u = axis[1], axis[2]
                    axis[1] = g[0][0] * x + g[0][1] * u + nx
                    axis[2] = g[1][1] * u + nu
            a = axes[0][0] * scale * axes[0][1]
            b = axes[1][0] * scale * axes[1][1]
            out.write("%.2f,%.2f,%.0f,ouf\n" % (500000.0 + c * a - s * b, 7000000.0 + s * a + c * b, t))


def measure(zavel, directory, args, repeat):
    times = [time_analyse(zavel, directory, args) for _ in range(repeat)]
    peak_kb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    return statistics.median(times), peak_kb / 1024.0


def main():
    zavel, repeat = zavel_and_repeat(3)
    if not os.path.exists(KRUGER):
        sys.exit("no " + KRUGER)
    cores = os.cpu_count() or 1
    with tempfile.TemporaryDirectory() as directory:
        write_kruger(os.path.join(directory, "kruger.csv"))
        write_ouf(os.path.join(directory, "ouf.csv"), 100000)
        common = ["--movement-model", "auto", "--akde", "--parameters", "p.csv", "--table", "areas.csv"]
        print("median of %d runs, %d cores; peak resident set of the largest run so far" % (repeat, cores))
        for name, args, target in (("Kruger buffalo by animal, 17,342 fixes", ["--by-animal", "kruger.csv"], 5.0),
                                   ("synthetic OUF track, 100,000 fixes", ["ouf.csv"], 10.0)):
            for jobs in (cores, 1):
                seconds, peak = measure(zavel, directory, common + ["--jobs", str(jobs)] + args, repeat)
                print("%-40s --jobs %2d: %6.2f s (target %.0f s), peak %.0f MB" % (name, jobs, seconds, target, peak))
        with open(os.path.join(directory, "p.csv")) as p:
            for line in p:
                if ",tau_position," in line or ",tau_velocity," in line:
                    print("  " + line.strip())


if __name__ == "__main__":
    main()
