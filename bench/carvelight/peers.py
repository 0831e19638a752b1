#!/usr/bin/env python3
"""Runs Debian's testdisk (PhotoRec), foremost and scalpel on a generated
image, installing them first, and counts byte-exact recoveries: an output
file counts when its bytes equal those of a placed file (each placed file
counted once)."""
import collections, hashlib, json, os, shutil, subprocess, sys, tempfile, time

def digest(data):
    return hashlib.sha1(data).hexdigest()

def wanted(image):
    manifest = json.load(open(image + ".json"))
    counts = collections.Counter()
    with open(image, "rb") as f:
        for m in manifest:
            f.seek(m["offset"])
            counts[digest(f.read(m["length"]))] += 1
    return counts, len(manifest)

def exact(out_dir, counts):
    got = collections.Counter()
    for root, _, files in os.walk(out_dir):
        for name in files:
            with open(os.path.join(root, name), "rb") as f:
                d = digest(f.read())
            if d in counts:
                got[d] += 1
    return sum(min(n, counts[d]) for d, n in got.items())

def timed(cmd, **kw):
    t = time.monotonic()
    r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)
    return time.monotonic() - t, r.returncode

SCALPEL_CONF = r"""
jpg y 20000000 \xff\xd8\xff \xff\xd9
gif y 5000000 \x47\x49\x46\x38\x39\x61 \x00\x3b
png y 20000000 \x89\x50\x4e\x47\x0d\x0a\x1a\x0a \x49\x45\x4e\x44\xae\x42\x60\x82
pdf y 5000000 %PDF- %%EOF\x0a
zip y 10000000 PK\x03\x04 \x3c\xac
"""

def main():
    samples, image = sys.argv[1], sys.argv[2]
    out = sys.argv[3] if len(sys.argv) > 3 else None
    result = {}
    if not all(shutil.which(t) for t in ("photorec", "foremost", "scalpel")):
        subprocess.run(["apt-get", "install", "-y", "-q", "testdisk", "foremost", "scalpel"],
                       stdout=subprocess.DEVNULL, check=True)
    counts, total = wanted(image)
    mib = os.path.getsize(image) / (1 << 20)
    subprocess.run(["cat", image], stdout=subprocess.DEVNULL)
    runs = [
        # Its default checks of found files stay on: with "paranoid_no" only a
        # few percent of its files come out byte-exact.
        ("photorec (block)", lambda d: ["photorec", "/log", "/d", d + "/recup", "/cmd", image,
                                        "partition_none,fileopt,everything,enable,search"]),
        ("foremost -q (512-byte)", lambda d: ["foremost", "-q", "-t", "all", "-i", image, "-o", d + "/o"]),
        ("foremost (byte by byte)", lambda d: ["foremost", "-t", "all", "-i", image, "-o", d + "/o"]),
        ("scalpel (5 formats)", lambda d: ["scalpel", "-c", d + "/scalpel.conf", "-o", d + "/o", image]),
    ]
    # A fourth argument names the only peer to run ("photorec").
    only = sys.argv[4] if len(sys.argv) > 4 else None
    for label, cmd in runs:
        if only and not label.startswith(only):
            continue
        d = tempfile.mkdtemp(prefix="peer-", dir=os.path.dirname(image))
        with open(d + "/scalpel.conf", "w") as f:
            f.write(SCALPEL_CONF)
        try:
            dt, rc = timed(cmd(d), cwd=d, stdin=subprocess.DEVNULL, timeout=600,
                           env=dict(os.environ, TERM="dumb"))
            n = exact(d, counts)
            print(f"{label}: {dt:.3f} s ({mib / dt:.0f} MiB/s), exit {rc}, byte-exact {n}/{total} "
                  f"({100.0 * n / max(1, total):.1f}%)")
            result[label] = {"time": dt, "exact": n}
        except subprocess.TimeoutExpired:
            print(f"{label}: timed out")
        finally:
            shutil.rmtree(d, ignore_errors=True)
    if out:
        with open(out, "w") as f:
            json.dump(result, f)

main()
